// Time tasks of transitions: the updates passed to source and destination,
// the transition's own clock, its eased weight and its completion.
#include "QVFastMath.h"
#include "kxAttribDataDefs.h"
#include "kxTaskIO.h"
#include "kxTimeTasks.h"

#include <cmath>

namespace KX {

using namespace taskio;

namespace {

using UpdatePos = AttribDataUpdatePlaybackPos;
using SyncPos = AttribDataUpdateSyncEventPlaybackPos;
using PlayPos = AttribDataPlaybackPos;
using TransitDef = AttribDataTransitDef;

constexpr float kPi = 3.14159265358979f;

// Places the clock without movement: the previous and current positions are equal and the delta is
// 0.
void setTime(PlayPos* t, float value)
{
    t->m_currentPosAdj = t->m_previousPosAdj = t->m_currentPosReal = t->m_previousPosReal = value;
    t->m_delta = 0.0f;
    t->m_setWithAbs = true;
}

// Continues from where the previous update ended. Step moves the clock and may be negative, while
// delta is only recorded: reversing from 0.5 by 0.1 gives a position of 0.4 with a delta of 0.1.
void stepTime(PlayPos* t, const PlayPos* previous, float step, float delta)
{
    const float from = previous->m_currentPosReal;
    t->m_previousPosAdj = t->m_previousPosReal = from;
    t->m_currentPosAdj = t->m_currentPosReal = from + step;
    t->m_delta = delta;
    t->m_setWithAbs = false;
}

// Where the destination starts, as an absolute update: a sync-event
// position on its track sent in seconds, or the start fraction as a
// fraction when there is no track to place the position on.
void sendStart(UpdatePos* dest, const AttribDataSyncEventTrack* destTrack, bool haveEventPos, float eventPos,
               float startFraction)
{
    dest->m_isAbs = true;
    if (destTrack && haveEventPos) {
        const EventTrackSync& t = destTrack->m_syncEventTrack;
        dest->m_isFraction = false;
        // The position is first turned into a fraction of the track, then scaled by its duration:
        // a fraction of 0.25 on a track of 2 seconds is sent as 0.5.
        dest->m_value = t.getAdjPosFractionFromAdjSyncEventPos(eventPos) * t.m_duration;
        return;
    }
    dest->m_isFraction = true;
    dest->m_value = startFraction;
}

// Rounds down and holds negative values at 0: 2.75 gives 2 and -0.5 gives 0.
float integerPart(float v) { return std::floor(v > 0.0f ? v : 0.0f); }

float sourcePosition(const SyncPos* source)
{
    return float(source->m_absPosAdj.m_index) + source->m_absPosAdj.m_fraction;
}

} // namespace

float transitionWeight(float t) { return (1.0f + QVP::fastSin(kPi * (t - 0.5f))) * 0.5f; }

uint32_t TaskTransitUpdateTimePos(Dispatcher::TaskParameters* p)
{
    const UpdatePos* parent = inputAs<UpdatePos>(p, 0);
    const TransitDef* def = inputAs<TransitDef>(p, 3);
    const PlayPos* previous = inputAs<PlayPos>(p, 5);
    const bool reverse = valueOr<AttribDataBool>(p, 7, false);
    const SyncPos* source = inputAs<SyncPos>(p, 8);
    const auto* destTrack = inputAs<AttribDataSyncEventTrack>(p, 11);
    // The outputs end at index 10, so eleven parameters are enough; the destination track at index
    // 11 is optional, and sendStart copes without it.
    if (!parent || !def || p->m_numParameters < 11)
        return 0;
    UpdatePos* srcUpdate = createFixed<UpdatePos>(p, 1, File::kAdd);
    UpdatePos* destUpdate = createFixed<UpdatePos>(p, 2, File::kAdd);
    auto* weight = createFixed<AttribDataFloat>(p, 4, File::kAdd);
    PlayPos* time = createFixed<PlayPos>(p, 6, File::kAdd);
    auto* complete = createFixed<AttribDataBool>(p, 9, File::kOverwrite);
    auto* reversed = createFixed<AttribDataBool>(p, 10, File::kOverwrite);
    if (!srcUpdate || !destUpdate || !weight || !time || !complete || !reversed)
        return 0;

    // Freezing holds back delta updates only. A delta of 0.03 reaches a frozen child as 0, while
    // an absolute position goes to both children whatever the flags say.
    const bool passAll = parent->m_isAbs != 0;
    srcUpdate->m_isFraction = destUpdate->m_isFraction = parent->m_isFraction;
    srcUpdate->m_isAbs = destUpdate->m_isAbs = parent->m_isAbs;
    srcUpdate->m_value = passAll || !def->m_freezeSource ? parent->m_value : 0.0f;
    destUpdate->m_value = passAll || !def->m_freezeDestination ? parent->m_value : 0.0f;

    // With no previous clock even a delta update starts the transition, and the clock then begins
    // at the parent's value, not at 0.
    if (parent->m_isAbs || !previous) {
        setTime(time, parent->m_value);
        const float start = def->m_destinationStartSyncEvent;
        float pos = 0.0f;
        bool havePos = true;
        switch (def->m_destinationInitMethod) {
        case TransitDef::kStartSyncEvent: pos = start; break;
        case TransitDef::kStartSyncEventPlusSourceFraction:
            // The methods that need the source's position give up the event position when there is
            // none, and sendStart then falls back to the start fraction.
            havePos = source != nullptr;
            if (source) {
                const float f = source->m_absPosAdj.m_fraction;
                // The source's fraction replaces that of the start event: a start of 2.7 with a
                // source fraction of 0.25 gives 2.25. A fraction of 1 or more is taken as 0, so
                // the sum stays within the chosen event.
                pos = integerPart(start) + (f < 1.0f ? f : 0.0f);
            }
            break;
        case TransitDef::kStartSyncEventPlusSourceIndex:
            havePos = source != nullptr;
            // Here the fraction of the start is kept: 1.5 with the source in event 2 gives 3.5.
            if (source)
                pos = start + float(source->m_absPosAdj.m_index);
            break;
        case TransitDef::kSourceSyncEventPos:
            havePos = source != nullptr;
            if (source)
                pos = sourcePosition(source);
            break;
        default: // method 0, or one this runtime does not know
            havePos = false;
            break;
        }
        // Replaces the parent's update copied to the destination above, even when the parent sent
        // a delta. The source keeps its copy.
        sendStart(destUpdate, destTrack, havePos, pos, def->m_destinationStartFraction);
    } else {
        // A reverse request counts only if the definition allows it. It turns this clock round;
        // the updates sent to the children keep the parent's sign.
        const bool back = def->m_reversible && reverse;
        stepTime(time, previous, back ? -parent->m_value : parent->m_value, parent->m_value);
    }

    complete->m_value = false;
    reversed->m_value = false;
    // A duration that is not positive completes at once.
    if (!(def->m_duration > 0.0f)) {
        complete->m_value = true;
        weight->m_value = 1.0f;
        return 1;
    }
    // Duration is positive here. A clock of 0.2 in a duration of 0.5 gives t = 0.4 and a weight of
    // about 0.35. A clock of -0.05 gives t = -0.1, which completes as reversed with weight 0;
    // exactly 0 does not complete.
    const float t = time->m_currentPosReal / def->m_duration;
    if (t >= 1.0f) {
        complete->m_value = true;
        weight->m_value = 1.0f;
    } else if (t < 0.0f) {
        complete->m_value = true;
        reversed->m_value = true;
        weight->m_value = 0.0f;
    } else {
        weight->m_value = transitionWeight(t);
    }
    return 1;
}

// Like TaskTransitUpdateTimePos, but with no update for a source and no reversing. The source's
// sync-event position, if there is one, only helps to choose where the destination starts.
uint32_t TaskTransitDeadBlendUpdateTimePos(Dispatcher::TaskParameters* p)
{
    const UpdatePos* parent = inputAs<UpdatePos>(p, 0);
    const TransitDef* def = inputAs<TransitDef>(p, 2);
    const PlayPos* previous = inputAs<PlayPos>(p, 4);
    const SyncPos* source = inputAs<SyncPos>(p, 6);
    const auto* destTrack = inputAs<AttribDataSyncEventTrack>(p, 8);
    // Index 7 is the last output; the destination track at index 8 is optional.
    if (!parent || !def || p->m_numParameters < 8)
        return 0;
    UpdatePos* destUpdate = createFixed<UpdatePos>(p, 1, File::kAdd);
    auto* weight = createFixed<AttribDataFloat>(p, 3, File::kAdd);
    PlayPos* time = createFixed<PlayPos>(p, 5, File::kAdd);
    auto* complete = createFixed<AttribDataBool>(p, 7, File::kOverwrite);
    if (!destUpdate || !weight || !time || !complete)
        return 0;
    destUpdate->m_isFraction = parent->m_isFraction;
    destUpdate->m_isAbs = parent->m_isAbs;
    destUpdate->m_value = parent->m_value;

    if (parent->m_isAbs || !previous) {
        setTime(time, parent->m_value);
        const uint32_t method = def->m_destinationInitMethod;
        const bool onTrack = method >= 1 && method <= 4; // an unknown method is read as 0
        // With a track but no event position asked for, the start fraction is sent in seconds:
        // 0.25 of a track of 2 seconds becomes 0.5.
        if (destTrack && !onTrack) {
            destUpdate->m_isAbs = true;
            destUpdate->m_isFraction = false;
            destUpdate->m_value = def->m_destinationStartFraction * destTrack->m_syncEventTrack.m_duration;
        } else {
            // Only the method that adds the source's fraction looks at the source; without a
            // source it keeps the start event as it stands. If there is no track, sendStart
            // ignores pos and sends the start fraction.
            float pos = def->m_destinationStartSyncEvent;
            if (method == TransitDef::kStartSyncEventPlusSourceFraction && source)
                pos = integerPart(pos) + source->m_absPosAdj.m_fraction;
            sendStart(destUpdate, destTrack, onTrack, pos, def->m_destinationStartFraction);
        }
    } else {
        stepTime(time, previous, parent->m_value, parent->m_value);
    }

    complete->m_value = false;
    if (!(def->m_duration > 0.0f)) {
        complete->m_value = true;
        weight->m_value = 1.0f;
        return 1;
    }
    const float t = time->m_currentPosReal / def->m_duration;
    if (t >= 1.0f) {
        complete->m_value = true;
        weight->m_value = 1.0f;
        return 1;
    }
    // A dead blend never runs backwards; a clock below 0 holds the weight at 0.
    weight->m_value = t > 0.0f ? transitionWeight(t) : 0.0f;
    // Easing can round to exactly 1 just before t reaches 1, and the transition is then complete
    // already, so full weight and completion go together.
    complete->m_value = weight->m_value == 1.0f;
    return 1;
}

} // namespace KX
