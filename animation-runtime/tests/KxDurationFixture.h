// Helpers for the duration-event tests: sets on the heap, stored definitions,
// even sync-event tracks and the event lists as plain values.
#pragma once

#include "KxRecordWriters.h"

#include "QVAllocator.h"
#include "kxEventTrackDuration.h"
#include "kxEventTrackSync.h"

#include <gtest/gtest.h>

#include <vector>

namespace kxtest {

// One event as plain numbers, so a test can write its events as brace lists. Apart from user and
// weight, the fields are copied to and from the event's sync-event-space members, so they are not
// in seconds.
struct DurationValues {
    uint32_t user;
    float start, mid, length, weight;
};

// Sets and pools come from mHeap and are remembered in mBlocks, so a test must not free them
// itself. Track pointers from addTrack point into a set and end with it in TearDown.
class DurationFixture : public ::testing::Test {
protected:
    void SetUp() override { QVP::Memory::init(); }
    void TearDown() override
    {
        // The blocks go back to the heap while the memory system is still up, so this loop has to
        // stay ahead of shutdown.
        for (void* b : mBlocks)
            mHeap.memFree(b);
        QVP::Memory::shutdown();
    }
    KX::EventTrackDurationSet* makeSet(uint32_t tracks, uint32_t events)
    {
        KX::EventTrackDurationSet* s = KX::EventTrackDurationSet::create(&mHeap, tracks, events);
        mBlocks.push_back(s);
        return s;
    }
    KX::EventDurationPool* makePool(uint32_t events)
    {
        KX::EventDurationPool* p = KX::EventDurationPool::create(&mHeap, events);
        mBlocks.push_back(p);
        return p;
    }
    // A track of set with the given ids and events, each {user, start, length}
    // with its mid point and weight 1.
    static KX::EventTrackDuration* addTrack(KX::EventTrackDurationSet* set, uint32_t runtimeID, uint32_t userData,
                                            uint32_t numSyncEvents, const std::vector<DurationValues>& events)
    {
        KX::EventTrackDuration* t = set->appendTrack();
        EXPECT_NE(t, nullptr);
        // EXPECT_NE only records the failure and carries on, and an ASSERT cannot be used in a
        // function that returns a value. This return keeps the writes below from going through
        // null.
        if (!t)
            return nullptr;
        t->m_runtimeID = runtimeID;
        t->m_userData = userData;
        t->m_numSyncEvents = numSyncEvents;
        for (const DurationValues& v : events) {
            // Value-initialised, so members not set below start at zero.
            KX::EventDuration e{};
            e.m_userData = v.user;
            e.m_syncEventSpaceStartPoint = v.start;
            e.m_syncEventSpaceMidPoint = v.mid;
            e.m_syncEventSpaceDuration = v.length;
            e.m_weight = v.weight;
            // The track chooses where the event goes, so list order can differ from the order of
            // the vector. Lists handed to expectValues must be in the track's order.
            EXPECT_NE(t->addEventSorted(e), nullptr);
        }
        return t;
    }
    static std::vector<DurationValues> values(const KX::EventTrackDuration& t)
    {
        std::vector<DurationValues> v;
        // Follows the links from the head until null and does not look at m_numEvents, which lets
        // expectValues check the count against the links.
        for (const KX::EventDuration* e = t.getHead(); e; e = t.getNext(e))
            v.push_back({e->m_userData, e->m_syncEventSpaceStartPoint, e->m_syncEventSpaceMidPoint,
                         e->m_syncEventSpaceDuration, e->m_weight});
        return v;
    }
    static void expectValues(const KX::EventTrackDuration& t, const std::vector<DurationValues>& want, const char* what)
    {
        const std::vector<DurationValues> got = values(t);
        // Has to be fatal: the loop below indexes both vectors by want's size and would read past
        // a shorter got.
        ASSERT_EQ(got.size(), want.size()) << what;
        EXPECT_EQ(t.m_numEvents, want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].user, want[i].user) << what << " event " << i;
            EXPECT_NEAR(got[i].start, want[i].start, 1e-5f) << what << " event " << i;
            EXPECT_NEAR(got[i].mid, want[i].mid, 1e-5f) << what << " event " << i;
            EXPECT_NEAR(got[i].length, want[i].length, 1e-5f) << what << " event " << i;
            EXPECT_NEAR(got[i].weight, want[i].weight, 1e-5f) << what << " event " << i;
        }
    }
    // A sync track whose events have the given real lengths (adding to 1).
    static KX::EventTrackSync syncTrack(const std::vector<float>& lengths, uint32_t startEvent = 0)
    {
        KX::EventTrackSync t{};
        t.m_numEvents = uint32_t(lengths.size());
        // Running start of the next event: lengths {0.25, 0.75} give starts 0 and 0.25.
        float at = 0.0f;
        for (uint32_t i = 0; i < t.m_numEvents; ++i) {
            t.m_syncEvents[i] = {at, lengths[i], i};
            at += lengths[i];
        }
        // Only stored: the events keep their places from 0 whichever event is the start.
        t.m_startEventIndex = startEvent;
        t.m_duration = 1.0f;
        // The reciprocal of m_duration, so the two must change together.
        t.m_durationReciprocal = 1.0f;
        return t;
    }
    // For n = 4 each event is 0.25 long, with starts at 0, 0.25, 0.5 and 0.75.
    static KX::EventTrackSync evenTrack(uint32_t n) { return syncTrack(std::vector<float>(n, 1.0f / float(n))); }

    QVP::HeapAllocator mHeap;
    std::vector<void*> mBlocks;
};

} // namespace kxtest
