// GUI frame of a 50-control screen: the engine's layout, whose springs are
// solved again for a new screen size every frame (Resize) and whose
// controls then redraw through the canvas before the root renders, against
// a hand-written screen that places the same rectangles for the new size
// by a hand-written rule every frame and builds them into one sprite batch.
// The screen alternates between
// two sizes so that every frame is a real resize. Only the building of the
// sprites is timed, not the drawing.
//
// Before timing, both sides build a frame at each size and must agree on
// every quad.

#include "BenchRequire.h"
#include "sal/display/CReferenceResolution.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gal/RenderAPI.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/gui/gfxGuiSprite.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CControl.h"
#include "gui/base/CLayout.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/ControlFactory.h"
#include "gui/base/GuiSystem.h"
#include "gui/base/CCanvas.h"
#include "gui/game/GameDataManager.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec = GVec2<float>;

constexpr int kControls = 50;
constexpr int kColumns = 5;
// The design screen and the one it alternates with.
constexpr int kWidths[2] = {960, 1136};
constexpr int kHeights[2] = {640, 704};
constexpr float kLeft = 20.0f, kTop = 20.0f, kW = 160.0f, kH = 48.0f, kStepX = 180.0f, kStepY = 60.0f;

struct TRect {
    float x, y, w, h;
};

// A control that fills its box with one red rectangle.
class CBox : public gui::CControl {
public:
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CBox"; }
    void RegisterProperties() override { CControl::RegisterProperties(); }
    void Redraw(gui::CCanvas* canvas) override
    {
        canvas->Clear();
        const Vec size = GetVisibleSize();
        canvas->DrawRect(0, 0, size.x, size.y, gal::TColor(1, 0, 0, 1));
    }
};

// Ten rows of five boxes. Across, each row is one chain of soft gaps from
// border to border; down, each box has a soft gap above and below it.
std::string ScreenText()
{
    std::string layout, springs;
    for (int i = 0; i < kControls; ++i) {
        const std::string name = "b" + std::to_string(i);
        const int x = int(kLeft + float(i % kColumns) * kStepX), y = int(kTop + float(i / kColumns) * kStepY);
        layout += "{ .type box .name " + name + " .x " + std::to_string(x) + " .y " + std::to_string(y) + " .width " +
                  std::to_string(int(kW)) + " .height " + std::to_string(int(kH)) + " }\n";
        const std::string left = i % kColumns == 0 ? "border" : "b" + std::to_string(i - 1);
        springs += "{ .type soft .left " + left + " .right " + name + " }\n";
        if (i % kColumns == kColumns - 1) springs += "{ .type soft .left " + name + " .right border }\n";
        springs += "{ .type soft .top border .bottom " + name + " } { .type soft .top " + name + " .bottom border }\n";
    }
    // Named configurations are loaded for the design size they are chosen
    // with (a bare root is laid out for 480 x 320).
    return "{ .configurations [ main ] .main { .layout [\n" + layout + "]\n.springs [\n" + springs + "] } }";
}

// What the springs give, worked out by hand: a change is shared over the
// soft gaps of a chain in proportion to their design lengths, each share
// truncated toward zero.
void HandLayout(int which, std::vector<TRect>& rects)
{
    const int dx = kWidths[which] - kWidths[0], dy = kHeights[which] - kHeights[0];
    const float gapX = kStepX - kW;
    const float lastX = float(kWidths[0]) - (kLeft + float(kColumns - 1) * kStepX + kW);
    const float ratioX = float(dx) / (kLeft + float(kColumns - 1) * gapX + lastX);
    const auto share = [](float length, float ratio) { return float(int(length * ratio)); };
    rects.clear();
    for (int i = 0; i < kControls; ++i) {
        const int column = i % kColumns;
        const float y = kTop + float(i / kColumns) * kStepY;
        const float below = float(kHeights[0]) - y - kH;
        const float x = kLeft + share(kLeft, ratioX) + float(column) * (kStepX + share(gapX, ratioX));
        rects.push_back({x, y + share(y, float(dy) / (y + below)), kW, kH});
    }
}

