#pragma once
// The main loop of the net tests: a task-queue manager made the default one,
// on a driven clock, and optionally a started socket manager published as
// the default, as the net layer does. A frame pumps the sockets' run loop
// and then runs the queues, as the shell does.
#include <gtest/gtest.h>

#include <memory>

#include "sal/net/posix/CRunLoop.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/time/ManualTimeSource.h"

namespace qortest {

class CNetTestLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        mClockScope = std::make_unique<qor::vyn::time::CScopedTimeSource>(mClock);
        ASSERT_TRUE(mQueues.Init(1));
        qor::vynQueueManager::SetDefault(mQueues);
    }
    void TearDown() override
    {
        StopSockets();
        qor::vynQueueManager::SetDefault(qor::vynQueueManager());
        mQueues = qor::vynQueueManager();
        mClockScope.reset();
    }

    void StartSockets()
    {
        ASSERT_TRUE(mSockets.Init());
        qor::sal::CNetSocketManager::sNetSocketManagerDefault = &mSockets;
    }
    void StopSockets()
    {
        // The end waits for its sockets' shutdown limits on the engine clock,
        // which only the test moves: pass with the clock moving first.
        for (int i = 0; i < 100 && mSockets.NewCount() + mSockets.ActiveCount() > 0; ++i) {
            mClock.AdvanceMili(200);
            (void)qor::sal::CRunLoop::GetCurrent().Pump();
            mSockets.Update(true, false);
        }
        if (qor::sal::CNetSocketManager::sNetSocketManagerDefault == &mSockets)
            qor::sal::CNetSocketManager::sNetSocketManagerDefault = nullptr;
        mSockets.End();
    }
    // One frame `ms` milliseconds after the last: a frame that finds its
    // budget (1 ms) spent steps every running task exactly once; then what
    // the frame sent leaves.
    void Frame(unsigned ms = 16)
    {
        mClock.AdvanceMili(ms < 1 ? 1 : ms);
        (void)qor::sal::CRunLoop::GetCurrent().Pump();
        mQueues.Update();
        qor::sal::CRunLoop::GetCurrent().Flush();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }

    qor::vyn::time::CManualTimeSource mClock;
    std::unique_ptr<qor::vyn::time::CScopedTimeSource> mClockScope;
    qor::vynQueueManager mQueues;
    qor::sal::CNetSocketManager mSockets;
};

} // namespace qortest
