// The debug desktop: one frame (update, layout, drawing into the debug-draw
// object's queues) of a window holding an expanded tree of 1,000 nodes,
// each with a button, against Dear ImGui (Debian libimgui-dev) building the
// same tree with TreeNode and Button into its draw lists. Only our text's
// glyph pages are made on a headless context, once; the frames touch no GL.
//
// The tree: 20 groups of 49 leaves under the root (1,000 nodes), every
// node followed by an "on" button; everything open and on screen.
//
// The tweak frame: a tweak panel of 200 rows (160 floats with their four
// buttons, 40 booleans) and a plot of 8 curves of 100 samples each (one
// new sample per curve and frame, the ranges fitted), against ImGui's
// DragFloat, Checkbox and PlotLines over the same values.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <imgui/imgui.h>

#include "BenchRequire.h"
#include "RecordingGuiDebugObj.h"
#include "gl_root.h"
#include "gfx/gui/CGuiDebugObj.h"
#include "vyn/GuiDebug.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/GuiPlot2D.h"
#include "vyn/dbg/Monitor.h"
#include "vyn/dbg/dsk/TreeView.h"
#include "vyn/dbg/dsk/Widget.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/vyn.h"

namespace {

using qor::gfx::CGuiDebugObj;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Builds one tree and one set of tweak values in both the engine's debug desktop and Dear ImGui,
// then times a single frame of each. Both sides read the same name tables and the same RowValue
// and Sample functions, so they get equal input. Each fixture does its setup in the constructor
// and one frame in Frame; the checks and the benchmarks run one frame first, so that setup work
// left to it is neither counted nor timed. The engine fixtures only borrow the draw object, which
// must outlive them and be Reset between frames. main runs the two content checks before it starts
// the benchmarks.
constexpr int kGroups = 20, kLeaves = 49;
// 20 + 20 * 49 = 1,000. The root is left out here, and so it must stay out of the counts in
// CheckSameTree.
constexpr int kNodes = kGroups + kGroups * kLeaves;
// This leaves 24 units of height for each of the 1,000 nodes. A bigger tree needs a taller screen,
// or rows fall outside it and the peer's visible count drops below 2 * kNodes.
constexpr float kScreenW = 1024.0f, kScreenH = 24000.0f; // every row on screen

// Leaves lie in one flat list, group by group: leaf l of group g is at g * kLeaves + l, so "leaf
// 3.7" is at 3 * 49 + 7 = 154. Formatting them once keeps snprintf out of the timed frames.
struct TNames {
    std::vector<std::string> mGroups, mLeaves;
    TNames()
    {
        char text[32];
        for (int g = 0; g < kGroups; ++g) {
            std::snprintf(text, sizeof text, "group %d", g);
            mGroups.emplace_back(text);
            for (int l = 0; l < kLeaves; ++l) {
                std::snprintf(text, sizeof text, "leaf %d.%d", g, l);
                mLeaves.emplace_back(text);
            }
        }
    }
};

const TNames& Names()
{
    // Built on the first call, which CheckSameTree makes before any timing starts.
    static const TNames sNames;
    return sNames;
}

struct TClicks {
    void OnClick(void*) { ++mClicks; }
    int mClicks = 0;
};

// Ours: the desktop with one tree-view window over a debug-draw object.
class CDesktopTree {
public:
    // The draw object is registered here and unregistered by the destructor, but not owned.
    explicit CDesktopTree(qor::vyn::dbg::IGuiDebugObj* draw)
    {
        qor::vyn::dbg::AddGuiDebug(draw);
        mDesk = qor::vynGetDebugDesktop();
        BenchRequire(mDesk.IsOk(), "the desktop is made");
        mDesk.SetRectangle(qor::GVec2<float>(0, 0), qor::GVec2<float>(kScreenW, kScreenH));
        qor::vynDebugWidget::TParams params;
        params.mFlags = 15;
        params.mColor = qor::GVec4<float>(0, 0, 0, 0.25f);
        mTree = mDesk.CreateTreeView(HStr("Layers"), params, 0);
        BenchRequire(mTree.IsOk(), "the tree view is made");
        mTree.SetPos(qor::GVec2<float>(0, 0));
        // The delegate holds the address of mClicks, so this object must stay in place while the
        // buttons exist.
        const qor::vynDebugWidget::TOnClick click(&mClicks, &TClicks::OnClick);
        // Resolve and GetRoot are called on the control itself, not on the handle. The cast is
        // unchecked and relies on CreateTreeView making this type of content.
        auto* tree = static_cast<qor::vyn::dbg::dsk::CTreeViewCtrl*>(mTree.Get()->GetContent());
        std::vector<unsigned> groups;
        for (int g = 0; g < kGroups; ++g) {
            // Parent 0 puts the group directly under the root; the returned id is then the parent
            // of its leaves.
            const unsigned group = mTree.Add(Names().mGroups[g].c_str(), nullptr, 0);
            BenchRequire(mTree.AddButton(group, "on", click), "a group's button");
            for (int l = 0; l < kLeaves; ++l) {
                const unsigned leaf = mTree.Add(Names().mLeaves[g * kLeaves + l].c_str(), nullptr, group);
                BenchRequire(mTree.AddButton(leaf, "on", click), "a leaf's button");
            }
            // ToggleRoll flips the state, so it is called exactly once for each group: a second
            // call would roll the group up again and hide its 49 leaves from the count in
            // CheckSameTree.
            tree->Resolve(group)->ToggleRoll(nullptr);
        }
        tree->GetRoot()->ToggleRoll(nullptr);
        mDraw = draw;
    }
    ~CDesktopTree()
    {
        (void)mDesk.Destroy();
        qor::vyn::dbg::RemoveGuiDebug(mDraw);
    }
    // The step is a fixed 1/30 s, the same as the peer's DeltaTime, so a frame's work does not
    // depend on how fast the loop runs.
    void Frame()
    {
        mDesk.Update(1.0 / 30.0);
        mDesk.Render();
    }

private:
    qor::vynDebugDesktop mDesk;
    qor::vynDebugWidgetTreeView mTree;
    qor::vyn::dbg::IGuiDebugObj* mDraw = nullptr;
    TClicks mClicks;
};

// The engine's debug-draw object with its built-in 8 by 13 font and
// outline, as the engine makes it; its glyph pages need a render manager.
CGuiDebugObj* MakeDebugObj(qorbench::CGLRoot& root)
{
    // Google Benchmark may call a benchmark function several times to settle its iteration count.
    // All of this setup then runs again, and Init has to report success each time.
    BenchRequire(qor::vyn::Init(nullptr), "the runtime core starts");
    BenchRequire(root.Init(64, 64, "desktop"), "a headless OpenGL ES 2.0 context");
    auto* d = qor::vyn::mem::New<CGuiDebugObj>(nullptr, CGuiDebugObj::HStr());
    BenchRequire(d != nullptr, "the debug-draw object is made");
    // This is the reference that the benchmarks give back with Release.
    d->AddRef();
    // InitText takes the render manager from root, so root.Init has to come first.
    BenchRequire(d->InitText(root.mRender->GetRenderManager(), qor::gfx::CGuiTextHandler::EFont(0),
                             qor::GVec4<float>(1, 1, 1, 0), qor::gfx::CGuiTextHandler::EStroke(1)) != 0 &&
                     d->GetCharWidth() > 0,
                 "the debug-draw object's text");
    return d;
}

// The peer: the same tree, all open, each node followed by its button.
class CImGuiTree {
public:
    CImGuiTree()
    {
        // CreateContext makes the new context current only when there is none yet. Two peers alive
        // at once would therefore share the first one's IO; here each is destroyed before the next
        // is made.
        mContext = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kScreenW, kScreenH);
        io.DeltaTime = 1.0f / 30.0f;
        // Without a file name ImGui neither loads nor saves window settings, so earlier runs
        // cannot change the layout and no file access lands in a frame.
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h); // built once, as our glyphs are
        // The draw lists are never handed to a renderer, so this id is only carried along in them
        // and never looked up.
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{1}));
    }
    ~CImGuiTree() { ImGui::DestroyContext(mContext); }

    // One frame; the number of nodes and buttons shown.
    int Frame()
    {
        int shown = 0;
        ImGui::NewFrame();
        // With no condition given, position and size are applied on every frame, so the window
        // always fills the display.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kScreenW, kScreenH));
        ImGui::Begin("Layers", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (ImGui::TreeNodeEx("<root>", ImGuiTreeNodeFlags_DefaultOpen)) {
            for (int g = 0; g < kGroups; ++g) {
                // Every button has the label "on", and ImGui derives an item's id from its label
                // and the ID stack. The pushed indices keep the ids apart.
                ImGui::PushID(g);
                const bool open = ImGui::TreeNodeEx(Names().mGroups[g].c_str(), ImGuiTreeNodeFlags_DefaultOpen);
                // IsItemVisible asks about the last item submitted, so it has to come before the
                // button is added.
                shown += ImGui::IsItemVisible() ? 1 : 0;
                ImGui::SameLine();
                if (ImGui::Button("on")) ++mClicks;
                shown += ImGui::IsItemVisible() ? 1 : 0;
                if (open) {
                    for (int l = 0; l < kLeaves; ++l) {
                        ImGui::PushID(l);
                        // NoTreePushOnOpen means a leaf pushes nothing, so its result can be
                        // ignored and no TreePop follows.
                        ImGui::TreeNodeEx(Names().mLeaves[g * kLeaves + l].c_str(),
                                          ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen);
                        shown += ImGui::IsItemVisible() ? 1 : 0;
                        ImGui::SameLine();
                        if (ImGui::Button("on")) ++mClicks;
                        shown += ImGui::IsItemVisible() ? 1 : 0;
                        ImGui::PopID();
                    }
                    // Undoes the push that TreeNodeEx makes only when it returns true. It comes
                    // before PopID because the tree's push lies above g on the ID stack.
                    ImGui::TreePop();
                }
                ImGui::PopID();
            }
            ImGui::TreePop();
        }
        ImGui::End();
        ImGui::Render();
        return shown;
    }

private:
    ImGuiContext* mContext = nullptr;
    int mClicks = 0;
};

