#pragma once
// The GUI set-up that the widget benchmarks share: a headless 960 x 640
// screen, the render and graphics interfaces, a resource manager that reads
// binary documents, a small bitmap font written with the engine's writer
// into a temporary folder (8 x 10 glyphs for the printable ASCII range), the
// text provider over it, one GUI layer and the root canvas on it.

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "gal/RenderAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/root/gfxAPI.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CCanvasPool.h"
#include "gui/base/CContext.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/FontWriter.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

#include "BenchRequire.h"

namespace qor::bench {

class CGuiBenchScreen {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using Vec = GVec2<float>;
    static constexpr float kScreenW = 960.0f, kScreenH = 640.0f;

    static gui::TFontSource BenchFont()
    {
        gui::TFontSource font;
        font.mHeight = 12;
        font.mAscender = 10;
        font.mDescender = 2;
        for (int code = 32; code < 127; ++code) {
            gui::TFontGlyphSource g;
            g.mCode = static_cast<std::uint16_t>(code);
            g.mAdvance = 9;
            g.mOffsetY = 10;
            if (code != ' ') {
                g.mWidth = 8;
                g.mHeight = 10;
                for (int i = 0; i < 80; ++i)
                    g.mCoverage.push_back(static_cast<std::uint8_t>((i * 37 + code) % 3 ? 0xFF : 0));
            }
            font.mGlyphs.push_back(g);
        }
        return font;
    }

protected:
    // Null when the screen is ready, else what failed. The font is loaded
    // into slots 0 to `fontSlots` - 1.
    const char* InitScreen(const char* layerName, unsigned fontSlots)
    {
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) return "no headless OpenGL ES 2.0 context";
        }
        sal::TScreenInfo screen;
        screen.mWidthPoints = int(kScreenW);
        screen.mHeightPoints = int(kScreenH);
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        mDisplay = vyn::mem::New<sal::CDisplay>();
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        if (!mRender || !mRender->IsValid()) return "no render interface";
        BenchRequire(mRes.Init(), "resource manager");
        // Fonts and language tables are binary documents.
        if (!mRes.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                             vyn::mem::New<res::CQDFFactory>(qor::vyn::io::CFileSystem::GetInstance())))
            return "no document factory";
        if (!mApi.Create(mRender, &mRes, qor::vyn::io::CFileSystem::GetInstance())) return "no graphics API";
        if (!MakeFolder() || !WriteFont()) return "the font could not be written";
        mFonts.SetResManager(&mRes);
        for (unsigned slot = 0; slot < fontSlots; ++slot)
            if (!mFonts.AddFont(slot, resFileId(mFontFile.c_str()))) return "the font could not be loaded";
        mText.SetFontManager(&mFonts);
        mGui = mApi.GetGui();
        mLayer = mGui.CreateLayer(HStr(layerName), false);
        mContext.mRenderAPI = mRender;
        mContext.mResManager = &mRes;
        mContext.mGfxGui = &mGui;
        mContext.mAssetManager = &mAssets;
        mContext.mTextProvider = &mText;
        mContext.mCanvasPool = &mPool;
        mRoot = std::make_unique<gui::CCanvas>(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(kScreenW, kScreenH));
        return nullptr;
    }
    // The font and the folder go (after the caller's own files in it); the
    // screen's graphics objects are left to the end of the process.
    void RemoveScreenFiles() const
    {
        if (!mFontFile.empty()) (void)::unlink(mFontFile.c_str());
        if (!mFolder.empty()) (void)::rmdir(mFolder.c_str());
    }

    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mRender = nullptr;
    res::CResManager mRes;
    gfxAPI mApi;
    gfxGui mGui;
    gfxGuiLayer mLayer;
    gui::CAssetManager mAssets;
    gui::CCanvasPool mPool;
    gui::CFontManager mFonts;
    gui::CTextProvider mText;
    gui::CContext mContext;
    std::unique_ptr<gui::CCanvas> mRoot;
    std::string mFolder, mFontFile;

private:
    bool MakeFolder()
    {
        char pattern[] = "/tmp/qorguibench.XXXXXX";
        if (!::mkdtemp(pattern)) return false;
        mFolder = pattern;
        return true;
    }
    bool WriteFont()
    {
        mFontFile = mFolder + "/bench.fnt";
        res::EditRes doc;
        res::CUnmanagedRes binary;
        return gui::WriteFontDocument(BenchFont(), doc) && doc.Binarize(binary) &&
               res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(mFontFile.c_str()), binary,
                            res::eCompressionNone, false);
    }
};

} // namespace qor::bench
