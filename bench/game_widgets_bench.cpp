// The game's widgets: the GUI work of one frame of a screen of them (twenty
// touch buttons, each redrawn as every render tick redraws them, a slider
// chooser under a dragging finger, a slider bar under another, three
// glowing labels with their upper-case overlays), sprites queued on the
// GUI layer and nothing drawn, against Dear ImGui (Debian libimgui-dev)
// building the same controls into its draw lists: twenty buttons, a strip
// of five option slots moved by the drag with the centred one marked, a
// slider and three labels with an offset glow copy under each.
//
// Both sides lay their texts out from a font of their own (ours: a small
// bitmap font written with the engine's writer; theirs: its built-in one)
// and both keep their rendered glyphs between frames. Before timing, each
// side's centred option and bar value after the same drag are checked to
// agree.
//
// Medians of five repetitions, one run, two cores, a loaded machine: 14.0 us
// against 7.4 us (1.9); before sprite batches handed their sprites back in
// drawing order 22.7 against 7.1 (3.2).

#include "BenchGuiScreen.h"
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <imgui/imgui.h>

#include "gal/RenderAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/root/gfxAPI.h"
#include "gui/GameWidgets.h"
#include "gui/SliderBar.h"
#include "gui/SliderChooser.h"
#include "gui/TextLabelFX.h"
#include "gui/TouchButton.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CCanvasPool.h"
#include "gui/base/CContext.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/ControlFactory.h"
#include "gui/base/FontWriter.h"
#include "gui/game/GameDataManager.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec = GVec2<float>;

constexpr int kButtons = 20, kLabels = 3, kOptions = 5;
constexpr float kScreenW = bench::CGuiBenchScreen::kScreenW, kScreenH = bench::CGuiBenchScreen::kScreenH;
constexpr float kSlot = 160.0f, kChooserW = 480.0f, kChooserH = 100.0f;
constexpr float kBarW = 400.0f;

// Where the finger is on frame `frame`: along the chooser, to and fro over
// two slots, and along the bar; touches come in whole units.
int ChooserFinger(int frame) { return static_cast<int>(240.0f + 150.0f * std::sin(0.05f * static_cast<float>(frame))); }
int BarFinger(int frame) { return static_cast<int>(200.0f + 180.0f * std::sin(0.03f * static_cast<float>(frame))); }

class CScreen : public bench::CGuiBenchScreen {
public:
    const char* Init()
    {
        if (const char* failure = InitScreen("GameWidgets", 3)) return failure;
        BenchRequire(gui::RegisterGameWidgets(mFactory, &mServices), "the game's widget types");
        for (int i = 0; i < kButtons; ++i) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "{ .x %d .y %d .width 170 .height 40 .text \"Button %d\" .align center .valign middle "
                          ".linerect true .backgroundrect true .action Go }",
                          20 + (i % 5) * 185, 300 + (i / 5) * 60, i);
            if (!Add("touchbutton", text)) return "a button could not be read";
        }
        std::string options;
        for (int o = 0; o < kOptions; ++o) options += " \"Option " + std::to_string(o) + "\"";
        char chooser[512];
        std::snprintf(chooser, sizeof chooser,
                      "{ .x 240 .y 120 .width %g .height %g .optionwidth %g .options [%s ] .alpha_factor 0.2 }",
                      kChooserW, kChooserH, kSlot, options.c_str());
        mChooser = dynamic_cast<gui::CSliderChooser*>(Add("sliderchooser", chooser));
        char bar[256];
        std::snprintf(bar, sizeof bar, "{ .x 280 .y 240 .width %g .height 40 }", kBarW);
        mBar = dynamic_cast<gui::CSliderBar*>(Add("sliderbar", bar));
        for (int i = 0; i < kLabels; ++i) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "{ .x %d .y 20 .width 300 .height 60 .text \"Score %d\" .font 1 .glow_high true }",
                          20 + i * 310, i * 1000);
            if (!Add("labelfx", text)) return "a label could not be read";
        }
        if (!mChooser || !mBar) return "the chooser or the bar could not be read";
        // The fingers go down once; every frame moves them.
        (void)mChooser->OnMousePress(ChooserFinger(0), 50);
        (void)mBar->OnMousePress(BarFinger(0), 20);
        return nullptr;
    }
    void RemoveFiles() const { RemoveScreenFiles(); }

    // One frame as a layout runs it: the fingers move, every widget takes
    // its render step in its own section (the buttons redraw on every one,
    // the others when they changed), then the screen's canvas its pass.
    void Frame()
    {
        ++mFrame;
        (void)mChooser->OnMouseMove(ChooserFinger(mFrame), 50);
        (void)mBar->OnMouseMove(BarFinger(mFrame), 20);
        for (const auto& widget : mWidgets) widget->OnRender(mFrame * 33);
        mRoot->OnRender();
    }
    int CentredOption() const { return mChooser->GetCurrentOption(); }
    // The value the bar was set to (it glides there on screen).
    float BarValue() const { return mBar->GetPropertyTReal(gui::CSliderBar::ePropValue); }
    float ChooserValue() const { return mChooser->GetVisiblePropertyTReal(gui::CSliderChooser::ePropSelectedOption); }
    int GetFrame() const { return mFrame; }