// ---- the tweak frame ----

constexpr int kTweakRows = 200, kCurves = 8, kSamples = 100;

// Rows 4, 9, ... 199: 40 of the 200 rows are booleans and 160 are floats.
bool IsBoolRow(int i) { return i % 5 == 4; }
float RowValue(int i) { return 0.25f * static_cast<float>(i); }
// A whole number from -8 to 8: curve 2 at n = 5 gives 25 % 17 - 8 = 0. The factors 3 to 10 share
// no divisor with 17, so any 17 samples in a row take every value, and the y range of 100 samples
// stays the same from frame to frame.
float Sample(int curve, int n) { return static_cast<float>((n * (curve + 3)) % 17) - 8.0f; }

struct TTweakNames {
    std::vector<std::string> mRows, mCurves;
    TTweakNames()
    {
        char text[32];
        for (int i = 0; i < kTweakRows; ++i) {
            std::snprintf(text, sizeof text, "tunable %d", i);
            mRows.emplace_back(text);
        }
        for (int c = 0; c < kCurves; ++c) {
            std::snprintf(text, sizeof text, "curve %d", c);
            mCurves.emplace_back(text);
        }
    }
};

const TTweakNames& TweakNames()
{
    static const TTweakNames sNames;
    return sNames;
}

// Ours: a tweak panel window on the desktop and a plot of 8 monitors.
class CDesktopTweak {
public:
    using Monitor = qor::vyn::dbg::GStatMonitor<float>;

