// The net layer: start and stop over the platform layer, the temporary
// buffers and the socket manager; the runtime's start and end driving it
// from the runtime's slot; unique ids; the on-screen state text.
#include "vyn/net/msg/vynNetLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakePlatformNet.h"
#include "NetTestLoop.h"
#include "NullGuiDebugObj.h"
#include "vyn/net/msg/vynNetPrintState.h"
#include "vyn/net/msg/vynNetUnicId.h"
#include "vyn/vyn.h"

using qor::sal::CNetSocketManager;
using qor::vyn::net::CNetLayer;

namespace {

std::vector<std::string> sHookLog;

class NetLayer : public qortest::CNetTestLoop {
protected:
    void SetUp() override
    {
        qortest::CNetTestLoop::SetUp();
        sHookLog.clear();
        qor::vyn::TNetTempBufferHooks hooks;
        hooks.mPrepare = [] { sHookLog.push_back("prepare"); };
        hooks.mEnd = [] { sHookLog.push_back("end"); };
        mOldHooks = qor::vyn::SetNetTempBufferHooks(hooks);
    }
    void TearDown() override
    {
        mLayer.End();
        qor::vyn::SetNetTempBufferHooks(mOldHooks);
        qortest::CNetTestLoop::TearDown();
    }

    qortest::CFakePlatformNet mPlatform;
    CNetLayer mLayer;
    qor::vyn::TNetTempBufferHooks mOldHooks;
};

TEST_F(NetLayer, StartsAndStopsEverythingAndStartsAgain)
{
    ASSERT_TRUE(mLayer.Init());
    CNetSocketManager* first = mLayer.GetSocketManager();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CNetSocketManager::sNetSocketManagerDefault, first);
    EXPECT_TRUE(first->IsStarted());
    EXPECT_EQ(qor::salNetStartCount(), 1);

    mLayer.End();
    EXPECT_EQ(CNetSocketManager::sNetSocketManagerDefault, nullptr);
    EXPECT_EQ(mLayer.GetSocketManager(), nullptr);
    EXPECT_EQ(qor::salNetStartCount(), 0);
    EXPECT_EQ(mPlatform.mStops, 1);
    mLayer.End(); // stopped: nothing more
    EXPECT_EQ(mPlatform.mStops, 1);

    ASSERT_TRUE(mLayer.Init());
    ASSERT_TRUE(mLayer.Init()); // a restart leaves one manager and one start
    EXPECT_EQ(CNetSocketManager::sNetSocketManagerDefault, mLayer.GetSocketManager());
    EXPECT_EQ(qor::salNetStartCount(), 1);
    EXPECT_EQ(sHookLog, (std::vector<std::string>{"prepare", "end", "prepare", "end", "prepare"}));
}

TEST_F(NetLayer, AFailedStartLeavesNothingBehind)
{
    mPlatform.mCanStart = false;
    EXPECT_FALSE(mLayer.Init());
    EXPECT_EQ(CNetSocketManager::sNetSocketManagerDefault, nullptr);
    EXPECT_TRUE(sHookLog.empty());
    mLayer.End();
    EXPECT_EQ(mPlatform.mStops, 0) << "stopped a platform start it never made";

    // Without a task queue the socket manager cannot run: the platform start
    // is taken back.
    mPlatform.mCanStart = true;
    qor::vynQueueManager::SetDefault(qor::vynQueueManager());
    EXPECT_FALSE(mLayer.Init());
    EXPECT_EQ(CNetSocketManager::sNetSocketManagerDefault, nullptr);
    EXPECT_EQ(qor::salNetStartCount(), 0);
    EXPECT_EQ(sHookLog, (std::vector<std::string>{"prepare", "end"}));
}

TEST(NetLayerInTheRuntime, TheRuntimesStartAndEndBringTheLayerUpAndDown)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    qortest::CFakePlatformNet platform;
    CNetLayer layer;
    qor::vyn::net::INetLayer* old = qor::vyn::net::SetNetLayer(&layer);

    ASSERT_TRUE(qor::vyn::Init(nullptr));
    EXPECT_TRUE(layer.IsStarted());
    ASSERT_NE(CNetSocketManager::sNetSocketManagerDefault, nullptr);
    EXPECT_TRUE(CNetSocketManager::sNetSocketManagerDefault->IsStarted());
    qor::vyn::End();
    EXPECT_FALSE(layer.IsStarted());
    EXPECT_EQ(CNetSocketManager::sNetSocketManagerDefault, nullptr);
    EXPECT_EQ(qor::salNetStartCount(), 0);

    // Without a platform network the runtime still starts, without the layer.
    platform.mCanStart = false;
    ASSERT_TRUE(qor::vyn::Init(nullptr));
    EXPECT_FALSE(layer.IsStarted());
    qor::vyn::End();
    EXPECT_EQ(qor::vyn::net::SetNetLayer(old), &layer);
}

TEST(UnicIds, FollowOneAnotherAndStepOverTheInvalidId)
{
    const qor::vynNetInt64 a = qor::vynNetCreateUnicId();
    const qor::vynNetInt64 b = qor::vynNetCreateUnicId();
    EXPECT_NE(a, qor::vynNetUnicIdInvalid);
    EXPECT_EQ(b.Get(), a.Get() + 1);

    qor::vynNetSetUnicIdCounter(qor::vynNetInt64(-3));
    EXPECT_EQ(qor::vynNetCreateUnicId().Get(), -2);
    EXPECT_EQ(qor::vynNetCreateUnicId().Get(), 0) << "the invalid id was handed out";
    EXPECT_EQ(qor::vynNetCreateUnicId().Get(), 1);
    qor::vynNetSetUnicIdCounter(b);
}

struct TTextRecorder final : qortest::CNullGuiDebugObj {
    std::vector<std::string> texts;
    void DrawText(const Vec2&, const char* text, bool, const Vec4&, const float&) override { texts.emplace_back(text); }
};

using PrintState = qortest::CNetTestLoop;

TEST_F(PrintState, ShowsTheLatestTextForTheLongerOfItsTimeAnd25Frames)
{
    TTextRecorder gui;
    qor::vyn::dbg::AddGuiDebug(&gui);
    qor::vynNetPrintState("linked", 0);
    Frames(30);
    EXPECT_EQ(gui.texts.size(), 25u);
    EXPECT_EQ(gui.texts.back(), "linked");

    // A second call while the first shows: both tasks draw the new text, the
    // count starts again, and each draw counts, so 25 draws end both.
    gui.texts.clear();
    qor::vynNetPrintState("one", 0);
    Frames(10);
    qor::vynNetPrintState("two", 0);
    Frames(40);
    EXPECT_EQ(gui.texts.size(), 10u + 25u);
    EXPECT_EQ(gui.texts.back(), "two");

    // A long duration outlasts the frames; a text too long keeps the old one.
    gui.texts.clear();
    const std::string tooLong(qor::CPrintText::kTextSize, 'x');
    qor::vynNetPrintState(tooLong.c_str(), 1000);
    Frames(40); // 640 ms
    EXPECT_EQ(gui.texts.size(), 40u);
    EXPECT_EQ(gui.texts.back(), "two");
    Frames(40);
    EXPECT_LT(gui.texts.size(), 80u);
    qor::vyn::dbg::RemoveGuiDebug(&gui);

    // Without a debug-draw object the frames still count and the task ends.
    qor::vynNetPrintState("unseen", 0);
    Frames(26);
    EXPECT_EQ(qor::vynNetPrintText().GetChecks(), 25);
}

} // namespace
