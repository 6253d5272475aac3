// The double-buffered queue of system events: every event is seen by the
// reader's next pass and exactly once; a full table drops the rest.
#include <gtest/gtest.h>

#include "sal/event/SysEvents.h"
#include "vyn/vyn.h"

using namespace qor::sal;

namespace {

class SysEventQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::Init(nullptr));
        FlushEvents(true);
        sActiveTable = 0;
    }
    void TearDown() override
    {
        // Parameters are property tables: gone before the registry is.
        FlushEvents(true);
        sActiveTable = 0;
        qor::vyn::End();
    }

    // One pass of the reader: the kinds it sees, then the flush.
    static std::vector<std::uint32_t> ReaderPass()
    {
        const TEvent* events = nullptr;
        const std::uint32_t n = GetEvents(events);
        std::vector<std::uint32_t> kinds;
        for (std::uint32_t i = 0; i < n; ++i) kinds.push_back(events[i].mEvent);
        FlushEvents(false);
        return kinds;
    }
};

TEST_F(SysEventQueue, AnEventIsSeenByTheNextPassExactlyOnce)
{
    AddEvent(eEventFocus, qor::CPropTable());
    EXPECT_FALSE(EventOccurred(eEventFocus)) << "not before the next flush";
    EXPECT_TRUE(ReaderPass().empty());
    EXPECT_TRUE(EventOccurred(eEventFocus));
    EXPECT_FALSE(EventOccurred(eEventEndGraphics));
    EXPECT_EQ(ReaderPass(), std::vector<std::uint32_t>{eEventFocus});
    EXPECT_TRUE(ReaderPass().empty());
    EXPECT_TRUE(ReaderPass().empty());
}

TEST_F(SysEventQueue, EventsAddedWhileAPassReadsWaitForTheFollowingPass)
{
    AddEvent(eEventFocus, qor::CPropTable());
    FlushEvents(false);
    const TEvent* events = nullptr;
    ASSERT_EQ(GetEvents(events), 1u);
    AddEvent(eEventInitGraphics, qor::CPropTable()); // posted while the reader acts
    EXPECT_FALSE(EventOccurred(eEventInitGraphics));
    FlushEvents(false);
    EXPECT_EQ(ReaderPass(), std::vector<std::uint32_t>{eEventInitGraphics});
}

TEST_F(SysEventQueue, AFullTableDropsFurtherEventsSilently)
{
    for (int i = 0; i < 300; ++i) AddEvent(i < 256 ? eEventFocus : eEventEndGraphics, qor::CPropTable());
    FlushEvents(false);
    const TEvent* events = nullptr;
    EXPECT_EQ(GetEvents(events), 256u);
    EXPECT_FALSE(EventOccurred(eEventEndGraphics));
}

TEST_F(SysEventQueue, FlushingAllEmptiesBothTablesReleasesTheParametersAndSwaps)
{
    qor::CPropTable params;
    params.Add<bool>(qor::TPropName("AppHasFocus"), true);
    AddEvent(eEventFocus, params);
    FlushEvents(false);            // table 1 now active, holding the event
    AddEvent(eEventFocus, params); // into table 0
    EXPECT_EQ(params.GetImp()->GetRefCount(), 3);
    ASSERT_EQ(sActiveTable, 1u);
    FlushEvents(true);
    EXPECT_EQ(sActiveTable, 0u);
    EXPECT_EQ(sEventsCount[0] + sEventsCount[1], 0u);
    EXPECT_EQ(params.GetImp()->GetRefCount(), 1);
    EXPECT_TRUE(ReaderPass().empty());
}

TEST_F(SysEventQueue, AResolutionSignalCarriesTheNewSize)
{
    SendChangeResolutionSignal(1024, 768);
    FlushEvents(false);
    const TEvent* events = nullptr;
    ASSERT_EQ(GetEvents(events), 1u);
    EXPECT_EQ(events[0].mEvent, eEventChangeResolution);
    EXPECT_EQ(events[0].mParams.GetValue<int>(qor::TPropName("resX"), -1), 1024);
    EXPECT_EQ(events[0].mParams.GetValue<int>(qor::TPropName("resY"), -1), 768);
}

} // namespace