class CScreen {
public:
    ~CScreen()
    {
        if (mLayout) mLayout->Done();
        mLayout.reset();
    }
    bool Init()
    {
        {
            sal::egl::CEGLContext probe;
            if (!probe.InitHeadless(16, 16)) return false;
        }
        sal::TScreenInfo screen;
        screen.mWidthPoints = kWidths[1];
        screen.mHeightPoints = kHeights[1];
        screen.mRenderFactor = 1.0f;
        sal::SetScreenInfo(screen);
        mDisplay = vyn::mem::New<sal::CDisplay>();
        mReference.SetDisplay(mDisplay);
        mRender = vyn::mem::New<gal::CRenderAPI>(mDisplay);
        if (!mRender || !mRender->IsValid()) return false;
        BenchRequire(mRes.Init(), "resource manager");
        if (!mApi.Create(mRender, &mRes, qor::vyn::io::CFileSystem::GetInstance())) return false;
        mApi.Get()->GetGui()->SetReferenceResolution(&mReference);
        mGui = mApi.GetGui();
        if (!mSystem.Init(mApi, mRender, &mRes, &mData) ||
            !mFactory.RegisterControl(HStr("box"), []() -> gui::CControl* { return new CBox; }))
            return false;

        // The engine's side: the screen's document, laid out by a layout of
        // the GUI system on a layer of its own.
        const std::string text = ScreenText();
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        res::EditRes edit;
        if (!res::CTextParser::Load(&in, edit) || !edit.Binarize(mDoc)) return false;
        mLayer = mGui.CreateLayer(HStr("Layout"), false);
        mLayout = std::make_unique<gui::CLayout>(res::CResLock(&mDoc), mLayer, &mSystem, &mFactory);
        if (!mLayout->Load() || !mLayout->ChooseConfiguration(kWidths[0], kHeights[0], dtl::vector<HStr>()) ||
            mLayout->GetControlCount() != kControls)
            return false;

        // The hand-written side.
        mPlainLayer = mGui.CreateLayer(HStr("Plain"), false);
        mPixel = gfxGuiSpriteDesc(mSystem.GetContext()->mAssetManager->GetPixelTexture(mSystem.GetContext()));
        mPlain = mGui.CreateSpriteBatchObj(HStr("Plain"));
        (void)mPlainLayer.AddObj(mPlain);
        mRects.reserve(kControls);
        return mPixel.mTexture.Get() && mPlain.IsOk();
    }

    // One frame of the engine's side at screen `which`.
    void DrawLayout(int which)
    {
        mLayout->ResizeTo(kWidths[which], kHeights[which], kWidths[which], kHeights[which], false);
        mLayout->OnRender(0); // no animations run: the time does not matter
    }

    // One frame of the hand-written side at screen `which`: the rectangles
    // placed for the new size by the hand-written rule (the work the springs
    // do on the engine's side), then built into the batch.
    void DrawPlain(int which)
    {
        HandLayout(which, mRects);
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
    static void Quads(const gfxGuiLayer& layer, std::vector<float>& out)
    {
        for (std::uint32_t o = 0; o < layer.GetNumObject(); ++o) {
            const auto* batch = static_cast<const gfx::CGuiSpriteBatchObj*>(layer.GetObjectByIdx(o).Get());
            for (std::uint32_t i = 0; i < batch->GetSpriteCount(); ++i) {
                const gfx::CGuiSprite* s = batch->GetSprite(i);
                const auto* v = batch->GetVertices().data() + s->GetFirstVertex();
                for (int k = 0; k < 4; ++k) {
                    out.push_back(v[k].mPosition.x);
                    out.push_back(v[k].mPosition.y);
                }
            }
        }
    }
    bool Agree()
    {
        for (int which : {1, 0}) {
            DrawLayout(which);
            DrawPlain(which);
            std::vector<float> layout, plain;
            Quads(mLayer, layout);
            Quads(mPlainLayer, plain);
            if (layout.size() != std::size_t(kControls) * 8 || layout != plain) return false;
        }
        return true;
    }

private:
    sal::CDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mRender = nullptr;
    res::CResManager mRes;
    gfxAPI mApi;
    gfxGui mGui;
    gui::CGameDataManager mData;
    gui::CControlFactory mFactory;
    gui::CLayoutCreator mLayouts{&mFactory};
    sal::CReferenceResolution mReference; // of the root's display
    gui::CGuiSystem mSystem{mLayouts, mReference};
    res::CUnmanagedRes mDoc;
    gfxGuiLayer mLayer, mPlainLayer;
    std::unique_ptr<gui::CLayout> mLayout;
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
                std::fprintf(stderr, "canvas: the layout and the hand-written screen differ\n");
                std::abort();
            }
            gScreen = s;
        }
        // A screen that failed to start is left alone: its GL objects may
        // be half made.
    }
    if (!gScreen) state.SkipWithError("no headless OpenGL ES 2.0 context");
    return gScreen;
}

void BM_LayoutFrame_Engine(benchmark::State& state)
{
    CScreen* s = Get(state);
    if (!s) return;
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        s->DrawLayout(which);
    }
}

void BM_LayoutFrame_OneBatch(benchmark::State& state)
{
    CScreen* s = Get(state);
    if (!s) return;
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        s->DrawPlain(which);
    }
}

} // namespace

BENCHMARK(BM_LayoutFrame_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutFrame_OneBatch)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!qor::vyn::Init(nullptr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
