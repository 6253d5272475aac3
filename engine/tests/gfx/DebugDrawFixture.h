#pragma once
// The debug-draw object of a real graphics root on a headless context: a
// frame either drawn into a colour target of the main display's size and
// read back, or handed to a render target that records every commit: its pass (told by the matrices in force), the
// primitive kind and vertex format of the geometry, the glyph page bound,
// the primitive range and the vertices that range covers. Skips where no
// headless context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "GfxRootFixture.h"
#include "TextureReadback.h"
#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/OpenGL_ES/RenderTarget.h"
#include "gal/RenderManager.h"
#include "gal/ShaderInstance.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/TextureBase.h"
#include "gal/base/ViewportStackBase.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CWorld.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/root/gfxAPI.h"
#include "sal/display/IDisplay.h"
#include "sal/gles/gl.h"
#include "vyn/ptable/CPropDef.h"

namespace qortest {

struct TCommit {
    std::uint32_t mPass = 0;         // 2 screen, 3 world, 4 facing text
    std::uint32_t mPerPrimitive = 0; // 1 points, 2 lines, 3 triangles
    bool mTextured = false;
    const qor::gal::CTextureBase* mTexture = nullptr;
    qor::GVec2<unsigned int> mRange{0, 0};
    std::vector<qor::GVec3<float>> mPositions; // as the range draws them
    std::vector<qor::GVec4<unsigned char>> mColors;
    bool mHasObject = false;
    qor::GMat3x4<float> mObject{};
};

class CRecordingTarget : public qor::gal::GLES::CRenderTarget {
public:
    using CRenderTarget::Commit;
    using CRenderTarget::CRenderTarget;
    void Commit(const qor::gal::CShaderInstance& instance, const qor::GVec2<unsigned int>& range,
                const qor::GMat3x4<float>* object) override
    {
        // Recorded only: the programs draw through the render API's own
        // target (whose GL state cache they were built with).
        mCommits.push_back(Describe(instance, range, object));
    }

    TCommit Describe(const qor::gal::CShaderInstance& instance, const qor::GVec2<unsigned int>& range,
                     const qor::GMat3x4<float>* object) const
    {
        TCommit c;
        c.mRange = range;
        c.mHasObject = object != nullptr;
        if (object) c.mObject = *object;
        const bool identity = mWorld2Cam == qor::GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
        c.mPass = object ? 4u : (identity && mCam2View.m[5] < 0.0f ? 2u : 3u);
        const qor::ptable& params = instance.GetParams();
        using TGeoRef = qor::dtl::CRefPtrConst<qor::gal::CGeometry>;
        using TTexRef = qor::dtl::CRefPtrConst<qor::gal::CTextureBase>;
        const qor::gal::CGeometry* geometry = params.size() > 0 && qor::IsPropTypeOf<TGeoRef>(params.mRaw.type(0))
                                                  ? static_cast<const TGeoRef*>(params.mRaw.value(0))->get()
                                                  : nullptr;
        const int slot = instance.Find(qor::CPropDef(qor::vyn::HashString<qor::vyn::CHStrMgrNS>(qor::gfx::gid_Texture),
                                                     qor::PropTypeOf<TTexRef>()));
        if (slot >= 0) c.mTexture = static_cast<const TTexRef*>(params.mRaw.value(std::uint32_t(slot)))->get();
        if (!geometry) return c;
        c.mTextured = geometry->mVertexFormat == 0x62;
        c.mPerPrimitive = geometry->mPrimitiveType == qor::gal::Geometry::TriangleList ? 3u
                          : geometry->mPrimitiveType == qor::gal::Geometry::LineList   ? 2u
                                                                                       : 1u;
        // The buffer's stores, read as they stand after the upload.
        const qor::gal::CGeometryBuffer* buffer = geometry->GetBuffer();
        if (!buffer) return c;
        const std::int32_t pos = buffer->GetStreamOffset(qor::gal::Geometry::Position);
        const std::int32_t col = buffer->GetStreamOffset(qor::gal::Geometry::Color0);
        const std::uint32_t stride = buffer->GetStride();
        for (unsigned int i = range.x * c.mPerPrimitive; i < range.y * c.mPerPrimitive; ++i) {
            if (i >= buffer->GetIndexCount()) break;
            const std::uint32_t v = buffer->GetIndexData()[i];
            if (pos < 0 || col < 0 || v >= buffer->GetVertexCount()) break;
            const unsigned char* at = buffer->GetVertexData() + std::size_t(v) * stride;
            qor::GVec3<float> p;
            qor::GVec4<unsigned char> k;
            std::memcpy(&p, at + pos, sizeof p);
            std::memcpy(&k, at + col, sizeof k);
            c.mPositions.push_back(p);
            c.mColors.push_back(k);
        }
        return c;
    }

