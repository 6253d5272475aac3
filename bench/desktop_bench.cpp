// The debug desktop: one frame (update, layout, drawing into the debug-draw
// object's queues) of a window holding an expanded tree of 1,000 nodes,
// each with a button, against Dear ImGui (Debian libimgui-dev) building the
// same tree with TreeNode and Button into its draw lists. Only our text's
// glyph pages are made on a headless context, once; the frames touch no GL.
//
// The tree: 20 groups of 49 leaves under the root (1,000 nodes), every
// node followed by an "on" button; everything open and on screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui/imgui.h>

#include "BenchRequire.h"
#include "RecordingGuiDebugObj.h"
#include "gl_root.h"
#include "gfx/gui/CGuiDebugObj.h"
#include "vyn/GuiDebug.h"
#include "vyn/dbg/DebugDesktop.h"
#include "vyn/dbg/dsk/TreeView.h"
#include "vyn/dbg/dsk/Widget.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

namespace {

using qor::gfx::CGuiDebugObj;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

constexpr int kGroups = 20, kLeaves = 49;
constexpr int kNodes = kGroups + kGroups * kLeaves;
constexpr float kScreenW = 1024.0f, kScreenH = 24000.0f; // every row on screen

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
        const qor::vynDebugWidget::TOnClick click(&mClicks, &TClicks::OnClick);
        auto* tree = static_cast<qor::vyn::dbg::dsk::CTreeViewCtrl*>(mTree.Get()->GetContent());
        std::vector<unsigned> groups;
        for (int g = 0; g < kGroups; ++g) {
            const unsigned group = mTree.Add(Names().mGroups[g].c_str(), nullptr, 0);
            BenchRequire(mTree.AddButton(group, "on", click), "a group's button");
            for (int l = 0; l < kLeaves; ++l) {
                const unsigned leaf = mTree.Add(Names().mLeaves[g * kLeaves + l].c_str(), nullptr, group);
                BenchRequire(mTree.AddButton(leaf, "on", click), "a leaf's button");
            }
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
    BenchRequire(qor::vyn::Init(nullptr), "the runtime core starts");
    BenchRequire(root.Init(64, 64, "desktop"), "a headless OpenGL ES 2.0 context");
    auto* d = qor::vyn::mem::New<CGuiDebugObj>(nullptr, CGuiDebugObj::HStr());
    BenchRequire(d != nullptr, "the debug-draw object is made");
    d->AddRef();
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
        mContext = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kScreenW, kScreenH);
        io.DeltaTime = 1.0f / 30.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h); // built once, as our glyphs are
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{1}));
    }
    ~CImGuiTree() { ImGui::DestroyContext(mContext); }

    // One frame; the number of nodes and buttons shown.
    int Frame()
    {
        int shown = 0;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kScreenW, kScreenH));
        ImGui::Begin("Layers", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (ImGui::TreeNodeEx("<root>", ImGuiTreeNodeFlags_DefaultOpen)) {
            for (int g = 0; g < kGroups; ++g) {
                ImGui::PushID(g);
                const bool open = ImGui::TreeNodeEx(Names().mGroups[g].c_str(), ImGuiTreeNodeFlags_DefaultOpen);
                shown += ImGui::IsItemVisible() ? 1 : 0;
                ImGui::SameLine();
                if (ImGui::Button("on")) ++mClicks;
                shown += ImGui::IsItemVisible() ? 1 : 0;
                if (open) {
                    for (int l = 0; l < kLeaves; ++l) {
                        ImGui::PushID(l);
                        ImGui::TreeNodeEx(Names().mLeaves[g * kLeaves + l].c_str(),
                                          ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen);
                        shown += ImGui::IsItemVisible() ? 1 : 0;
                        ImGui::SameLine();
                        if (ImGui::Button("on")) ++mClicks;
                        shown += ImGui::IsItemVisible() ? 1 : 0;
                        ImGui::PopID();
                    }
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

// Once, outside the timing: both sides show every node and every button.
void CheckSameTree()
{
    {
        qortest::CRecordingGuiDebugObj recording(8, 13);
        CDesktopTree ours(&recording);
        ours.Frame();
        recording.Reset();
        ours.Frame();
        int names = 0, buttons = 0;
        for (const auto& t : recording.mTexts) {
            names += t.mText.rfind("group ", 0) == 0 || t.mText.rfind("leaf ", 0) == 0 ? 1 : 0;
            buttons += t.mText == "on" ? 1 : 0;
        }
        BenchRequire(names == kNodes && buttons == kNodes, "our frame shows every node and button");
    }
    CImGuiTree peer;
    (void)peer.Frame();
    BenchRequire(peer.Frame() == 2 * kNodes, "the peer's frame shows every node and button");
}

void BM_DesktopTreeFrame_Engine(benchmark::State& state)
{
    qorbench::CGLRoot root;
    CGuiDebugObj* d = MakeDebugObj(root);
    {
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
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_DesktopTreeFrame_ImGui(benchmark::State& state)
{
    CImGuiTree peer;
    (void)peer.Frame();
    for (auto _ : state) benchmark::DoNotOptimize(peer.Frame());
    state.SetItemsProcessed(state.iterations() * kNodes);
}

BENCHMARK(BM_DesktopTreeFrame_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesktopTreeFrame_ImGui)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    CheckSameTree();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
