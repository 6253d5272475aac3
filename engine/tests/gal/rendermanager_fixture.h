#pragma once
// Shared set-up of the render API and render manager tests: the string
// manager, the property registry and the statistics running, a small EGL
// display (headless) and a render API on it. Skips when this machine has no
// EGL implementation that can make an OpenGL ES 2.0 context.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "NoticeRecorder.h"
#include "dtl/any.h"
#include "dtl/delegate.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/Resource.h"
#include "sal/display/Display.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/stats.h"
#include "vyn/strings/CHStrMgr.h"
#include "TextureReadback.h"

namespace qortest {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// A display that can be told to refuse OpenGL ES or to have no video mode of
// its own size.
class CTestDisplay : public qor::sal::CDisplay {
public:
    bool InitGL(int major, int minor) override
    {
        ++mInitCalls;
        return mRefuseGL ? false : qor::sal::CDisplay::InitGL(major, minor);
    }
    bool ReleaseGL() override
    {
        ++mReleaseCalls;
        return qor::sal::CDisplay::ReleaseGL();
    }
    int FindVideoMode(unsigned int width, unsigned int height, EPixelFormat format) override
    {
        return mNoModes ? -1 : qor::sal::CDisplay::FindVideoMode(width, height, format);
    }

    bool mRefuseGL = false;
    bool mNoModes = false;
    int mInitCalls = 0;
    int mReleaseCalls = 0;
};

// Counts loader runs; fills a texture with a 2 x 2 image from its argument
// (an unsigned 32-bit seed) or a geometry/shader by marking it loaded.
struct CCountingLoader {
    int mCalls = 0;
    int mListenerCalls = 0;
    bool mSucceed = true;
    std::vector<bool> mWasLoaded; // the resource's loaded flag at each call

    bool Load(qor::gal::CResource* resource, const qor::dtl::any& arg)
    {
        ++mCalls;
        mWasLoaded.push_back(resource->IsLoaded());
        if (!mSucceed) return false;
        if (resource->GetKind() == qor::gal::eResourceTexture) {
            const std::uint32_t* seed = arg.get<std::uint32_t>();
            unsigned char texels[16];
            for (std::uint32_t i = 0; i < 16; ++i) texels[i] = static_cast<unsigned char>((seed ? *seed : 0u) + 37 * i);
            const qor::dtl::TBaseStrideIterator level(qor::dtl::TypeId<std::uint32_t>(), texels, texels + 16, 4, 4);
            return static_cast<qor::gal::CTextureBase*>(resource)->Init2D(
                2, 2, 1, Name("R8G8B8A8"), qor::gal::EFilterType(0), qor::gal::EFilterType(0), qor::gal::EWrapType(0),
                qor::gal::EWrapType(0), &level);
        }
        return resource->Init();
    }
    void Listen(const qor::gal::CResource*) { ++mListenerCalls; }

    qor::gal::TResourceLoader Delegate() { return qor::gal::TResourceLoader(this, &CCountingLoader::Load); }
    qor::gal::TResourceListener Listener() { return qor::gal::TResourceListener(this, &CCountingLoader::Listen); }
};

class CRenderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        if (!qor::CPropDef::mHolder) {
            ASSERT_TRUE(qor::CPropHolder::StartGlobal());
            mOwnRegistry = true;
        }
        if (!qor::vyn::sStatManager) {
            ASSERT_TRUE(qor::vyn::Stats_Init());
            mOwnStats = true;
        }
        {
            // Probe first, so that a machine without EGL skips instead of failing.
            qor::sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        }
        qor::sal::TScreenInfo screen;
        screen.mWidthPoints = 64;
        screen.mHeightPoints = 32;
        screen.mRenderFactor = 1.0f;
        qor::sal::SetScreenInfo(screen);
        mDisplay = qor::vyn::mem::New<CTestDisplay>();
        ASSERT_NE(nullptr, mDisplay);
        if (mMakeApi) {
            mApi = qor::vyn::mem::New<qor::gal::CRenderAPI>(mDisplay);
            ASSERT_NE(nullptr, mApi);
            ASSERT_TRUE(mApi->IsValid());
            mManager = mApi->GetRenderManager();
        }
    }
    void TearDown() override
    {
        qor::vyn::mem::Delete(mApi);
        mApi = nullptr;
        qor::vyn::mem::Delete(mDisplay);
        mDisplay = nullptr;
        if (mOwnStats) qor::vyn::Stats_End();
        if (mOwnRegistry) qor::CPropHolder::EndGlobal();
    }

    // RGBA bytes of a 2D texture, read through a framebuffer of its own.
    static std::vector<std::uint8_t> ReadTexture(const qor::gal::CTextureBase* texture, int width, int height)
    {
        return qortest::ReadTextureRGBA(texture, width, height);
    }

    bool mMakeApi = true;
    bool mOwnRegistry = false;
    bool mOwnStats = false;
    CTestDisplay* mDisplay = nullptr;
    qor::gal::CRenderAPI* mApi = nullptr;
    qor::gal::CRenderManager* mManager = nullptr;
};

} // namespace qortest
