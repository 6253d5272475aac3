#pragma once
// An engine service on a started runtime core, its own scheduler and
// resource manager, with the configuration written as text, a graphics layer
// on a headless context that records what the engine asks of the graphics
// device, and a recording stand-in for the renderer of its presets. Skips
// where no headless context can be made.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gut/app/DeviceGraphics.h"
#include "gut/app/Engine.h"
#include "gfx/root/CAPI.h"
#include "gfx/api/TRenderData.h"
#include "gut/app/EngineGraphics.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "sal/display/ScreenInfo.h"
#include "sal/egl/EGLContext.h"
#include "sal/DebugLog.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/time/CScheduler.h"
#include "vyn/vyn.h"

namespace qor::enginetest {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// The trace shared by the recording layer and the test's callbacks.
inline std::vector<std::string>& Trace()
{
    static std::vector<std::string> sTrace;
    return sTrace;
}

// A graphics layer on the graphics device (a headless context) that records
// each call the engine makes of it. Giving the context up and taking it back
// are only recorded: the render target stays, and "no target" is played by
// mHasTarget.
class CRecordingGraphics : public IEngineGraphics {
public:
    bool IsAvailable() const override { return true; }
    gal::CRenderAPI* CreateRenderAPI(sal::IDisplay* display) override
    {
        Trace().push_back("create");
        mDisplay = display;
        if (mFailCreate) return nullptr;
        mApi = mDevice.CreateRenderAPI(display);
        return mApi;
    }
    void DestroyRenderAPI(gal::CRenderAPI* api) override
    {
        Trace().push_back("destroy");
        mDestroyed += api && api == mApi ? 1 : 100;
        mDevice.DestroyRenderAPI(api);
        if (api == mApi) mApi = nullptr;
    }
    bool BeginFrame(gal::CRenderAPI* api) override
    {
        Trace().push_back("begin");
        return api && api == mApi && mHasTarget && mDevice.BeginFrame(api);
    }
    void Clear(gal::CRenderAPI* api, const gal::TColor& color, float depth, unsigned int stencil,
               unsigned int flags) override
    {
        Trace().push_back("clear");
        mColor = color;
        mDepth = depth;
        mStencil = stencil;
        mFlags = flags;
        mDevice.Clear(api, color, depth, stencil, flags);
    }
    void EndFrame(gal::CRenderAPI* api) override
    {
        Trace().push_back("end");
        mDevice.EndFrame(api);
    }
    bool MaySkipDraws(gal::CRenderAPI* api) override { return !mMustDraw && mDevice.MaySkipDraws(api); }
    bool EndContext(gal::CRenderAPI* api) override
    {
        Trace().push_back("endcontext");
        mHasTarget = false;
        return api && api == mApi;
    }
    bool InitContext(gal::CRenderAPI* api) override
    {
        Trace().push_back("initcontext");
        mHasTarget = true;
        return api && api == mApi;
    }

    gal::CRenderAPI* Api() const { return mApi; }

