// A playing clip as a cycle of at most 16 sync events, and the conversions
// between time fractions and sync-event positions, in real order (as stored)
// and in adjusted order (renumbered to begin at the start event).
#pragma once

#include "kxEventTrack.h"

#include <cstdint>

namespace KX {

struct SyncEventPos {
    uint32_t m_index;
    float m_fraction;
};

struct EventTrackSync {
    static constexpr uint32_t kMaxNumEvents = 16;
    static constexpr float kMinDuration = 0.0001f;

    uint32_t m_startEventIndex;
    uint32_t m_numEvents;
    EventDefDiscrete m_syncEvents[kMaxNumEvents];
    float m_duration;           // seconds per cycle
    float m_durationReciprocal; // 0 for a duration not above 0.0001

    // Builds the track from the source events that start within the clip
    // [clipStart, clipStart + clipRange]. When more than 16 do, the track
    // refuses them: it becomes a one-event track and init returns false.
    [[nodiscard]] bool init(TimeFraction clipStart, TimeFraction clipRange, const EventTrackDefDiscrete* source,
                            bool loopable, int32_t startEventIndex, float durationSeconds);
    // A one-event track over the whole clip.
    void initUnit(float durationSeconds);
    // This becomes the blend of two tracks (either may be this one); the
    // caller sets m_startEventIndex afterwards.
    void blendClipTracks(const EventTrackSync* source0, const EventTrackSync* source1, float weight,
                         uint32_t eventOffset1);
    // Copies everything but the events' user data.
    void copyClipTrack(const EventTrackSync* source);

    void getRealPosInfoFromRealFraction(TimeFraction f, uint32_t& index, float& fraction) const;
    void getRealPosInfoFromRealFraction(TimeFraction f, SyncEventPos& pos) const;
    float getRealPosInfoFromRealFraction(TimeFraction f) const;
    void getAdjPosInfoFromRealFraction(TimeFraction f, uint32_t& index, float& fraction) const;
    void getAdjPosInfoFromRealFraction(TimeFraction f, SyncEventPos& pos) const;
    float getAdjPosInfoFromRealFraction(TimeFraction f) const;
    void getAdjPosInfoFromAdjFraction(TimeFraction f, uint32_t& index, float& fraction) const;
    void getAdjPosInfoFromAdjFraction(TimeFraction f, SyncEventPos& pos) const;
    float getAdjPosInfoFromAdjFraction(TimeFraction f) const;

    // Indices at or past the event count are read as the end of the last
    // event (index n - 1, fraction 1).
    TimeFraction getRealPosFractionFromRealSyncEventPos(uint32_t index, float fraction) const;
    TimeFraction getRealPosFractionFromRealSyncEventPos(const SyncEventPos& pos) const;
    TimeFraction getRealPosFractionFromRealSyncEventPos(float pos) const;
    TimeFraction getRealPosFractionFromAdjSyncEventPos(uint32_t index, float fraction) const;
    TimeFraction getRealPosFractionFromAdjSyncEventPos(const SyncEventPos& pos) const;
    TimeFraction getRealPosFractionFromAdjSyncEventPos(float pos) const;
    TimeFraction getAdjPosFractionFromAdjSyncEventPos(uint32_t index, float fraction) const;
    TimeFraction getAdjPosFractionFromAdjSyncEventPos(const SyncEventPos& pos) const;
    TimeFraction getAdjPosFractionFromAdjSyncEventPos(float pos) const;

    float convEventInRealSpaceToAdjustedSpace(float pos) const;
    void convEventInRealSpaceToAdjustedSpace(const SyncEventPos& in, SyncEventPos& out) const;
    float convEventInAdjustedSpaceToRealSpace(float pos, uint32_t eventOffset) const;
    void convEventInAdjustedSpaceToRealSpace(const SyncEventPos& in, SyncEventPos& out, uint32_t eventOffset) const;

    // Brings a position at or past the last event back into the track
    // (around the cycle when looping, to its end otherwise); true when it moved.
    bool limitToSyncEventSpace(float& pos, bool loop) const;
    bool limitToSyncEventSpace(SyncEventPos& pos, bool loop) const;

    uint32_t getOutputBufferSize() const { return 4 + 12 * numEvents(); }
    void copyToOutputBuffer(void* out) const;
    void debugOutputContents(int) const {}

    // The event count and start event as used by every query: held to
    // 1..16 and below the count, whatever the fields hold.
    uint32_t numEvents() const
    {
        return m_numEvents == 0 ? 1 : (m_numEvents > kMaxNumEvents ? kMaxNumEvents : m_numEvents);
    }
    uint32_t startEventIndex() const { return m_startEventIndex < numEvents() ? m_startEventIndex : 0; }
    float getDuration() const { return m_duration; }

private:
    uint32_t toAdjustedIndex(uint32_t realIndex) const;
    void realPosFromRealFraction(TimeFraction f, bool fromAdjusted, uint32_t& index, float& fraction) const;
    void decode(float pos, uint32_t& index, float& fraction) const;
    void setReciprocal();
};
static_assert(sizeof(EventTrackSync) == 208);

} // namespace KX
