/*
 * Turns the goalkeeper's configuration and the wave's values into the numbers one keeper plays
 * with. The section is read into a plain record with defaults filled in, and LoadConstants then
 * picks the entries for one difficulty and scales speeds to the step. SetWaveValues has to run
 * before LoadConstants, because the choice between wave and section is made there.
 */
#include <cmath>

#include "game/GameDocs.h"
#include "game/Report.h"
#include "game/entities/GoalKeeper.h"
#include "game/entities/PercentDraw.h"
#include "vyn/strings/HashString.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

bool List3(const res::CResLock& section, const char* key, float (&out)[3])
{
    if (ReadNumbers3(section(HStrNS(key)), out)) return true;
    ReportPlayProblem("brevinar.config: goalkeeper.%s is not a list of three numbers; defaults used", key);
    return false;
}

} // namespace

bool ReadGoalKeeperSection(const res::CResLock& section, TGoalKeeperSection& out)
{
    TGoalKeeperSection s;
    const TWaveGoalkeeper wave;
    for (int i = 0; i < 3; ++i) {
        // The wave record's defaults go in first, so a list that cannot be read falls back to
        // them.
        s.mDoSprint[i] = wave.mWaveSprintChance[i];
        s.mDoStops[i] = wave.mWaveStopChance[i];
        s.mInitialDistance[i] = wave.mWaveInitialDistance[i];
    }
    s.mAwarenessRadius = ReadReal(section(HStrNS("awarenessradius")), s.mAwarenessRadius);
    s.mSprintSpeed = ReadReal(section(HStrNS("sprintspeed")), s.mSprintSpeed);
    s.mApproachSpeed = ReadReal(section(HStrNS("approachspeed")), s.mApproachSpeed);
    bool ok = List3(section, "gobackspeed", s.mGoBackSpeed);
    // List3 stands left of && so that it runs even after a failure; each bad list is reported, not
    // just the first.
    ok = List3(section, "distancetogoal", s.mDistanceToGoal) && ok;
    ok = List3(section, "dosprint", s.mDoSprint) && ok;
    ok = List3(section, "dostops", s.mDoStops) && ok;
    ok = List3(section, "GoalkeeperInitialDistanceToGoal", s.mInitialDistance) && ok;
    // Written on failure too, so the caller gets a complete record whatever the result.
    out = s;
    return ok;
}

TGoalKeeperSection LoadGoalKeeperSection(res::CResManager* manager)
{
    TGoalKeeperSection s;
    (void)ReadGoalKeeperSection(LoadGameConfigSection(manager, "goalkeeper"), s);
    return s;
}

void CGoalKeeper::SetWaveValues(const TWaveGoalkeeper& wave)
{
    for (int i = 0; i < 3; ++i) {
        mWaveStopChance[i] = wave.mWaveStopChance[i];
        mWaveSprintChance[i] = wave.mWaveSprintChance[i];
        mWaveInitialDistance[i] = wave.mWaveInitialDistance[i];
    }
    mWaveApproachSpeed = wave.mWaveApproachSpeed;
    mUseWaveValues = wave.mUseWaveValues;
}

void CGoalKeeper::LoadConstants(unsigned difficulty, const TGoalKeeperSection& s)
{
    const unsigned d = difficulty < 3 ? difficulty : 2;
    // The section gives speeds per second; the keeper moves by the step.
    const float perStep = mStep.mStepSeconds;
    mAwarenessRadius = s.mAwarenessRadius;
    mSprintSpeed = s.mSprintSpeed * perStep;
    mHomePos = GVec3<float>(kGoalX, kGoalY, 0.0f);
    float sprint, stop, distance;
    // Wave values replace just the two chances, the distance and the approach speed; the rest
    // still comes from the section.
    if (mUseWaveValues) {
        sprint = mWaveSprintChance[d];
        stop = mWaveStopChance[d];
        distance = mWaveInitialDistance[d];
        mApproachSpeed = mWaveApproachSpeed * perStep;
    } else {
        sprint = s.mDoSprint[d];
        stop = s.mDoStops[d];
        distance = s.mInitialDistance[d];
        mApproachSpeed = s.mApproachSpeed * perStep;
    }
    // Also moves the keeper there at once. A distance of 5 puts him at y = 106.14.
    SetInitialPos(GVec3<float>(kGoalX, kGoalY - distance, 0.0f));
    mDoSprint = DrawPercent(sprint, Draw());
    mDoStops = DrawPercent(stop, Draw());
    mGoBackSpeed = s.mGoBackSpeed[d];
    // Squared to match squared distances, with a floor of 4: a distance of 1.5 gives 2.25 and
    // becomes 4, while 3 gives 9.
    const float home = s.mDistanceToGoal[d] * s.mDistanceToGoal[d];
    mHomeSqDistance = home < 4.0f ? 4.0f : home;
}

} // namespace qor
