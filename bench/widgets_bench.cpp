// GUI text widgets: a screen of 50 text labels redrawn after a language
// change against the same 50 texts rendered directly into textures with the
// text generator. The difference is the widgets' overhead per frame. The
// language change is played by giving every label its text in the other
// language, so each one renders again and is drawn through the canvas; the
// lookup of the translation itself is not part of it.
//
// The font is written with the engine's font writer into a temporary
// folder: 8 x 10 glyphs for the printable ASCII range.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gal/RenderAPI.h"
#include "gfx/api/gfxAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CTextGen.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/FontWriter.h"
#include "gui/canvas/CCanvas.h"
#include "gui/canvas/CCanvasPool.h"
#include "gui/widgets/CTextLabel.h"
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

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TextId = vyn::HashString<vyn::CHStrMgrCS>;
using Vec = GVec2<float>;

constexpr int kLabels = 50;
constexpr float kScreenW = 960.0f, kScreenH = 640.0f;

gui::TFontSource BenchFont()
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

class CScreen {
public:
    // Null when the screen is ready, else what failed.
    const char* Init()
    {
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16))
                return "no headless OpenGL ES 2.0 context";
        }
        sal::TScreenInfo screen;
        screen.mWidthPoints = int(kScreenW);
        screen.mHeightPoints = int(kScreenH);
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        mDisplay = vyn::mem::New<sal::CDisplay>();
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        if (!mRender || !mRender->IsValid())
            return "no render interface";
        mRes.Init();
        // Fonts are binary documents.
        if (!mRes.AddFactory(dtl::TypeId<res::CQDFFactory>(), vyn::mem::New<res::CQDFFactory>()))
            return "no document factory";
        if (!mApi.Create(mRender, &mRes))
            return "no graphics API";
        if (!WriteFont())
            return "the font could not be written";
        mFonts.SetResManager(&mRes);
        if (!mFonts.AddFont(0, resFileId(mFontFile.c_str())))
            return "the font could not be loaded";
        mText.SetFontManager(&mFonts);
        mGui = mApi.GetGui();
        mLayer = mGui.CreateLayer(HStr("Widgets"), false);
        mContext.mRenderAPI = mRender;
        mContext.mResManager = &mRes;
        mContext.mGfxGui = &mGui;
        mContext.mAssetManager = &mAssets;
        mContext.mTextProvider = &mText;
        mContext.mCanvasPool = &mPool;
        mRoot = std::make_unique<gui::CCanvas>(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(kScreenW, kScreenH));
        for (int i = 0; i < kLabels; ++i) {
            auto label = std::make_unique<gui::CTextLabel>();
            label->Init(res::CResLock(), &mContext, nullptr);
            label->SetPosition(Vec(float(20 + (i % 5) * 180), float(20 + (i / 5) * 60)), true);
            label->SetSize(Vec(160.0f, 48.0f), true);
            mLabels.push_back(std::move(label));
            mTexts[0].push_back("Play match " + std::to_string(i));
            mTexts[1].push_back("Jouer le match " + std::to_string(i));
        }
        return nullptr;
    }
    // The temporary font goes; the screen's graphics objects are left to
    // the end of the process.
    void RemoveFont() const
    {
        if (!mFontFile.empty())
            (void)::unlink(mFontFile.c_str());
        if (!mFolder.empty())
            (void)::rmdir(mFolder.c_str());
    }

    // One frame after a language change: every label gets its other text.
    void DrawWidgets()
    {
        mLanguage ^= 1;
        for (int i = 0; i < kLabels; ++i)
            mLabels[i]->SetPropertyTextId(gui::CTextLabel::ePropText, TextId(mTexts[mLanguage][i].c_str()));
        mRoot->Clear();
        for (const auto& label : mLabels)
            label->Draw(mRoot.get(), Vec(0, 0));
        mRoot->OnRender();
    }

    // The same texts rendered straight into textures.
    void DrawDirect()
    {
        mLanguage ^= 1;
        for (int i = 0; i < kLabels; ++i) {
            const auto* utf8 = reinterpret_cast<const unsigned char*>(mTexts[mLanguage][i].c_str());
            gui::CTextGen gen = mText.CreateTextGen(utf8, GVec2<int>(160, 48), gui::eTextAlignLeft,
                                                    gui::eTextEffectStroke, nullptr);
            galTexture texture = gen.CreateTexture(&mContext, false);
            benchmark::DoNotOptimize(texture.Get());
        }
    }

    bool Rendered() const
    {
        for (const auto& label : mLabels)
            if (label->mScroller.mTexture.IsEmpty())
                return false;
        return true;
    }

private:
    bool WriteFont()
    {
        char pattern[] = "/tmp/qorwidgetsbench.XXXXXX";
        if (!::mkdtemp(pattern))
            return false;
        mFolder = pattern;
        mFontFile = mFolder + "/bench.fnt";
        res::EditRes doc;
        res::CUnmanagedRes binary;
        return gui::WriteFontDocument(BenchFont(), doc) && doc.Binarize(binary) &&
               res::SaveRes(resFileId(mFontFile.c_str()), binary, res::eCompressionNone, false);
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
    std::vector<std::unique_ptr<gui::CTextLabel>> mLabels;
    std::vector<std::string> mTexts[2];
    int mLanguage = 0;
    std::string mFolder, mFontFile;
};

CScreen* gScreen = nullptr;
CScreen* gStarted = nullptr; // whether or not it started
const char* gFailure = nullptr;

CScreen* Get(benchmark::State& state)
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto* s = new CScreen();
        gStarted = s;
        gFailure = s->Init();
        if (!gFailure) {
            s->DrawWidgets();
            if (!s->Rendered()) {
                std::fprintf(stderr, "widgets: a label rendered no texture\n");
                std::abort();
            }
            gScreen = s;
        }
        // A screen that failed to start is left alone: its GL objects may
        // be half made.
    }
    if (!gScreen)
        state.SkipWithError(gFailure ? gFailure : "the screen did not start");
    return gScreen;
}

void BM_LabelsAfterLanguageChange_Widgets(benchmark::State& state)
{
    CScreen* s = Get(state);
    if (!s)
        return;
    for (auto _ : state)
        s->DrawWidgets();
}

void BM_LabelsAfterLanguageChange_TextGen(benchmark::State& state)
{
    CScreen* s = Get(state);
    if (!s)
        return;
    for (auto _ : state)
        s->DrawDirect();
}

} // namespace

BENCHMARK(BM_LabelsAfterLanguageChange_Widgets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabelsAfterLanguageChange_TextGen)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!qor::vyn::Init(nullptr))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gStarted)
        gStarted->RemoveFont();
    return 0;
}
