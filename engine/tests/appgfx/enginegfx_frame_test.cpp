// The engine service drawing through the graphics device on a headless
// context: each frame is cleared to the configured colour and presented,
// frames stop while the context is given up and come back with it, and a
// paused scheduler still draws.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gal/RenderAPI.h"
#include "gut/app/DeviceGraphics.h"
#include "gut/app/Engine.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "sal/display/IDisplay.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/InputEvents.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/time/CScheduler.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;
using Pixel = std::array<std::uint8_t, 4>;

// Runs a real engine on a clock that moves only when a test moves it. Member order matters: the
// manual clock and its scope come before the scheduler, and the graphics layer comes before the
// engine built on it.
class EngineGraphicsFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::Init(nullptr));
        // TearDown also runs after a failed or skipped SetUp, so this flag keeps it from ending a
        // library that never started.
        mStarted = true;
        {
            // The probe lives in its own block so that it is destroyed before the engine opens a
            // context of its own.
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        }
        // 64 by 32 points at a factor of 1 make as many pixels, which puts the far corner at (63,
        // 31).
        sal::TScreenInfo screen;
        screen.mWidthPoints = 64;
        screen.mHeightPoints = 32;
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        ASSERT_TRUE(mScheduler.Init());
        ASSERT_TRUE(mResManager.Init());

        const std::string text = "{ .ClearColor [ 0.2 0.4 0.8 1.0 ] }";
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        ASSERT_TRUE(res::CTextParser::Load(&in, mConfigDoc));
        ASSERT_TRUE(mEngine.Init(&mScheduler, &mResManager, res::CResLock(static_cast<const res::CRes*>(&mConfigDoc))));
    }
    void TearDown() override
    {
        // The engine ends first because it was given the scheduler and the resource manager. After
        // a skip these three calls reach objects that were never initialised, so they have to
        // accept that.
        mEngine.End();
        mScheduler.End();
        mResManager.Done();
        if (mStarted) vyn::End();
    }

    // One scheduler pass after `ms` of clock time.
    void Pass(unsigned int ms)
    {
        mClock.AdvanceMili(ms);
        mScheduler.Update();
    }

    // A pixel of the screen the engine presents to.
    Pixel ScreenPixel(int x, int y)
    {
        // ReadPixels reads whichever framebuffer is bound, so the display's own is bound first.
        mEngine.GetDisplay()->SetDefaultFBO();
        Pixel px{};
        sal::gles::GL().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    // Sends a key release straight to the engine and requires that the engine handles it.
    void Key(unsigned int key)
    {
        vyn::input::TKeyboardEvent e;
        e.mKey = static_cast<vyn::input::EKeyCode>(key);
        e.mEvent = vyn::input::eKeyReleased;
        e.mFlags = 1;
        ASSERT_TRUE(mEngine.OnKeyboardEvent(e));
    }

    struct TCounter {
        int mCalls = 0;
        void On(unsigned int) { ++mCalls; }
    };

    bool mStarted = false;
    vyn::time::CManualTimeSource mClock;
    vyn::time::CScopedTimeSource mScoped{mClock};
    vyn::time::CScheduler mScheduler;
    res::CResManager mResManager;
    res::CUnmanagedRes mConfigDoc;
    CDeviceGraphics mGraphics;
    CEngine mEngine{mGraphics};
};

TEST_F(EngineGraphicsFrame, EachFrameIsClearedToTheConfiguredColour)
{
    ASSERT_NE(mEngine.GetRenderAPI(), nullptr);
    ASSERT_TRUE(mEngine.GetRenderAPI()->IsValid());
    Pass(16);
    // The configured fractions times 255: 0.2 gives 51, 0.4 gives 102, 0.8 gives 204 and 1.0 gives
    // 255. The opposite corner is read too, to show that the clear covers the whole screen.
    EXPECT_EQ(ScreenPixel(0, 0), (Pixel{51, 102, 204, 255}));
    EXPECT_EQ(ScreenPixel(63, 31), (Pixel{51, 102, 204, 255}));

    mEngine.SetClearColor(gal::TColor(1.0f, 0.0f, 0.0f, 1.0f));
    Pass(16);
    EXPECT_EQ(ScreenPixel(10, 10), (Pixel{255, 0, 0, 255}));
}

TEST_F(EngineGraphicsFrame, NoFrameIsDrawnWhileTheContextIsGivenUp)
{
    TCounter pre;
    mEngine.RegisterOnPreRenderCallback(CEngine::TCallback(&pre, &TCounter::On));
    Pass(16);
    Key(CEngine::kKeyEndContext);
    EXPECT_EQ(mEngine.GetRenderAPI()->GetRenderTarget(), nullptr);
    Pass(16);
    // One call from the pass before the context was given up and one from the pass without it.
    EXPECT_EQ(pre.mCalls, 2) << "game drawing still runs";

    Key(CEngine::kKeyInitContext);
    ASSERT_NE(mEngine.GetRenderAPI()->GetRenderTarget(), nullptr);
    // A colour not used before in this test, so pixels left from an earlier frame cannot satisfy
    // the check.
    mEngine.SetClearColor(gal::TColor(0.0f, 1.0f, 0.0f, 1.0f));
    Pass(16);
    EXPECT_EQ(ScreenPixel(5, 5), (Pixel{0, 255, 0, 255}));
}

TEST_F(EngineGraphicsFrame, APausedSchedulerStillDrawsEveryPass)
{
    Pass(16);
    mScheduler.SetTimePaused(true);
    // The scene's two clocks stand still while the scheduler is paused.
    const gfx::CScene* scene = mEngine.GetScene().Get();
    ASSERT_NE(scene, nullptr);
    // Both leads are read after the pause, so any later change would come from the paused pass
    // itself.
    const int logic = scene->GetLogicLead();
    const int render = scene->GetRenderLead();
    mEngine.SetClearColor(gal::TColor(1.0f, 1.0f, 0.0f, 1.0f));
    // The clock moves by 100 ms. The new colour proves that a frame was drawn, and the unchanged
    // leads prove that the scene did not take up that time.
    Pass(100);
    EXPECT_EQ(ScreenPixel(1, 1), (Pixel{255, 255, 0, 255}));
    EXPECT_EQ(scene->GetLogicLead(), logic);
    EXPECT_EQ(scene->GetRenderLead(), render);
}

// A display whose graphics context cannot be opened.
class CNoGLDisplay : public sal::CDisplay {
public:
    // Failing here lets the test reach the refusal without depending on the machine's graphics
    // support.
    bool InitGL(int, int) override { return false; }
};

TEST_F(EngineGraphicsFrame, ARenderAPIThatCannotOpenTheContextIsRefused)
{
    CDeviceGraphics layer;
    CNoGLDisplay display;
    EXPECT_EQ(layer.CreateRenderAPI(&display), nullptr);
    EXPECT_EQ(layer.CreateRenderAPI(nullptr), nullptr);
    // With no render API the calls that report a result return false, and the two void ones merely
    // have to return.
    EXPECT_FALSE(layer.BeginFrame(nullptr));
    EXPECT_FALSE(layer.EndContext(nullptr));
    EXPECT_FALSE(layer.InitContext(nullptr));
    layer.EndFrame(nullptr);
    layer.DestroyRenderAPI(nullptr);
}

} // namespace
