#pragma once
// A graphics root on a headless context for the benchmarks that draw or
// commit: the display, the render API, a resource manager with the binary
// document factory, the graphics root, and a temporary folder for the
// documents a benchmark writes. The runtime core must be up.

#include "BenchRequire.h"
#include <unistd.h>

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "BinDoc.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/StateManagerBase.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gfx/root/gfxAPI.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/ResFormat.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"

namespace qorbench {

class CGLRoot {
public:
    // False where no headless OpenGL ES 2.0 context can be made.
    bool Init(int width, int height, const char* tag)
    {
        {
            qor::sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) return false;
        }
        qor::sal::TScreenInfo screen;
        screen.mWidthPoints = width;
        screen.mHeightPoints = height;
        screen.mRenderFactor = 1.0f;
        qor::sal::SetScreenInfo(screen);
        mDisplay = qor::vyn::mem::New<qor::sal::CDisplay>();
        mRender = qor::vyn::mem::New<qor::gal::CRenderAPI>(mDisplay);
        if (!mRender || !mRender->IsValid()) return false;
        BenchRequire(mRes.Init(), "resource manager");
        void* p = qor::vyn::mem::Alloc(sizeof(qor::res::CQDFFactory), qor::vyn::mem::kDefaultCategory);
        (void)mRes.AddFactory(qor::dtl::TypeId<qor::res::CQDFFactory>(),
                              ::new (p) qor::res::CQDFFactory(qor::vyn::io::CFileSystem::GetInstance()));
        mFolder = std::string("/tmp/qor-") + tag + "-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(mFolder);
        return mApi.Create(mRender, &mRes, qor::vyn::io::CFileSystem::GetInstance());
    }

    // Releases the root and everything under it; what the caller held must
    // be released first.
    void End()
    {
        mApi.Reset();
        while (mRes.IsInitialized() && mRes.Garbage(-1) != 0) {}
        if (mRes.IsInitialized()) mRes.Done();
        qor::vyn::mem::Delete(mRender);
        qor::vyn::mem::Delete(mDisplay);
        mRender = nullptr;
        mDisplay = nullptr;
        std::error_code ignored;
        if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
    }

    // Writes text as a binary document in the folder; its full path, empty
    // when the text does not parse.
    std::string Write(const std::string& name, const std::string& text)
    {
        qortest::CBinDoc doc;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
        if (!qor::res::CTextParser::Load(&in, doc)) return {};
        const std::string path = mFolder + name;
        (void)qor::res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), qor::resFileId(path.c_str()), doc,
                                qor::res::eCompressionNone, true);
        return path;
    }

    qor::sal::CDisplay* mDisplay = nullptr;
    qor::gal::CRenderAPI* mRender = nullptr;
    qor::res::CResManager mRes;
    qor::gfxAPI mApi;
    std::string mFolder;
};

// After a baseline drew with raw GL calls: the device handed back to the
// engine's state cache.
inline void ResyncDevice(qor::gal::CRenderAPI* render)
{
    const auto& gl = qor::sal::gles::GL();
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (qor::gal::CStateManagerBase* states = render->GetRenderTarget()->GetStateManager()) states->SetDefaults();
}

// The RGBA pixels of a width x height framebuffer, bottom row first.
inline std::vector<std::uint8_t> ReadFramebuffer(GLuint fbo, int width, int height)
{
    const auto& gl = qor::sal::gles::GL();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

inline std::vector<std::uint8_t> ReadFramebuffer(GLuint fbo, int size) { return ReadFramebuffer(fbo, size, size); }

} // namespace qorbench
