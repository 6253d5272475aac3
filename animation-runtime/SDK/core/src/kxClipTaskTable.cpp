/*
 * Holds the fixed list that ties numeric task ids to the clip, trajectory, blend and
 * closest-animation task functions, and hands it out through one getter. The getter gives a
 * pointer to the static array and its length, so nothing is copied and the caller has nothing to
 * free.
 */
#include "kxBlendTasks.h"
#include "kxClipTasks.h"
#include "kxClosestAnimTasks.h"

namespace KX {

namespace {

// Ids rise but have gaps: 2 to 9, 16 to 24, 32 to 43, then 65 and 66. An id is therefore not an
// array index; id 16 sits at index 8.
const CoreTaskEntry kClipAndBlendTasks[] = {
    {2, TaskSampleTransformsFromAnimSourceZND},
    {3, TaskSampleTransformsFromAnimSourceZNA},
    {4, TaskSampleTransformsFromAnimSourceZNB},
    {5, TaskSampleTransformsFromAnimSourceZNC},
    {6, TaskUpdateDeltaTrajectoryFromTrajectorySourceZND},
    {7, TaskUpdateDeltaTrajectoryFromTrajectorySourceZNA},
    {8, TaskUpdateDeltaTrajectoryFromTrajectorySourceZNB},
    {9, TaskUpdateDeltaTrajectoryFromTrajectorySourceZNC},
    {16, TaskBlend2TransformBuffsAddAttAddPos},
    {17, TaskBlend2TransformBuffsAddAttInterpPos},
    {18, TaskBlend2TransformBuffsInterpAttAddPos},
    {19, TaskBlend2TransformBuffsInterpAttInterpPos},
    {20, TaskBlend2OptPassThroughTransformBuffs},
    {21, TaskFeatherBlend2TransformBuffsAddAttAddPos},
    {22, TaskFeatherBlend2TransformBuffsAddAttInterpPos},
    {23, TaskFeatherBlend2TransformBuffsInterpAttAddPos},
    {24, TaskFeatherBlend2TransformBuffsInterpAttInterpPos},
    {32, TaskBlend2TrajectoryDeltaTransformsAddAttAddPos},
    {33, TaskBlend2TrajectoryDeltaTransformsAddAttInterpPos},
    {34, TaskBlend2TrajectoryDeltaTransformsAddAttSlerpPos},
    {35, TaskBlend2TrajectoryDeltaTransformsInterpAttAddPos},
    {36, TaskBlend2TrajectoryDeltaTransformsInterpAttInterpPos},
    {37, TaskBlend2TrajectoryDeltaTransformsInterpAttSlerpPos},
    {38, TaskFeatherBlend2TrajectoryDeltaTransformsAddAttAddPos},
    {39, TaskFeatherBlend2TrajectoryDeltaTransformsAddAttInterpPos},
    {40, TaskFeatherBlend2TrajectoryDeltaTransformsAddAttSlerpPos},
    {41, TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttAddPos},
    {42, TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttInterpPos},
    {43, TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttSlerpPos},
    {65, TaskClosestAnimTransforms},
    {66, TaskClosestAnimTrajectoryDelta},
};

} // namespace

uint32_t getClipAndBlendCoreTasks(const CoreTaskEntry** entries)
{
    *entries = kClipAndBlendTasks;
    // Derived from the array, so a new row is counted without a further edit; the present rows
    // give 8 + 9 + 12 + 2 = 31.
    return uint32_t(sizeof(kClipAndBlendTasks) / sizeof(kClipAndBlendTasks[0]));
}

} // namespace KX