    explicit CDesktopTweak(qor::vyn::dbg::IGuiDebugObj* draw) : mDraw(draw)
    {
        qor::vyn::dbg::AddGuiDebug(draw);
        mDesk = qor::vynGetDebugDesktop();
        BenchRequire(mDesk.IsOk(), "the desktop is made");
        mDesk.SetRectangle(qor::GVec2<float>(0, 0), qor::GVec2<float>(kScreenW, kScreenH));
        auto* table = qor::vyn::mem::New<qor::CPropTable>();
        BenchRequire(table != nullptr, "the table is made");
        for (int i = 0; i < kTweakRows; ++i) {
            const HStr name(TweakNames().mRows[i].c_str());
            // The argument's type picks the overload, bool or float, and so the kind of row. The
            // returned index must equal i, which keeps the table in row order.
            const unsigned added = IsBoolRow(i) ? table->Add(name, i % 2 == 0) : table->Add(name, RowValue(i));
            BenchRequire(added == static_cast<unsigned>(i), "a tunable");
        }
        qor::vynDebugWidget::TParams params;
        params.mFlags = 15;
        params.mColor = qor::GVec4<float>(0, 0, 0, 0.25f);
        // The delegate is bound to this, so the object must not move while the panel exists.
        mPanel = mDesk.CreateTweakPanel(HStr("Tunables"), params, table,
                                        qor::dtl::delegate<bool(qor::CPropTable&)>(this, &CDesktopTweak::Apply), true);
        BenchRequire(mPanel.IsOk(), "the tweak panel is made");
        mPanel.SetPos(qor::GVec2<float>(0, 0));
        mPlot.SetViewport(qor::GVec2<float>(0, 400), qor::GVec2<float>(400, 600));
        mPlot.SetWindow(qor::GVec2<float>(0, 0), qor::GVec2<float>(1, 1));
        mPlot.SetColors(qor::GVec4<float>(0, 0, 0, 1), qor::GVec4<float>(0, 0, 0, 1));
        mPlot.SetFlags(qor::vyn::dbg::ePlotFrame | qor::vyn::dbg::ePlotAverageY | qor::vyn::dbg::ePlotAverageText |
                       qor::vyn::dbg::ePlotLimitLabels | qor::vyn::dbg::ePlotFitX | qor::vyn::dbg::ePlotFitY);
        for (int c = 0; c < kCurves; ++c) {
            // Holding monitors by pointer keeps their addresses fixed while the vector grows, as
            // earlier ones are already bound to the plot. Each is filled with its 100 samples up
            // front, so the first frame already has full curves.
            mMonitors.push_back(std::make_unique<Monitor>(Monitor::Name(TweakNames().mCurves[c].c_str()), kSamples));
            for (int n = 0; n < kSamples; ++n) mMonitors[c]->mSeq.Add(Monitor::Sample(n, Sample(c, n)));
            BenchRequire(qor::vyn::dbg::BindMonitorToPlot2D(*mMonitors[c], mPlot, qor::GVec4<float>(1, 0, 0, 1)) !=
                             nullptr,
                         "a curve");
        }
        mNext = kSamples;
    }
    ~CDesktopTweak()
    {
        // Members are destroyed in reverse order, so mMonitors goes before mPlot. Clearing the
        // plot here drops its curves while the monitors they were bound to still exist.
        mPlot.Clear();
        (void)mDesk.Destroy();
        qor::vyn::dbg::RemoveGuiDebug(mDraw);
    }
    void Frame()
    {
        for (int c = 0; c < kCurves; ++c) mMonitors[c]->mSeq.Add(Monitor::Sample(mNext, Sample(c, mNext)));
        ++mNext;
        mDesk.Update(1.0 / 30.0);
        mDesk.Render();
        // The plot is not a desktop widget, so it is drawn separately into the same queues.
        mPlot.Draw(mDraw);
    }
    bool Apply(qor::CPropTable&) { return true; }

private:
    qor::vynDebugDesktop mDesk;
    qor::vynDebugWidgetTweakPanel mPanel;
    qor::vyn::dbg::CGuiPlot2D mPlot;
    std::vector<std::unique_ptr<Monitor>> mMonitors;
    int mNext = 0;
    qor::vyn::dbg::IGuiDebugObj* mDraw;
};