private:
    // A widget of `type` in a section of its own, as a layout makes it.
    gui::CControl* Add(const char* type, const char* description)
    {
        auto doc = std::make_unique<res::CUnmanagedRes>();
        const std::string text = std::string("{ .type ") + type + " " + (description + 1);
        vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        if (!res::CTextParser::Load(&in, *doc)) return nullptr;
        gui::CCanvas* section = mRoot->EnterSection(Vec(0, 0), Vec(0, 0), Vec(kScreenW, kScreenH));
        std::unique_ptr<gui::CControl> widget(
            gui::CControl::Create(res::CResLock(doc.get()), section, &mContext, &mData, nullptr, &mFactory));
        (void)mRoot->LeaveSection();
        if (!widget) return nullptr;
        mDocs.push_back(std::move(doc));
        mWidgets.push_back(std::move(widget));
        return mWidgets.back().get();
    }

    gui::CGameDataManager mData;
    gui::TGameWidgetServices mServices; // no sound, no settings: nothing is asked of them here
    gui::CControlFactory mFactory;
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mDocs;
    std::vector<std::unique_ptr<gui::CControl>> mWidgets;
    gui::CSliderChooser* mChooser = nullptr;
    gui::CSliderBar* mBar = nullptr;
    int mFrame = 0;
};

