#pragma once
// An engine service on a started runtime core, its own scheduler and
// resource manager, with the configuration written as text, and a graphics
// layer that records what the engine asks of the graphics device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SeamCalls.h"
#include "gut/app/Engine.h"
#include "gut/app/EngineGraphics.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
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

// A graphics layer that hands out a stand-in render API (never dereferenced
// by the engine) and records each call.
class CRecordingGraphics : public IEngineGraphics {
public:
    bool IsAvailable() const override { return true; }
    gal::CRenderAPI* CreateRenderAPI(sal::IDisplay* display) override
    {
        Trace().push_back("create");
        mDisplay = display;
        return mFailCreate ? nullptr : Api();
    }
    void DestroyRenderAPI(gal::CRenderAPI* api) override
    {
        Trace().push_back("destroy");
        mDestroyed += api == Api() ? 1 : 100;
    }
    bool BeginFrame(gal::CRenderAPI* api) override
    {
        Trace().push_back("begin");
        return api == Api() && mHasTarget;
    }
    void Clear(gal::CRenderAPI*, const gal::TColor& color, float depth, unsigned int stencil, unsigned int flags) override
    {
        Trace().push_back("clear");
        mColor = color;
        mDepth = depth;
        mStencil = stencil;
        mFlags = flags;
    }
    void EndFrame(gal::CRenderAPI*) override { Trace().push_back("end"); }
    bool EndContext(gal::CRenderAPI* api) override
    {
        Trace().push_back("endcontext");
        mHasTarget = false;
        return api == Api();
    }
    bool InitContext(gal::CRenderAPI* api) override
    {
        Trace().push_back("initcontext");
        mHasTarget = true;
        return api == Api();
    }

    gal::CRenderAPI* Api() { return reinterpret_cast<gal::CRenderAPI*>(&mStandIn); }

    bool mFailCreate = false;
    bool mHasTarget = true;
    int mDestroyed = 0;
    sal::IDisplay* mDisplay = nullptr;
    gal::TColor mColor;
    float mDepth = 0.0f;
    unsigned int mStencil = 99;
    unsigned int mFlags = 0;

private:
    int mStandIn = 0;
};

// Collects the lines written to the log.
class CLogCapture : public vyn::dbg::CLogger {
public:
    void Write(const char* text) override { mLines.push_back(text); }
    std::vector<std::string> mLines;
};

// A text configuration document and a lock on its root.
class CConfigDoc {
public:
    explicit CConfigDoc(const std::string& text)
    {
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        mParsed = res::CTextParser::Load(&in, mDoc);
        if (mParsed)
            mRoot = res::CResLock(static_cast<const res::CRes*>(&mDoc));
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
        ASSERT_TRUE(mScheduler.Init());
        ASSERT_TRUE(mResManager.Init());
        Trace().clear();
        SetEngineGraphics(&mGraphics);
        vyn::dbg::AddLogger(&mLog);
    }
    void TearDown() override
    {
        mEngine.End();
        vyn::dbg::RemoveLogger(&mLog);
        SetEngineGraphics(nullptr);
        mConfig.reset();
        mScheduler.End();
        mResManager.Done();
        vyn::End();
    }

    // Starts mEngine on the "Engine" section `engineText` (the inside of
    // the braces of a dictionary).
    bool Start(const std::string& engineText)
    {
        mConfig = std::make_unique<CConfigDoc>("{ " + engineText + " }");
        EXPECT_TRUE(mConfig->mParsed) << engineText;
        return mEngine.Init(&mScheduler, &mResManager, mConfig->mRoot);
    }

    bool Connected(void (CEngine::*process)(unsigned int, vyn::time::CScheduler&))
    {
        return mScheduler.FindProcess(vyn::time::CScheduler::TDelegate(&mEngine, process)) !=
               vyn::time::CScheduler::kNoProcess;
    }

    qortest::CSeamCalls mSeamCalls; // first: sees every call of the test
    CRecordingGraphics mGraphics;
    CLogCapture mLog;
    vyn::time::CScheduler mScheduler;
    res::CResManager mResManager;
    std::unique_ptr<CConfigDoc> mConfig;
    CEngine mEngine;
};

} // namespace qor::enginetest