// The peer: the same values as DragFloat and Checkbox rows, and each curve
// as PlotLines over a ring of its samples.
class CImGuiTweak {
public:
    CImGuiTweak()
    {
        mContext = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kScreenW, kScreenH);
        io.DeltaTime = 1.0f / 30.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{1}));
        for (int i = 0; i < kTweakRows; ++i) {
            // Both lists get an entry for every row, so row i indexes either one directly, though
            // only one of the two is shown.
            mFloats.push_back(RowValue(i));
            mBools.push_back(i % 2 == 0);
        }
        mRings.resize(kCurves * kSamples);
        for (int c = 0; c < kCurves; ++c)
            for (int n = 0; n < kSamples; ++n) mRings[c * kSamples + n] = Sample(c, n);
        mNext = kSamples;
    }
    ~CImGuiTweak() { ImGui::DestroyContext(mContext); }

    // One frame; the number of rows and curves shown.
    int Frame()
    {
        // Overwrites the oldest sample: the first frame has mNext = 100 and writes slot 0. After
        // the increment mNext % kSamples is 1, the slot that is now oldest, and PlotLines below
        // starts there and ends on the new sample.
        for (int c = 0; c < kCurves; ++c) mRings[c * kSamples + mNext % kSamples] = Sample(c, mNext);
        ++mNext;
        int shown = 0;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kScreenW, kScreenH));
        ImGui::Begin("Tunables", nullptr, ImGuiWindowFlags_NoSavedSettings);
        for (int i = 0; i < kTweakRows; ++i) {
            const char* name = TweakNames().mRows[i].c_str();
            if (IsBoolRow(i)) {
                bool v = mBools[i] != 0;
                if (ImGui::Checkbox(name, &v)) mBools[i] = v;
            } else {
                (void)ImGui::DragFloat(name, &mFloats[i], 0.1f);
            }
            shown += ImGui::IsItemVisible() ? 1 : 0;
        }
        for (int c = 0; c < kCurves; ++c) {
            // FLT_MAX for both limits makes ImGui find the range from the samples on each call, to
            // match the fitted ranges of our plot.
            ImGui::PlotLines(TweakNames().mCurves[c].c_str(), &mRings[c * kSamples], kSamples, mNext % kSamples,
                             nullptr, FLT_MAX, FLT_MAX, ImVec2(400, 200));
            shown += ImGui::IsItemVisible() ? 1 : 0;
        }
        ImGui::End();
        ImGui::Render();
        return shown;
    }

