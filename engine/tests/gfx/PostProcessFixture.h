#pragma once
// A graphics root on a headless context for the post-process tests: the
// filter shaders and the bloom graph built from their sources under data/
// into a temporary folder that serves as the working folder (so the
// filters find them by their engine names), the built-in filter types
// registered, and helpers to make textures, draw into a pooled target and
// read its pixels back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GfxRootFixture.h"
#include "dtl/any.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/TextureBase.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gfx/root/CAPI.h"
#include "gfx/api/TRenderData.h"
#include "gfx/postprocess/CFilterFactory.h"
#include "gfx/postprocess/IFilter.h"
#include "sal/gles/gl.h"
#include "vyn/io/FileSystem.h"

namespace pptest {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using TTextureRef = qor::dtl::CRefPtrConst<qor::gal::CTextureBase>;
using Pixel = std::array<int, 4>;

// A source file of the repository, read whole.
inline std::string SourceText(const std::string& relative)
{
    std::ifstream in(std::string(QOR_SOURCE_DIR "/") + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fills a texture with RGBA bytes, bottom row first.
struct CBytesLoader {
    std::vector<std::uint8_t> mBytes;
    unsigned mWidth = 0, mHeight = 0;
    qor::gal::EFilterType mFilter = qor::gal::Nearest;
    bool Load(qor::gal::CResource* resource, const qor::dtl::any&)
    {
        const qor::dtl::TBaseStrideIterator level(qor::dtl::TypeId<std::uint32_t>(), mBytes.data(),
                                                  mBytes.data() + mBytes.size(), 4, 4);
        return static_cast<qor::gal::CTextureBase*>(resource)->Init2D(
            mWidth, mHeight, 1, HStr("R8G8B8A8"), mFilter, mFilter, qor::gal::Clamp, qor::gal::Clamp, &level);
    }
};

class CPostProcessTest : public qortest::CGfxRootTest {
protected:
    void SetUp() override
    {
        qortest::CGfxRootTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mApi = qor::gfx::CAPI::Create(mRender, &mResManager, qor::vyn::io::CFileSystem::GetInstance());
        ASSERT_TRUE(mApi);
        mRM = mRender->GetRenderManager();
        mTarget = mRender->GetRenderTarget();
        ASSERT_TRUE(mRM && mTarget);
        mData.Params.Passes.Postprocess = mRM->AddPass(HStr("Postprocess"));
        for (const char* name : {"add2", "blur", "brightpass", "copy"}) {
            const std::string rel = std::string("shaders/common/postprocess/") + name + ".shd";
            Stage(rel, "data/pak/" + rel + ".txt");
        }
        Stage("postprocess/common/bloom.ppf", "data/pak/postprocess/common/bloom.ppf.txt");
        EXPECT_TRUE(qor::vyn::io::CFileSystem::GetInstance()->Init(qor::vyn::io::CPath(mFolder.c_str())));
        ASSERT_TRUE(qor::gfx::CFilterFactory::RegisterStandard());
    }
    void TearDown() override
    {
        if (mApi) {
            qor::gfx::CFilterFactory::Release();
            mTextures.clear();
            mApi.reset();
            EXPECT_TRUE(qor::vyn::io::CFileSystem::GetInstance()->Init(qor::vyn::io::CPath()));
        }
        qortest::CGfxRootTest::TearDown();
    }

    // A source document of data/ built into the working folder under `rel`.
    void Stage(const std::string& rel, const std::string& source)
    {
        std::filesystem::create_directories(std::filesystem::path(mFolder + rel).parent_path());
        const std::string text = SourceText(source);
        ASSERT_FALSE(text.empty()) << source;
        WriteDoc(rel, text);
    }

    // A texture of RGBA bytes (bottom row first).
    TTextureRef Texture(unsigned width, unsigned height, std::vector<std::uint8_t> bytes,
                        qor::gal::EFilterType filter = qor::gal::Nearest)
    {
        CBytesLoader& loader = mLoaders.emplace_back();
        loader.mBytes = std::move(bytes);
        loader.mWidth = width;
        loader.mHeight = height;
        loader.mFilter = filter;
        TTextureRef texture(mRM->CreateTexture(
            HStr("PostProcessInput"), qor::gal::TResourceLoader(&loader, &CBytesLoader::Load), qor::dtl::any(), true));
        EXPECT_TRUE(texture);
        mTextures.push_back(texture);
        return texture;
    }
    // A texture of one colour with an optional different texel.
    TTextureRef Solid(unsigned width, unsigned height, Pixel colour)
    {
        std::vector<std::uint8_t> bytes;
        for (unsigned i = 0; i < width * height; ++i)
            for (int c : colour) bytes.push_back(static_cast<std::uint8_t>(c));
        return Texture(width, height, bytes);
    }

    // Runs `draw` with a pooled target of the size as the colour target,
    // then reads the whole target back (bottom row first).
    template <class F> std::vector<Pixel> DrawInto(unsigned width, unsigned height, F&& draw)
    {
        std::vector<Pixel> pixels;
        const qor::gal::CTextureBase* out = mRM->GetTarget(width, height, HStr("R8G8B8A8"), qor::gal::Nearest,
                                                           qor::gal::Nearest, qor::gal::Clamp, qor::gal::Clamp);
        EXPECT_NE(nullptr, out);
        if (!out || !mTarget->PushViewport()) return pixels;
        mTarget->SetColorTarget(out);
        mTarget->SetDepthTarget(nullptr);
        EXPECT_TRUE(mTarget->Validate());
        mTarget->SetViewport(0, 0, width, height, 0.0f, 1.0f);
        // Colour and depth: what is drawn then passes a depth test.
        mTarget->Clear(qor::gal::TColor{0, 0, 0, 0}, 1.0f, 0, 3);
        draw();
        EXPECT_TRUE(mTarget->Validate());
        std::vector<std::uint8_t> bytes(width * height * 4);
        qor::sal::gles::GL().ReadPixels(0, 0, static_cast<int>(width), static_cast<int>(height), GL_RGBA,
                                        GL_UNSIGNED_BYTE, bytes.data());
        EXPECT_TRUE(mTarget->PopViewport());
        mRM->ReleaseTarget(out);
        for (unsigned i = 0; i < width * height; ++i)
            pixels.push_back({bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]});
        return pixels;
    }

    qor::dtl::CRefPtr<qor::gfx::CAPI> mApi;
    qor::gal::CRenderManager* mRM = nullptr;
    qor::gal::CRenderTargetBase* mTarget = nullptr;
    qor::gfx::TRenderData mData;
    std::deque<CBytesLoader> mLoaders;
    std::vector<TTextureRef> mTextures;
};

// Destroys a filter at the end of a scope.
struct CFilterHolder {
    qor::gfx::IFilter* mFilter = nullptr;
    explicit CFilterHolder(qor::gfx::IFilter* filter) : mFilter(filter) {}
    ~CFilterHolder() { qor::gfx::DestroyFilter(mFilter); }
    CFilterHolder(const CFilterHolder&) = delete;
    CFilterHolder& operator=(const CFilterHolder&) = delete;
    qor::gfx::IFilter* operator->() const { return mFilter; }
    qor::gfx::IFilter* get() const { return mFilter; }
    explicit operator bool() const { return mFilter != nullptr; }
};

} // namespace pptest