// The peer: the same screen built by Dear ImGui each frame.
class CImGuiScreen {
public:
    CImGuiScreen()
    {
        mContext = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kScreenW, kScreenH);
        io.DeltaTime = 1.0f / 30.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h); // built once, kept as our glyphs are
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{1}));
        // The press that starts both drags.
        mAnchor = 0.5f + (static_cast<float>(ChooserFinger(0)) - kSlot / 2) / kSlot;
    }
    ~CImGuiScreen() { ImGui::DestroyContext(mContext); }

    // One frame; the number of vertices built.
    int Frame()
    {
        ++mFrame;
        // The same drag rule as the chooser's, so both show the same strip.
        const float a = static_cast<float>(ChooserFinger(mFrame));
        mChooser = mAnchor - (a - kSlot / 2) / kSlot;
        mChooser = mChooser < 0.25f ? 0.25f : (mChooser > kOptions - 0.25f ? kOptions - 0.25f : mChooser);
        const float track = kBarW - 32.0f - 4.0f;
        float n = (static_cast<float>(BarFinger(mFrame)) - 2.0f - 16.0f) / track;
        mBar = n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);

        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kScreenW, kScreenH));
        ImGui::Begin("screen", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        for (int i = 0; i < kLabels; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Score %d", i * 1000);
            const ImVec2 at(20.0f + float(i) * 310.0f, 20.0f);
            ImGui::SetCursorPos(ImVec2(at.x + 2, at.y + 2));
            ImGui::TextColored(ImVec4(1, 0.5f, 0, 0.6f), "%s", text); // the glow
            ImGui::SetCursorPos(at);
            ImGui::TextColored(ImVec4(1, 1, 1, 1), "%s", text);
            ImGui::SetCursorPos(at);
            ImGui::TextColored(ImVec4(1, 1, 1, 1), "SCORE %d", i * 1000); // the overlay
        }
        // The chooser: a background, the slots around the centre with their
        // fades, the centred one marked.
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 origin(240.0f, 120.0f);
        list->AddRectFilled(origin, ImVec2(origin.x + kChooserW, origin.y + kChooserH), IM_COL32(0, 0, 0, 255));
        mCentred = static_cast<int>(std::floor(mChooser));
        const float first = kChooserW / 2 - kSlot * (mChooser - std::floor(mChooser)) - kSlot * 2;
        for (int s = 0; s < 5; ++s) {
            const int option = mCentred - 2 + s;
            const float x = first + kSlot * float(s);
            if (x >= kChooserW) break;
            const float fade = 1.0f - std::fabs(kChooserW / 2 - (x + kSlot / 2)) / kChooserW;
            if (option < 0 || option >= kOptions) {
                list->AddRectFilled(ImVec2(origin.x + x, origin.y), ImVec2(origin.x + x + kSlot, origin.y + kChooserH),
                                    IM_COL32(0, 0, 0, int(255 * fade)));
                continue;
            }
            char text[32];
            std::snprintf(text, sizeof text, "Option %d", option);
            ImGui::SetCursorPos(ImVec2(origin.x + x + 4, origin.y + 2));
            ImGui::TextColored(ImVec4(0.93f, 0.8f, 0.36f, option == mCentred ? fade : fade - 0.2f), "%s", text);
        }
        ImGui::SetCursorPos(ImVec2(280, 240));
        ImGui::PushItemWidth(kBarW);
        ImGui::SliderFloat("##bar", &mBar, 0.0f, 1.0f, "");
        ImGui::PopItemWidth();
        for (int i = 0; i < kButtons; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Button %d", i);
            ImGui::SetCursorPos(ImVec2(20.0f + float(i % 5) * 185.0f, 300.0f + float(i / 5) * 60.0f));
            (void)ImGui::Button(text, ImVec2(170, 40));
        }
        ImGui::End();
        ImGui::Render();
        return ImGui::GetDrawData()->TotalVtxCount;
    }
    int CentredOption() const { return mCentred; }
    float BarValue() const { return mBar; }
    float ChooserValue() const { return mChooser; }

private:
    ImGuiContext* mContext = nullptr;
    float mAnchor = 0.0f;
    float mChooser = 0.5f;
    float mBar = 0.0f;
    int mCentred = 0;
    int mFrame = 0;
};

CScreen* gScreen = nullptr;
CScreen* gStarted = nullptr;
const char* gFailure = nullptr;
CImGuiScreen* gPeer = nullptr;

CScreen* Get(benchmark::State& state)
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto* s = new CScreen();
        gStarted = s;
        gFailure = s->Init();
        if (!gFailure) {
            gPeer = new CImGuiScreen();
            // The same frames on both sides: the same option centred, the
            // same drag and bar values.
            for (int frame = 0; frame < 40; ++frame) {
                s->Frame();
                BenchRequire(gPeer->Frame() > 0, "the peer built its draw lists");
                BenchRequire(s->CentredOption() == gPeer->CentredOption(), "both centre the same option");
                BenchRequire(std::fabs(s->ChooserValue() - gPeer->ChooserValue()) < 1e-4f, "both follow the drag");
                BenchRequire(std::fabs(s->BarValue() - gPeer->BarValue()) < 1e-4f, "both bars follow the finger");
            }
            gScreen = s;
        }
    }
    if (!gScreen) state.SkipWithError(gFailure ? gFailure : "the screen did not start");
    return gScreen;
}

void BM_GameWidgetsFrame_Widgets(benchmark::State& state)
{
    CScreen* s = Get(state);
    if (!s) return;
    for (auto _ : state) s->Frame();
}

void BM_GameWidgetsFrame_ImGui(benchmark::State& state)
{
    if (!Get(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(gPeer->Frame());
}

} // namespace

BENCHMARK(BM_GameWidgetsFrame_Widgets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameWidgetsFrame_ImGui)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!qor::vyn::Init(nullptr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gStarted) gStarted->RemoveFiles();
    return 0;
}
