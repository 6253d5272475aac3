/*
 * Checks how a sync track is built from a stored discrete event track and then queried, limited,
 * blended and copied. The tests write a record in memory, locate it and pass it to init, which
 * rescales the events to the chosen part of the clip. Queries work in two spaces: real, where
 * event 0 is the first one kept, and adjusted, where event 0 is the one named by
 * m_startEventIndex.
 */
#include "KxRecordWriters.h"

#include "kxEventTrackSync.h"

#include <gtest/gtest.h>

#include <vector>

namespace event_track_sync_test {

namespace {

using kxtest::EventWords;

// track points into bytes, so the pointer is good only while the bytes held here live.
struct Source {
    kxtest::StoredBytes bytes;
    const KX::EventTrackDefDiscrete* track;
};

// Builds a gapless track: an event lasts until the next start and the last one until 1, so {0.2,
// 0.7} gives durations 0.5 and 0.3. Starts must ascend, or a duration would come out negative.
Source source(const std::vector<float>& starts)
{
    std::vector<EventWords> events;
    for (size_t i = 0; i < starts.size(); ++i) {
        const float next = i + 1 < starts.size() ? starts[i + 1] : 1.0f;
        events.push_back({starts[i], next - starts[i], uint32_t(i)});
    }
    Source s{kxtest::writeEventTrack(0, events, "sync"), nullptr};
    auto* t = reinterpret_cast<KX::EventTrackDefDiscrete*>(s.bytes.data());
    EXPECT_TRUE(t->locate(s.bytes.size));
    s.track = t;
    return s;
}

KX::EventTrackSync zeroed()
{
    KX::EventTrackSync t{};
    return t;
}

TEST(SyncEventTrack, InitFromDiscreteTracks)
{
    struct Case {
        const char* name;
        std::vector<float> starts;
        float clipStart, clipRange;
        bool loopable;
        int32_t startIndex;
        std::vector<float> wantStarts, wantDurations;
        uint32_t wantStartIndex;
    };
    const std::vector<float> quarters = {0.0f, 0.25f, 0.5f, 0.75f};
    // The window 0.3 to 0.8 holds the starts 0.5 and 0.75, which rescale to (0.5 - 0.3) / 0.5 =
    // 0.4 and (0.75 - 0.3) / 0.5 = 0.9. When looping, the last event runs round to the first, 1 -
    // 0.9 + 0.4 = 0.5; otherwise it stops at the end, 0.1. Start indices wrap by the event count,
    // so -1 of four becomes 3 and 9 becomes 1.
    const Case cases[] = {
        {"whole clip", quarters, 0, 1, true, 0, {0, 0.25f, 0.5f, 0.75f}, {0.25f, 0.25f, 0.25f, 0.25f}, 0},
        {"part of the clip, loopable", quarters, 0.3f, 0.5f, true, 0, {0.4f, 0.9f}, {0.5f, 0.5f}, 0},
        {"part of the clip, not loopable", quarters, 0.3f, 0.5f, false, 0, {0.4f, 0.9f}, {0.5f, 0.1f}, 0},
        {"tiny range gives a unit track", quarters, 0.2f, 0.0001f, true, 0, {0}, {1}, 0},
        {"start index -1 of four", quarters, 0, 1, true, -1, {0, 0.25f, 0.5f, 0.75f}, {0.25f, 0.25f, 0.25f, 0.25f}, 3},
        {"start index 9 of four", quarters, 0, 1, true, 9, {0, 0.25f, 0.5f, 0.75f}, {0.25f, 0.25f, 0.25f, 0.25f}, 1},
        {"no event in range", {0.9f}, 0.1f, 0.5f, true, 0, {0}, {1}, 0},
    };
    for (const Case& c : cases) {
        Source s = source(c.starts);
        KX::EventTrackSync t = zeroed();
        EXPECT_TRUE(t.init(c.clipStart, c.clipRange, s.track, c.loopable, c.startIndex, 2.0f)) << c.name;
        ASSERT_EQ(t.m_numEvents, c.wantStarts.size()) << c.name;
        for (size_t i = 0; i < c.wantStarts.size(); ++i) {
            EXPECT_NEAR(t.m_syncEvents[i].m_startTime, c.wantStarts[i], 1e-6f) << c.name << " event " << i;
            EXPECT_NEAR(t.m_syncEvents[i].m_duration, c.wantDurations[i], 1e-6f) << c.name << " event " << i;
        }
        EXPECT_EQ(t.m_startEventIndex, c.wantStartIndex) << c.name;
        EXPECT_FLOAT_EQ(t.m_durationReciprocal, 0.5f);
    }
    KX::EventTrackSync t = zeroed();
    Source s = source(quarters);
    // A duration of 0.0001 counts as too short to invert: the reciprocal is 0 instead of 10000.
    EXPECT_TRUE(t.init(0, 1, s.track, true, 0, 0.0001f));
    EXPECT_EQ(t.m_durationReciprocal, 0.0f);
}

// On refusal init returns false but still leaves one event of duration 1. A tiny or empty range
// gives the same unit track and returns true, so the result alone tells the two apart.
TEST(SyncEventTrack, RefusesMoreThanSixteenEvents)
{
    std::vector<float> starts;
    for (int i = 0; i < 20; ++i)
        starts.push_back(i / 20.0f);
    Source s = source(starts);
    KX::EventTrackSync t = zeroed();
    EXPECT_FALSE(t.init(0, 1, s.track, true, 0, 1.0f));
    EXPECT_EQ(t.m_numEvents, 1u) << "a refused track is a usable unit track";
    EXPECT_EQ(t.m_syncEvents[0].m_duration, 1.0f);
    // The same t is initialised again here, so a refusal must leave nothing that blocks a later
    // init.
    starts.resize(16);
    Source sixteen = source(starts);
    EXPECT_TRUE(t.init(0, 1, sixteen.track, true, 0, 1.0f));
    EXPECT_EQ(t.m_numEvents, 16u);
}

// The Source dies on return while the caller goes on querying the result, so the sync track must
// hold its own event times.
KX::EventTrackSync twoEvents()
{
    // Events at 0.2 and 0.7, loopable: durations 0.5 and 0.5.
    Source s = source({0.2f, 0.7f});
    KX::EventTrackSync t = zeroed();
    EXPECT_TRUE(t.init(0, 1, s.track, true, 0, 1.0f));
    return t;
}

TEST(SyncEventTrack, PositionQueriesAndConversions)
{
    KX::EventTrackSync t = twoEvents();
    KX::SyncEventPos p;
    t.getRealPosInfoFromRealFraction(0.1f, p);
    EXPECT_EQ(p.m_index, 1u) << "before the first start lies in the wrapping last event";
    EXPECT_NEAR(p.m_fraction, 0.8f, 1e-6f);
    EXPECT_NEAR(t.getRealPosInfoFromRealFraction(0.45f), 0.5f, 1e-6f);
    EXPECT_NEAR(t.getRealPosInfoFromRealFraction(0.7f), 1.0f, 1e-6f) << "an event's end belongs to it";

    // From here on real event 1 is adjusted event 0. The table below is computed with this
    // setting, so it has to be made first.
    t.m_startEventIndex = 1;
    t.getAdjPosInfoFromRealFraction(0.45f, p);
    EXPECT_EQ(p.m_index, 1u);
    EXPECT_NEAR(p.m_fraction, 0.5f, 1e-6f);
    t.getAdjPosInfoFromAdjFraction(1.0f, p);
    EXPECT_EQ(p.m_index, 1u) << "an adjusted fraction of 1 is the end, never index 0";
    EXPECT_EQ(p.m_fraction, 1.0f);
    t.getAdjPosInfoFromAdjFraction(0.0f, p);
    EXPECT_EQ(p.m_index, 0u);
    EXPECT_EQ(p.m_fraction, 0.0f);
    t.getAdjPosInfoFromAdjFraction(0.25f, p); // real 0.95: event 1 at 0.5, adjusted 0
    EXPECT_EQ(p.m_index, 0u);
    EXPECT_NEAR(p.m_fraction, 0.5f, 1e-6f);

    struct Case {
        const char* name;
        float got;
        float want;
    };
    // With starts 0.2 and 0.7, real position (1, 0.8) is 0.7 + 0.8 * 0.5 = 1.1, wrapped to 0.1.
    // Adjusted (1, 0.5) is real event 0, so 0.45 in real terms and 0.45 - 0.7 + 1 = 0.75 in
    // adjusted ones. A real index of 7 is held at the end of event 1, 1.2 or 0.2 after wrapping.
    // In the float form the whole part is the index.
    const Case cases[] = {
        {"real pos to real fraction", t.getRealPosFractionFromRealSyncEventPos(0u, 0.5f), 0.45f},
        {"real pos wraps past 1", t.getRealPosFractionFromRealSyncEventPos(1u, 0.8f), 0.1f},
        {"float form", t.getRealPosFractionFromRealSyncEventPos(0.5f), 0.45f},
        {"adjusted pos to real fraction", t.getRealPosFractionFromAdjSyncEventPos(1u, 0.5f), 0.45f},
        {"adjusted pos to adjusted fraction", t.getAdjPosFractionFromAdjSyncEventPos(1u, 0.5f), 0.75f},
        {"adjusted index past the count wraps, not clamps", t.getRealPosFractionFromAdjSyncEventPos(2u, 0.5f), 0.95f},
        {"index past the count is the end", t.getRealPosFractionFromRealSyncEventPos(7u, 0.5f), 0.2f},
        {"negative float form is the start", t.getRealPosFractionFromRealSyncEventPos(-3.0f), 0.2f},
        {"real to adjusted", t.convEventInRealSpaceToAdjustedSpace(0.25f), 1.25f},
        {"adjusted to real with offset", t.convEventInAdjustedSpaceToRealSpace(0.25f, 2), 1.25f},
        {"adjusted to real wraps", t.convEventInAdjustedSpaceToRealSpace(1.5f, 0), 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-5f) << c.name;

    KX::SyncEventPos in{0, 0.3f}, out{};
    t.convEventInRealSpaceToAdjustedSpace(in, out);
    EXPECT_EQ(out.m_index, 1u);
    EXPECT_EQ(out.m_fraction, 0.3f);
    // Adjusted event 0 is real event 1; the offset 3 makes it 4, which wraps to 0 with two events.
    t.convEventInAdjustedSpaceToRealSpace(in, out, 3);
    EXPECT_EQ(out.m_index, 0u);
}

TEST(SyncEventTrack, LimitsToTheEventSpace)
{
    Source s = source({0.0f, 0.25f, 0.5f, 0.75f});
    KX::EventTrackSync t = zeroed();
    EXPECT_TRUE(t.init(0, 1, s.track, true, 0, 1.0f));
    float pos = 5.5f;
    // The result is true when the position had to be changed. Looping takes 5.5 to 5.5 - 4 = 1.5;
    // without looping it is held at 4.
    EXPECT_TRUE(t.limitToSyncEventSpace(pos, true));
    EXPECT_FLOAT_EQ(pos, 1.5f);
    pos = 5.5f;
    EXPECT_TRUE(t.limitToSyncEventSpace(pos, false));
    EXPECT_FLOAT_EQ(pos, 4.0f);
    pos = 3.9f;
    EXPECT_FALSE(t.limitToSyncEventSpace(pos, true));
    // Subtracting 4 again and again would never end here, because a float of this size does not
    // change when 4 is taken off.
    pos = 1e30f; // terminates
    EXPECT_TRUE(t.limitToSyncEventSpace(pos, true));
    EXPECT_TRUE(pos >= 0.0f && pos < 4.0f);
    KX::SyncEventPos p{9, 0.25f};
    EXPECT_TRUE(t.limitToSyncEventSpace(p, true));
    EXPECT_EQ(p.m_index, 1u);
    EXPECT_EQ(p.m_fraction, 0.25f);
    p = {9, 0.25f};
    // Holding gives the last index with fraction 1 rather than index 4, so the index still names
    // an existing event.
    EXPECT_TRUE(t.limitToSyncEventSpace(p, false));
    EXPECT_EQ(p.m_index, 3u);
    EXPECT_EQ(p.m_fraction, 1.0f);
}

TEST(SyncEventTrack, BlendingAndCopying)
{
    Source four = source({0.0f, 0.1f, 0.5f, 0.6f});
    Source two = source({0.0f, 0.5f});
    KX::EventTrackSync a = zeroed(), b = zeroed(), out = zeroed();
    EXPECT_TRUE(a.init(0, 1, four.track, true, 0, 1.0f));
    EXPECT_TRUE(b.init(0, 1, two.track, true, 0, 3.0f));

    // Both sources are brought to a common count of four events, which b reaches by playing twice.
    // Weight 0 gives a's events and weight 1 gives b's, whose halves become quarters over two laps
    // lasting 2 * 3 = 6.
    out.blendClipTracks(&a, &b, 0.0f, 0);
    ASSERT_EQ(out.m_numEvents, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(out.m_syncEvents[i].m_startTime, a.m_syncEvents[i].m_startTime, 1e-6f);
        EXPECT_NEAR(out.m_syncEvents[i].m_duration, a.m_syncEvents[i].m_duration, 1e-6f);
    }
    EXPECT_FLOAT_EQ(out.m_duration, 1.0f);

    out.blendClipTracks(&a, &b, 1.0f, 0);
    ASSERT_EQ(out.m_numEvents, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(out.m_syncEvents[i].m_startTime, 0.25f * i, 1e-6f) << i;
        EXPECT_NEAR(out.m_syncEvents[i].m_duration, 0.25f, 1e-6f) << i;
    }
    EXPECT_FLOAT_EQ(out.m_duration, 6.0f) << "the two-event clip plays twice";
    EXPECT_FLOAT_EQ(out.m_durationReciprocal, 1.0f / 6.0f);

    // Blending into one of the sources reads it before writing.
    KX::EventTrackSync self = a;
    self.blendClipTracks(&self, &b, 0.0f, 0);
    EXPECT_NEAR(self.m_syncEvents[1].m_startTime, 0.1f, 1e-6f);

    KX::EventTrackSync copy = zeroed();
    copy.m_syncEvents[0].m_userData = 42;
    copy.copyClipTrack(&a);
    EXPECT_EQ(copy.m_numEvents, 4u);
    EXPECT_EQ(copy.m_syncEvents[0].m_userData, 42u) << "user data is not copied";
    EXPECT_FLOAT_EQ(copy.m_syncEvents[2].m_startTime, 0.5f);

    std::vector<uint8_t> buf(a.getOutputBufferSize());
    EXPECT_EQ(buf.size(), 52u);
    a.copyToOutputBuffer(buf.data());
    EXPECT_EQ(buf[0], 4);
}

} // namespace

} // namespace event_track_sync_test