    bool mFailCreate = false;
    bool mHasTarget = true;
    bool mMustDraw = false; // something waits to read every frame
    int mDestroyed = 0;
    sal::IDisplay* mDisplay = nullptr;
    gal::TColor mColor;
    float mDepth = 0.0f;
    unsigned int mStencil = 99;
    unsigned int mFlags = 0;

private:
    CDeviceGraphics mDevice;
    gal::CRenderAPI* mApi = nullptr;
};

// Stands in for the renderer of the graphics root's presets: notes "scene"
// in the trace each time the engine's scene-drawing object draws, with the
// camera it draws from.
class CRecordingRenderer : public gfx::CRenderer {
public:
    CRecordingRenderer() : CRenderer(nullptr) {}
    bool Render(const gfx::TRenderData& data) override
    {
        Trace().push_back("scene");
        mCamera = data.Camera;
        ++mCalls;
        return true;
    }
    gfx::CScnCam* mCamera = nullptr;
    int mCalls = 0;
};

// Sums the steps by which a scene advances (logic and drawing alike).
class CSceneClock {
public:
    void OnUpdate(gfxScene, int step)
    {
        ++mCalls;
        mTime += step;
    }
    int mCalls = 0;
    long long mTime = 0;
};

// True when a headless OpenGL ES 2.0 context can be made here.
inline bool HaveHeadlessGL(std::string& why)
{
    sal::egl::CEGLContext probe;
    if (probe.InitHeadless(16, 16)) return true;
    why = probe.LastError();
    return false;
}

// Collects the lines written to the log.
class CLogCapture : public vyn::dbg::CLogger {
public:
    CLogger* AddEntry(const TEntry& entry) override
    {
        const char* text = entry.mText;
        mLines.push_back(text);
        return mNext;
    }
    std::vector<std::string> mLines;
};

// A text configuration document and a lock on its root.
class CConfigDoc {
public:
    explicit CConfigDoc(const std::string& text)
    {
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        mParsed = res::CTextParser::Load(&in, mDoc);
        if (mParsed) mRoot = res::CResLock(static_cast<const res::CRes*>(&mDoc));
    }
    ~CConfigDoc() { mRoot.Reset(); }
    bool mParsed = false;
    res::CUnmanagedRes mDoc;
    res::CResLock mRoot;
};

class CEngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vyn::Init(nullptr));
        mStarted = true;
        std::string why;
        if (!HaveHeadlessGL(why)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << why;
        sal::TScreenInfo screen;
        screen.mWidthPoints = 64;
        screen.mHeightPoints = 32;
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        ASSERT_TRUE(mScheduler.Init());
        ASSERT_TRUE(mResManager.Init());
        Trace().clear();
        ASSERT_TRUE(vyn::dbg::AddLogger(&mLog));
        mReady = true;
    }
    void TearDown() override
    {
        if (!mReady) {
            if (mStarted) vyn::End();
            return;
        }
        mEngine.End();
        mRenderer.reset();
        vyn::dbg::RemoveLogger(&mLog);
        mConfig.reset();
        mScheduler.End();
        mResManager.Done();
        if (mStarted) vyn::End();
    }

    // Starts mEngine on the "Engine" section `engineText` (the inside of
    // the braces of a dictionary).
    bool Start(const std::string& engineText)
    {
        mConfig = std::make_unique<CConfigDoc>("{ " + engineText + " }");
        EXPECT_TRUE(mConfig->mParsed) << engineText;
        if (!mEngine.Init(&mScheduler, &mResManager, mConfig->mRoot)) return false;
        WatchScene();
        RecordRenderer();
        return true;
    }

    // Every preset that draws with the root's renderer draws with mRenderer
    // instead (nothing without a graphics root).
    void RecordRenderer()
    {
        gfx::CAPI* api = mEngine.GetAPI().Get();
        if (!api) return;
        const gfx::CAPI::TPresetEntry* def = api->FindPreset(HStrNS("Default"));
        const gfx::CRenderer* original = def ? def->second.Renderer.get() : nullptr;
        if (!mRenderer) mRenderer = dtl::CRefPtr<CRecordingRenderer>(vyn::mem::New<CRecordingRenderer>());
        for (std::uint32_t i = 0; i < api->GetPresetCount(); ++i) {
            gfx::CAPI::TPresetEntry entry = api->GetPreset(i);
            if (entry.second.Renderer.get() != original) continue;
            entry.second.Renderer = dtl::CRefPtr<gfx::CRenderer>(mRenderer.get());
            api->AddPreset(entry.first, entry.second);
        }
    }

    // Makes mClock follow the engine's scene (none without a graphics root).
    void WatchScene()
    {
        mClock = CSceneClock();
        if (mEngine.GetScene().IsOk())
            mEngine.GetScene().RegisterPreUpdate(gfxScene::TListener(&mClock, &CSceneClock::OnUpdate));
    }

    bool Connected(void (CEngine::*process)(unsigned int, vyn::time::CScheduler&))
    {
        return mScheduler.FindProcess(vyn::time::CScheduler::TDelegate(&mEngine, process)) !=
               vyn::time::CScheduler::kNoProcess;
    }

    bool mStarted = false;
    bool mReady = false;
    CRecordingGraphics mGraphics;
    dtl::CRefPtr<CRecordingRenderer> mRenderer;
    CSceneClock mClock;
    CLogCapture mLog;
    vyn::time::CScheduler mScheduler;
    res::CResManager mResManager;
    std::unique_ptr<CConfigDoc> mConfig;
    CEngine mEngine{mGraphics};
};

} // namespace qor::enginetest