private:
    ImGuiContext* mContext = nullptr;
    std::vector<float> mFloats;
    // Chars rather than bools, since vector<bool> packs its bits; Frame copies each to a real
    // bool, whose address Checkbox needs.
    std::vector<char> mBools;
    std::vector<float> mRings;
    int mNext = 0;
};

// Once, outside the timing: both sides show every node and every button.
void CheckSameTree()
{
    {
        qortest::CRecordingGuiDebugObj recording(8, 13);
        CDesktopTree ours(&recording);
        ours.Frame();
        // Drops the first frame's records; otherwise both frames would be counted, giving 2,000
        // names instead of 1,000.
        recording.Reset();
        ours.Frame();
        int names = 0, buttons = 0;
        for (const auto& t : recording.mTexts) {
            // rfind with position 0 can only match at the start, so this is a prefix test. The
            // root's own text matches neither prefix.
            names += t.mText.rfind("group ", 0) == 0 || t.mText.rfind("leaf ", 0) == 0 ? 1 : 0;
            buttons += t.mText == "on" ? 1 : 0;
        }
        BenchRequire(names == kNodes && buttons == kNodes, "our frame shows every node and button");
    }
    CImGuiTree peer;
    (void)peer.Frame();
    BenchRequire(peer.Frame() == 2 * kNodes, "the peer's frame shows every node and button");
}

