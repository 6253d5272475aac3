#pragma once
// Set-up shared by the render-target, viewport and state-cache tests: the
// string manager, a property registry and the statistics manager running for
// the whole test program (the graphics back end keeps statistic ids in
// statics), plus small stand-ins for the objects these classes only point at.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLRecorder.h"
#include "GLTestContext.h"
#include "gal/RenderAPI.h"
#include "gal/base/TextureBase.h"
#include "sal/display/DisplayBase.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/stats.h"
#include "vyn/strings/CHStrMgr.h"

namespace g2test {

using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Starts what the back end needs once; never ended, so ids kept in statics
// stay valid from test to test.
inline void StartRuntimeOnce()
{
    static const bool sStarted = [] {
        EXPECT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        if (!qor::CPropDef::mHolder) EXPECT_TRUE(qor::CPropHolder::StartGlobal());
        if (!qor::vyn::sStatManager) qor::vyn::Stats_Init();
        return true;
    }();
    (void)sStarted;
}

// A texture that is only a size: enough for the viewport stack, which reads
// nothing else of a target. Made with MakeSizedTexture (counted, freed by its
// last reference).
class CSizedTexture : public qor::gal::CTextureBase {
public:
    CSizedTexture(unsigned int width, unsigned int height)
        : qor::gal::CTextureBase(Name("SizedTexture"), nullptr, qor::gal::CRenderAPI::NextDetachedSerial())
    {
        mWidth = width;
        mHeight = height;
    }
    bool Init2D(unsigned int, unsigned int, unsigned int, const Name&, qor::gal::EFilterType, qor::gal::EFilterType,
                qor::gal::EWrapType, qor::gal::EWrapType, const qor::dtl::TBaseStrideIterator*) override
    {
        return false;
    }
    bool InitCUBE(unsigned int, unsigned int, const Name&, qor::gal::EFilterType, qor::gal::EFilterType,
                  const qor::dtl::TBaseStrideIterator*) override
    {
        return false;
    }
    bool Init(const qor::res::CResLock&) override { return false; }
    using qor::gal::CTextureBase::Init;
};

inline qor::dtl::CRefPtr<CSizedTexture> MakeSizedTexture(unsigned int width, unsigned int height)
{
    return qor::dtl::CRefPtr<CSizedTexture>(qor::vyn::mem::New<CSizedTexture>(width, height));
}

// A display that is only a size: Validate answers for it (or fails when
// told), SetDefaultFBO counts and binds `mFramebuffer`.
class CFakeDisplay : public qor::sal::CDisplayBase {
public:
    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }
    void SetDefaultFBO() override
    {
        ++mDefaultFBOCalls;
        qor::sal::gles::GL().BindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    }
    bool Validate(int& width, int& height) override
    {
        width = mValid ? mWidth : -1;
        height = mValid ? mHeight : -1;
        return mValid;
    }

    int mWidth = 480;
    int mHeight = 320;
    bool mValid = true;
    int mDefaultFBOCalls = 0;
    GLuint mFramebuffer = 0;

protected:
    bool _SetVideoMode(int) override { return true; }
};

// Tests without a device: the runtime started and every GL call recorded,
// none sent.
class RecordedGLTest : public ::testing::Test {
protected:
    void SetUp() override { StartRuntimeOnce(); }
    qortest::CGLRecorder mRec{false};
};

// Tests on a headless context.
class DeviceTest : public qortest::CGLTest {
protected:
    void SetUp() override
    {
        StartRuntimeOnce();
        qortest::CGLTest::SetUp();
    }
};

} // namespace g2test