    std::vector<TCommit> mCommits;
};

class CDebugDrawTest : public CGfxRootTest {
public:
    using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
    using Obj = qor::gfx::CGuiDebugObj;
    using V2 = qor::GVec2<float>;
    using V3 = qor::GVec3<float>;
    using V4 = qor::GVec4<float>;
    using TImage = std::vector<std::uint8_t>; // RGBA rows, bottom row first

protected:
    void SetUp() override
    {
        CGfxRootTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(mApi.Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance()));
        mDebug = mApi.GetGui().CreateDebugObj(HStr());
        ASSERT_TRUE(mDebug.IsOk());
        mTarget = qor::vyn::mem::New<CRecordingTarget>(mRender);
        ASSERT_NE(mTarget, nullptr);
        const qor::sal::IDisplay* display = qor::sal::IDisplay::GetMainDisplay();
        ASSERT_NE(display, nullptr);
        mWidth = display->GetWidth();
        mHeight = display->GetHeight();
        mTarget->GetViewportStack()->ResetStack(std::uint32_t(mWidth), std::uint32_t(mHeight));
        mWorld = qor::vyn::mem::New<qor::gfx::CWorld>();
        mWorld->AddRef();
        mCamera = mWorld->CreateCamera(HStr("cam"), qor::res::CResLock(), nullptr, false);
        ASSERT_NE(mCamera.get(), nullptr);
        // At (0, 0, 10) looking down -z: the world x-y plane fills the view.
        mCamera->SetView(V3(0, 0, 10), V3(0, 0, 0), V3(0, 1, 0));
        mCamera->SetProjectionFOV(1.0f, float(mWidth) / float(mHeight), 1.0f, 100.0f, true);
    }
    void TearDown() override
    {
        // (The handle's Reset empties the frame, not the handle.)
        mDebug = qor::gfxGuiDebugObj();
        mCamera.reset();
        if (mWorld) mWorld->Release();
        qor::vyn::mem::Delete(mTarget);
        mApi.Reset();
        CGfxRootTest::TearDown();
    }

    Obj& D() { return *mDebug.Get(); }
    qor::gal::CRenderManager* Manager() const { return mRender->GetRenderManager(); }

    // One render handed to the recording target: the commits it made.
    std::vector<TCommit> Frame(bool* rendered = nullptr)
    {
        mTarget->mCommits.clear();
        EXPECT_TRUE(mTarget->PushViewport());
        const bool ok = D().Render(mTarget);
        if (rendered) *rendered = ok;
        EXPECT_TRUE(mTarget->PopViewport());
        return mTarget->mCommits;
    }
    // One render drawn into a cleared colour target; the read-back pixels.
    TImage Pixels()
    {
        qor::gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        qor::gal::CTextureBase* color = Manager()->GetTarget(
            std::uint32_t(mWidth), std::uint32_t(mHeight), HStr("R8G8B8A8"), qor::gal::EFilterType(0),
            qor::gal::EFilterType(0), qor::gal::EWrapType(0), qor::gal::EWrapType(0));
        EXPECT_TRUE(target && color);
        if (!target || !color) return {};
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        target->Clear(qor::gal::TColor(0, 0, 0, 1), 1.0f, 0, 3);
        EXPECT_TRUE(D().Render(target));
        TImage pixels = ReadTextureRGBA(color, mWidth, mHeight);
        target->SetColorTarget(nullptr);
        EXPECT_TRUE(target->PopViewport());
        Manager()->ReleaseTarget(color);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), qor::sal::gles::GL().GetError());
        return pixels;
    }
    // The pixel at screen (x, y), y counted downwards from the top row.
    std::array<std::uint8_t, 4> At(const TImage& image, int x, int y) const
    {
        const std::size_t i = 4 * (std::size_t(mHeight - 1 - y) * std::size_t(mWidth) + std::size_t(x));
        if (i + 3 >= image.size()) return {0, 0, 0, 0};
        return {image[i], image[i + 1], image[i + 2], image[i + 3]};
    }

    qor::gfxAPI mApi;
    qor::gfxGuiDebugObj mDebug;
    CRecordingTarget* mTarget = nullptr;
    qor::gfx::CWorld* mWorld = nullptr;
    qor::dtl::CRefPtr<qor::gfx::CScnCam> mCamera;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace qortest
