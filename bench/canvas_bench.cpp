// GUI canvas: one frame of a 50-control screen redrawn through the canvas
// (each control clears its section and fills it with a rectangle; the root
// renders) against a hand-written screen of the same rectangles at absolute
// positions built into one sprite batch. Only the building of the sprites
// is timed, not the drawing.
//
// Before timing, both sides build one frame and must agree on every quad.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gal/RenderAPI.h"
#include "gfx/api/gfxAPI.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/gui/gfxGuiSprite.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/canvas/CCanvas.h"
#include "gui/canvas/CCanvasPool.h"
#include "res/CResManager.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec = GVec2<float>;

constexpr int kControls = 50;
constexpr float kScreenW = 960.0f, kScreenH = 640.0f;

struct TRect {
    float x, y, w, h;
};

std::vector<TRect> Screen()
{
    std::vector<TRect> rects;
    for (int i = 0; i < kControls; ++i)
        rects.push_back({float(20 + (i % 5) * 180), float(20 + (i / 5) * 60), 160.0f, 48.0f});
    return rects;
}

class CScreen {
public:
    bool Init()
    {
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16))
                return false;
        }
        sal::TScreenInfo screen;
        screen.mWidthPoints = int(kScreenW);
        screen.mHeightPoints = int(kScreenH);
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        mDisplay = vyn::mem::New<sal::CDisplay>();
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        if (!mRender || !mRender->IsValid())
            return false;
        mRes.Init();
        if (!mApi.Create(mRender, &mRes))
            return false;
        mGui = mApi.GetGui();
        mLayer = mGui.CreateLayer(HStr("Canvas"), false);
        mPlainLayer = mGui.CreateLayer(HStr("Plain"), false);
        mContext.mRenderAPI = mRender;
        mContext.mGfxGui = &mGui;
        mContext.mAssetManager = &mAssets;
        mContext.mCanvasPool = &mPool;
        mRoot = std::make_unique<gui::CCanvas>(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(kScreenW, kScreenH));
        mPixel = gfxGuiSpriteDesc(mAssets.GetPixelTexture(&mContext));
        mPlain = mGui.CreateSpriteBatchObj(HStr("Plain"));
        (void)mPlainLayer.AddObj(mPlain);
        mRects = Screen();
        return mPixel.mTexture.Get() && mPlain.IsOk();
    }

    void DrawCanvas()
    {
        for (const TRect& r : mRects) {
            gui::CCanvas* section = mRoot->EnterSubSection(Vec(r.x, r.y), Vec(0, 0), Vec(r.w, r.h));
            section->Clear();
            section->DrawRect(0, 0, r.w, r.h, gal::TColor(1, 0, 0, 1));
            (void)mRoot->LeaveSection();
        }
        mRoot->OnRender();
    }

    void DrawPlain()
    {
        mPlain.Clear();
        mPlain.SetMode(1, true);
        for (const TRect& r : mRects) {
            const gfxGuiSprite sprite = mPlain.CreateSprite();
            if (sprite.Init(Vec(r.x, r.y), mPixel, GVec4<float>(r.x, r.y, r.x + r.w + 1, r.y + r.h + 1),
                            GVec4<float>(1, 0, 0, 1), Vec(r.w, r.h)))
                mPlain.Add(sprite, false);
        }
        mPlain.SetMode(0, false);
    }

    // Every quad's corners, in drawing order.
    static void Quads(const gfx::CGuiSpriteBatchObj* batch, std::vector<float>& out)
    {
        for (std::uint32_t i = 0; i < batch->GetSpriteCount(); ++i) {
            const gfx::CGuiSprite* s = batch->GetSprite(i);
            const auto* v = batch->GetVertices().data() + s->GetFirstVertex();
            for (int k = 0; k < 4; ++k) {
                out.push_back(v[k].mPosition.x);
                out.push_back(v[k].mPosition.y);
            }
        }
    }
    bool Agree()
    {
        DrawCanvas();
        DrawPlain();
        std::vector<float> canvas, plain;
        for (std::uint32_t i = 0; i < mLayer.GetNumObject(); ++i)
            Quads(static_cast<const gfx::CGuiSpriteBatchObj*>(mLayer.GetObjectByIdx(i).Get()), canvas);
        Quads(mPlain.Get(), plain);
        return canvas.size() == std::size_t(kControls) * 8 && canvas == plain;
    }

private:
    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mRender = nullptr;
    res::CResManager mRes;
    gfxAPI mApi;
    gfxGui mGui;
    gfxGuiLayer mLayer, mPlainLayer;
    gui::CAssetManager mAssets;
    gui::CCanvasPool mPool;
    gui::CContext mContext;
    std::unique_ptr<gui::CCanvas> mRoot;
    gfxGuiSpriteDesc mPixel;
    gfxGuiSpriteBatchObj mPlain;
    std::vector<TRect> mRects;
};

CScreen* gScreen = nullptr;

CScreen* Get(benchmark::State& state)
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto* s = new CScreen();
        if (s->Init()) {
            if (!s->Agree()) {
                std::fprintf(stderr, "canvas: the canvas and the hand-written screen differ\n");
                std::abort();
            }
            gScreen = s;
        }
        // A screen that failed to start is left alone: its GL objects may
        // be half made.
    }
    if (!gScreen)
        state.SkipWithError("no headless OpenGL ES 2.0 context");
    return gScreen;
}

void BM_CanvasRedraw_Engine(benchmark::State& state)
{
    CScreen* s = Get(state);
    if (!s)
        return;
    for (auto _ : state)
        s->DrawCanvas();
}

void BM_CanvasRedraw_OneBatch(benchmark::State& state)
{
    CScreen* s = Get(state);
    if (!s)
        return;
    for (auto _ : state)
        s->DrawPlain();
}

} // namespace

BENCHMARK(BM_CanvasRedraw_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CanvasRedraw_OneBatch)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!qor::vyn::Init(nullptr))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