// Once, outside the timing: both sides show every row and every curve.
void CheckSameTweak()
{
    // The table needs the property registry, which the runtime's start
    // makes later on.
    const bool registry = qor::CPropHolder::StartGlobal();
    BenchRequire(registry, "the property registry");
    {
        qortest::CRecordingGuiDebugObj recording(8, 13);
        CDesktopTweak ours(&recording);
        ours.Frame();
        recording.Reset();
        ours.Frame();
        int rows = 0;
        for (const auto& t : recording.mTexts) rows += t.mText.rfind("tunable ", 0) == 0 ? 1 : 0;
        // A curve's line: one segment between each two of its samples.
        BenchRequire(rows == kTweakRows, "our frame shows every row");
        // 8 * 99 = 792 segments at least; the plot's other lines are recorded too, so the count is
        // not exact.
        BenchRequire(recording.mLines.size() >= std::size_t(kCurves * (kSamples - 1)), "our plot shows every curve");
    }
    // Ends the registry only after the scope above has destroyed the desktop, and before the
    // runtime starts its own.
    qor::CPropHolder::EndGlobal();
    CImGuiTweak peer;
    (void)peer.Frame();
    BenchRequire(peer.Frame() == kTweakRows + kCurves, "the peer's frame shows every row and curve");
}

void BM_DesktopTreeFrame_Engine(benchmark::State& state)
{
    qorbench::CGLRoot root;
    CGuiDebugObj* d = MakeDebugObj(root);
    {
        // The inner scope destroys the desktop before the draw object is released and the GL root
        // ends.
        CDesktopTree ours(d);
        ours.Frame();
        d->Reset();
        for (auto _ : state) {
            ours.Frame();
            // As the engine does after each render: the queues start empty.
            d->Reset();
        }
    }
    d->Release();
    root.End();
    // One item is one node, so the rate reads as nodes per second; buttons are not counted
    // separately.
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_DesktopTreeFrame_ImGui(benchmark::State& state)
{
    CImGuiTree peer;
    (void)peer.Frame();
    for (auto _ : state) benchmark::DoNotOptimize(peer.Frame());
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_DesktopTweakFrame_Engine(benchmark::State& state)
{
    qorbench::CGLRoot root;
    // Starting the runtime here also makes the property registry, which the table in CDesktopTweak
    // needs.
    CGuiDebugObj* d = MakeDebugObj(root);
    {
        CDesktopTweak ours(d);
        ours.Frame();
        d->Reset();
        for (auto _ : state) {
            ours.Frame();
            // Runs inside the timed loop, so emptying the queues is part of the engine's measured
            // frame.
            d->Reset();
        }
    }
    d->Release();
    root.End();
    // Counts the 200 rows only, though the time also covers the 8 curves.
    state.SetItemsProcessed(state.iterations() * kTweakRows);
}

void BM_DesktopTweakFrame_ImGui(benchmark::State& state)
{
    CImGuiTweak peer;
    (void)peer.Frame();
    for (auto _ : state) benchmark::DoNotOptimize(peer.Frame());
    state.SetItemsProcessed(state.iterations() * kTweakRows);
}

BENCHMARK(BM_DesktopTreeFrame_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesktopTreeFrame_ImGui)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesktopTweakFrame_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesktopTweakFrame_ImGui)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The checks come before the arguments are read, so they run whatever benchmarks are selected.
    // They also come before MakeDebugObj first starts the runtime, which is why CheckSameTweak
    // makes the registry itself.
    CheckSameTree();
    CheckSameTweak();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
