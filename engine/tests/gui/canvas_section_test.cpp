// Canvas sections without a graphics device: geometry of sections and
// sub-sections (offsets, clipping, nesting), reuse by order across render
// passes, which canvas an operation lands on, and how batches are grouped,
// kept, restacked and removed on a bare GUI layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gfx/root/CAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/CContext.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CCanvasPool.h"
#include "vyn/mem/memory.h"

namespace qor::guitest {
namespace {

using gui::CCanvas;
using Vec = GVec2<float>;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

struct TGeometry {
    Vec origin, clipMin, clipMax;
    bool operator==(const TGeometry&) const = default;
};

TGeometry Of(const CCanvas* c) { return {c->GetOrigin(), c->GetClipMin(), c->GetClipMax()}; }

std::ostream& operator<<(std::ostream& os, const TGeometry& g)
{
    return os << "(" << g.origin.x << "," << g.origin.y << ") [" << g.clipMin.x << "," << g.clipMin.y << " - "
              << g.clipMax.x << "," << g.clipMax.y << "]";
}

std::vector<CCanvas*> Children(const CCanvas& c)
{
    std::vector<CCanvas*> out;
    for (const auto& component : c.GetComponents())
        if (component.mIsCanvas) out.push_back(component.mCanvas);
    return out;
}

TEST(CanvasSections, SubSectionsArePlacedByOffsetAndCutToTheirParent)
{
    struct TCase {
        const char* what;
        TGeometry parent;
        Vec offset, clipMin, clipMax;
        TGeometry expected;
    };
    const TCase cases[] = {
        {"inside the parent: only the right and bottom are cut",
         {{0, 0}, {0, 0}, {50, 50}},
         {10, 10},
         {0, 0},
         {100, 100},
         {{10, 10}, {0, 0}, {40, 40}}},
        {"fully inside: unchanged",
         {{100, 50}, {0, 0}, {200, 100}},
         {12, 23},
         {0, 0},
         {30, 40},
         {{112, 73}, {0, 0}, {30, 40}}},
        {"left of and above the parent's clip: the minimum moves in",
         {{100, 100}, {10, 20}, {90, 80}},
         {-5, 5},
         {0, 0},
         {30, 30},
         {{95, 105}, {15, 15}, {30, 30}}},
        {"a requested clip inside the section",
         {{0, 0}, {0, 0}, {100, 100}},
         {10, 10},
         {5, 6},
         {20, 30},
         {{10, 10}, {5, 6}, {20, 30}}},
        {"beyond the parent: empty (minimum beyond maximum)",
         {{0, 0}, {0, 0}, {50, 50}},
         {80, 10},
         {0, 0},
         {20, 20},
         {{80, 10}, {0, 0}, {-30, 20}}},
        {"fractional offsets stay fractional",
         {{0.5f, 0}, {0, 0}, {100, 100}},
         {10.25f, 0},
         {0, 0},
         {10, 10},
         {{10.75f, 0}, {0, 0}, {10, 10}}},
    };
    for (const TCase& c : cases) {
        CCanvas root(nullptr, gfxGuiLayer(), c.parent.origin, c.parent.clipMin, c.parent.clipMax);
        const CCanvas* section = root.EnterSubSection(c.offset, c.clipMin, c.clipMax);
        ASSERT_NE(section, nullptr) << c.what;
        EXPECT_EQ(Of(section), c.expected) << c.what;
        EXPECT_EQ(root.GetCurrentSection(), section) << c.what;
    }
}

TEST(CanvasSections, NestedSectionsOpenInsideTheInnermostAndLeaveFromTheDeepest)
{
    CCanvas root(nullptr, gfxGuiLayer(), Vec(0, 0), Vec(0, 0), Vec(200, 200));
    EXPECT_FALSE(root.LeaveSection()) << "nothing open";
    CCanvas* outer = root.EnterSubSection(Vec(20, 30), Vec(0, 0), Vec(100, 100));
    // Called on the root, the next sub-section opens inside `outer`.
    CCanvas* inner = root.EnterSubSection(Vec(90, 10), Vec(0, 0), Vec(50, 50));
    EXPECT_EQ(Of(inner), (TGeometry{{110, 40}, {0, 0}, {10, 50}})) << "cut by the outer section's right edge";
    EXPECT_EQ(root.GetInnermost(), inner);
    EXPECT_EQ(Children(root), std::vector<CCanvas*>{outer});
    EXPECT_EQ(Children(*outer), std::vector<CCanvas*>{inner});
    CCanvas* same = root.EnterSection();
    EXPECT_EQ(Of(same), Of(inner)) << "the innermost section's own geometry";
    EXPECT_FALSE(root.LeaveSection()) << "the closed section lay deeper";
    EXPECT_EQ(root.GetInnermost(), inner);
    EXPECT_FALSE(root.LeaveSection());
    EXPECT_EQ(root.GetInnermost(), outer);
    EXPECT_TRUE(root.LeaveSection()) << "the root's own section";
    EXPECT_EQ(root.GetInnermost(), &root);

    // Text state goes to the innermost section, and only there.
    root.OnRender();
    EXPECT_EQ(root.EnterSection(), outer) << "after a render pass the first entry is the first child again";
    root.SetFont(3);
    root.SetTextAlignment(gui::eTextAlignRight);
    root.SetBlendMode(gui::eBlendOpaque);
    EXPECT_EQ(outer->GetFont(), 3u);
    EXPECT_EQ(outer->GetTextAlignment(), gui::eTextAlignRight);
    EXPECT_EQ(outer->GetBlendMode(), gui::eBlendOpaque);
    EXPECT_EQ(root.GetFont(), 0u);
    EXPECT_EQ(root.GetBlendMode(), gui::eBlendAlpha);
    EXPECT_TRUE(root.LeaveSection());

    // Resizing acts on the receiver and reaches every canvas below it.
    root.ResizeSection(Vec(7, 8), Vec(1, 1), Vec(9, 9));
    for (const CCanvas* c :
         {static_cast<const CCanvas*>(&root), static_cast<const CCanvas*>(outer), static_cast<const CCanvas*>(inner)})
        EXPECT_EQ(Of(c), (TGeometry{{7, 8}, {1, 1}, {9, 9}}));
}

TEST(CanvasSections, SectionsAreReusedByOrderAcrossRenderPasses)
{
    gui::CCanvasPool pool;
    gui::CContext context;
    context.mCanvasPool = &pool;
    CCanvas root(&context, gfxGuiLayer(), Vec(0, 0), Vec(0, 0), Vec(100, 100));
    CCanvas* a = root.EnterSection(Vec(1, 1), Vec(0, 0), Vec(10, 10));
    EXPECT_TRUE(root.LeaveSection());
    CCanvas* b = root.EnterSection(Vec(2, 2), Vec(0, 0), Vec(20, 20));
    EXPECT_TRUE(root.LeaveSection());
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.GetMadeCount(), 2u);
    a->SetFont(5);

    root.OnRender();
    EXPECT_EQ(root.GetSectionsEntered(), 0);
    EXPECT_EQ(root.EnterSection(Vec(3, 3), Vec(0, 0), Vec(30, 30)), a);
    EXPECT_TRUE(root.LeaveSection());
    EXPECT_EQ(root.EnterSection(Vec(4, 4), Vec(0, 0), Vec(40, 40)), b);
    EXPECT_TRUE(root.LeaveSection());
    EXPECT_EQ(pool.GetMadeCount(), 2u) << "none created on the second pass";
    EXPECT_EQ(Of(a), (TGeometry{{3, 3}, {0, 0}, {30, 30}})) << "a reused section takes the new geometry";
    EXPECT_EQ(a->GetFont(), 5u) << "and keeps its state";

    // A clear within the pass frees the children; later entries make new ones.
    root.Clear();
    EXPECT_EQ(pool.GetKeptCount(), 2u);
    EXPECT_EQ(root.GetChildCanvases(), 0);
    EXPECT_EQ(root.GetSectionsEntered(), 2);
    struct TStep {
        int entered, children;
    };
    for (const TStep& step : {TStep{3, 1}, TStep{4, 2}}) {
        CCanvas* made = root.EnterSection();
        EXPECT_TRUE(root.LeaveSection());
        EXPECT_EQ(made->GetFont(), 0u) << "a recycled canvas starts fresh";
        EXPECT_EQ(root.GetSectionsEntered(), step.entered);
        EXPECT_EQ(root.GetChildCanvases(), step.children);
    }
    EXPECT_EQ(pool.GetKeptCount(), 0u);
    EXPECT_EQ(pool.GetMadeCount(), 2u) << "the pool's canvases came back";
}

// A bare graphics root and GUI: batches work, nothing is drawn.
class CanvasBatches : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = vyn::mem::New<gfx::CAPI>();
        mRoot->AddRef();
        auto* gui = vyn::mem::New<gfx::CGui>();
        mGui = gfxGui(gui);
        ASSERT_TRUE(gui->Init(mRoot));
        mLayer = mGui.CreateLayer(HStr("Canvas"), false);
        ASSERT_TRUE(mLayer.IsOk());
        mContext.mGfxGui = &mGui;
        mContext.mCanvasPool = &mPool;
    }
    void TearDown() override
    {
        mLayer.Reset();
        mGui.Reset();
        if (mRoot) mRoot->Release();
    }

    // The layer's objects as component indices of `batches`, in layer order.
    std::string Order(const std::vector<gfxGuiSpriteBatchObj>& batches) const
    {
        std::string order;
        for (std::uint32_t i = 0; i < mLayer.GetNumObject(); ++i)
            for (std::size_t b = 0; b < batches.size(); ++b)
                if (mLayer.GetObjectByIdx(i).Get() == batches[b].Get()) order += char('a' + b);
        return order;
    }
    static std::vector<gfxGuiSpriteBatchObj> Batches(const CCanvas& c)
    {
        std::vector<gfxGuiSpriteBatchObj> out;
        for (const auto& component : c.GetComponents())
            if (!component.mIsCanvas) out.push_back(component.mBatch);
        return out;
    }

    gfx::CAPI* mRoot = nullptr;
    gfxGui mGui;
    gfxGuiLayer mLayer;
    gui::CCanvasPool mPool;
    gui::CContext mContext;
};

TEST_F(CanvasBatches, OneBatchPerRunBetweenChildCanvases)
{
    CCanvas root(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(100, 100));
    gfxGuiSpriteBatchObj* first = root.GetSpriteBatchForDraw();
    ASSERT_TRUE(first->IsOk());
    EXPECT_TRUE(root.IsDirty());
    EXPECT_EQ(root.GetSpriteBatchForDraw()->Get(), first->Get()) << "consecutive draws share the batch";
    EXPECT_EQ(root.CheckForDraw(), 2);
    root.OnRender();
    EXPECT_FALSE(root.IsDirty());
    EXPECT_EQ(root.CheckForDraw(), 1);
    EXPECT_EQ(mLayer.GetNumObject(), 1u);

    // Clearing a canvas that holds one batch keeps it, empty, on the layer;
    // drawing again reuses it without marking the canvas dirty.
    const gfxGuiSpriteBatchObj kept = *first;
    root.Clear();
    EXPECT_EQ(mLayer.GetNumObject(), 1u);
    EXPECT_EQ(root.GetSpriteBatchForDraw()->Get(), kept.Get());
    EXPECT_FALSE(root.IsDirty());

    // A child canvas between two runs splits them into two batches.
    CCanvas* child = root.EnterSection();
    EXPECT_TRUE(root.LeaveSection());
    (void)root.GetSpriteBatchForDraw();
    (void)child->GetSpriteBatchForDraw(); // the child draws last

    const std::vector<gfxGuiSpriteBatchObj> batches = Batches(root);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].Get(), kept.Get());
    EXPECT_TRUE(root.IsDirty()) << "a batch was created after a child was appended";
    const gfxGuiSpriteBatchObj childBatch = Batches(*child)[0];
    EXPECT_EQ(Order({batches[0], childBatch, batches[1]}), "acb") << "created in this order";
    EXPECT_EQ(root.CheckForDraw(), 2);
    root.OnRender();
    EXPECT_EQ(Order({batches[0], childBatch, batches[1]}), "abc") << "restacked in drawing order";
    EXPECT_EQ(root.CheckForDraw(), 1);

    // A second object on the layer keeps its place until the next restack.
    const gfxGuiSpriteBatchObj other = mGui.CreateSpriteBatchObj(HStr("Other"));
    ASSERT_TRUE(mLayer.AddObj(other));
    root.OnRender();
    EXPECT_EQ(Order({batches[0], childBatch, batches[1], other}), "abcd") << "nothing dirty: no restack";
    root.SendToBack();
    EXPECT_EQ(Order({batches[0], childBatch, batches[1], other}), "cbad");

    // Clearing two batches removes both and frees the child.
    root.Clear();
    EXPECT_EQ(mLayer.GetNumObject(), 1u);
    EXPECT_EQ(mLayer.GetObjectByIdx(0).Get(), other.Get());
    EXPECT_TRUE(root.GetComponents().empty());
    EXPECT_EQ(mPool.GetKeptCount(), 1u);
}

// A render pass rewinds every level of the tree, and restacks the whole
// tree when a canvas anywhere in it is dirty, however deep.
TEST_F(CanvasBatches, ARenderPassRewindsEveryLevelAndRestacksForADeepDirtyCanvas)
{
    CCanvas root(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(100, 100));
    CCanvas* child = root.EnterSection();
    CCanvas* grandchild = root.EnterSection();
    (void)grandchild->GetSpriteBatchForDraw();
    EXPECT_FALSE(root.LeaveSection());
    EXPECT_TRUE(root.LeaveSection());
    (void)child->GetSpriteBatchForDraw(); // the child's batch after its section
    (void)root.GetSpriteBatchForDraw();
    root.OnRender();
    const gfxGuiSpriteBatchObj g = Batches(*grandchild)[0], c = Batches(*child)[0], r = Batches(root)[0];
    ASSERT_EQ(Order({g, c, r}), "abc");
    for (const CCanvas* level : {&root, child, grandchild}) {
        EXPECT_EQ(level->GetSectionsEntered(), 0);
        EXPECT_FALSE(level->IsDirty());
    }

    // The same sections entered again; only the grandchild gets a new batch.
    EXPECT_EQ(root.EnterSection(), child);
    EXPECT_EQ(root.EnterSection(), grandchild);
    (void)root.LeaveSection();
    (void)root.LeaveSection();
    const gfxGuiSpriteBatchObj other = mGui.CreateSpriteBatchObj(HStr("Other"));
    ASSERT_TRUE(mLayer.AddObj(other));
    ASSERT_TRUE(grandchild->EnterSection() != nullptr); // so that the next batch is a new one
    (void)grandchild->LeaveSection();
    (void)grandchild->GetSpriteBatchForDraw();
    const std::vector<gfxGuiSpriteBatchObj> deep = Batches(*grandchild);
    ASSERT_EQ(deep.size(), 2u);
    EXPECT_FALSE(root.IsDirty());
    EXPECT_TRUE(grandchild->IsDirty());
    EXPECT_EQ(Order({g, c, r, other, deep[1]}), "abcde");
    root.OnRender();
    EXPECT_EQ(Order({g, c, r, other, deep[1]}), "daebc") << "the whole tree restacked after the other object";
    for (const CCanvas* level : {&root, child, grandchild}) {
        EXPECT_EQ(level->GetSectionsEntered(), 0);
        EXPECT_FALSE(level->IsDirty());
    }
}

// A render pass that finds nothing entered or made dirty since the last one
// leaves the tree alone. Over random histories of sections entered and left,
// draws, clears, foreign objects and passes on two trees sharing the layer,
// every pass leaves the layer and the tree as the plain walk does: the
// tree's batches moved to the end in drawing order when any canvas below
// was dirty (otherwise the order kept), every canvas rewound and clean.
TEST_F(CanvasBatches, ARenderPassLeavesTheTreeAsAFullWalkDoesOverRandomHistories)
{
    std::mt19937 random(7);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    CCanvas first(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(100, 100));
    CCanvas second(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(50, 50));
    CCanvas* roots[2] = {&first, &second};
    const auto tree = [](CCanvas* root) {
        std::vector<CCanvas*> all{root};
        for (std::size_t i = 0; i < all.size(); ++i)
            for (CCanvas* child : Children(*all[i])) all.push_back(child);
        return all;
    };
    const auto batchesInDrawingOrder = [](const CCanvas& root) {
        std::vector<const void*> out;
        const auto walk = [&out](const CCanvas& c, const auto& self) -> void {
            for (const auto& component : c.GetComponents()) {
                if (component.mIsCanvas)
                    self(*component.mCanvas, self);
                else
                    out.push_back(component.mBatch.Get());
            }
        };
        walk(root, walk);
        return out;
    };
    const auto layerOrder = [this] {
        std::vector<const void*> out;
        for (std::uint32_t i = 0; i < mLayer.GetNumObject(); ++i) out.push_back(mLayer.GetObjectByIdx(i).Get());
        return out;
    };
    std::vector<gfxGuiSpriteBatchObj> foreign;
    int needed = 0, notNeeded = 0;
    for (int step = 0; step < 3000; ++step) {
        CCanvas* root = roots[pick(2)];
        const std::vector<CCanvas*> canvases = tree(root);
        CCanvas* some = canvases[pick(canvases.size())];
        switch (pick(8)) {
        case 0:
            if (tree(root).size() < 12) (void)root->EnterSection();
            break;
        case 1: (void)root->LeaveSection(); break;
        case 2:
        case 3: (void)some->GetSpriteBatchForDraw(); break;
        case 4:
            if (pick(4) == 0) some->Clear();
            break;
        case 5:
            if (foreign.size() < 4) {
                foreign.push_back(mGui.CreateSpriteBatchObj(HStr("Other")));
                ASSERT_TRUE(mLayer.AddObj(foreign.back()));
            }
            break;
        default: {
            // The expected outcome of the plain walk, worked out from the
            // tree as it stands.
            const std::vector<CCanvas*> all = tree(root);
            bool dirty = false;
            for (const CCanvas* c : all) dirty = dirty || c->IsDirty();
            std::vector<const void*> expected = layerOrder();
            if (dirty) {
                const std::vector<const void*> mine = batchesInDrawingOrder(*root);
                std::erase_if(expected,
                              [&mine](const void* o) { return std::find(mine.begin(), mine.end(), o) != mine.end(); });
                expected.insert(expected.end(), mine.begin(), mine.end());
            }
            bool entered = false;
            for (const CCanvas* c : all) entered = entered || c->GetSectionsEntered() != 0;
            (dirty || entered ? needed : notNeeded) += 1;
            // A pass with a section open is made with it closed, as a
            // frame leaves its sections.
            while (root->GetCurrentSection()) (void)root->LeaveSection();
            root->OnRender();
            ASSERT_EQ(layerOrder(), expected) << "step " << step;
            for (const CCanvas* c : tree(root)) {
                ASSERT_EQ(c->GetSectionsEntered(), 0) << "step " << step;
                ASSERT_FALSE(c->IsDirty()) << "step " << step;
            }
        }
        }
    }
    EXPECT_GT(needed, 100);
    EXPECT_GT(notNeeded, 100);
}

TEST_F(CanvasBatches, DestroyingACanvasTakesItsBatchesOffTheLayer)
{
    {
        CCanvas root(&mContext, mLayer, Vec(0, 0), Vec(0, 0), Vec(100, 100));
        (void)root.GetSpriteBatchForDraw();
        (void)root.EnterSection()->GetSpriteBatchForDraw();
        EXPECT_EQ(mLayer.GetNumObject(), 2u);
        // Destroyed with the section still open.
    }
    EXPECT_EQ(mLayer.GetNumObject(), 0u);
    EXPECT_EQ(mPool.GetKeptCount(), 1u);

    // Without a graphics GUI or a layer nothing is made and nothing breaks.
    CCanvas bare(nullptr, gfxGuiLayer(), Vec(0, 0), Vec(0, 0), Vec(10, 10));
    EXPECT_FALSE(bare.GetSpriteBatchForDraw()->IsOk());
    bare.DrawRect(0, 0, 5, 5, gal::TColor(1, 0, 0, 1));
    bare.DrawText(0, 0, "x", nullptr);
    bare.OnRender();
}

} // namespace
} // namespace qor::guitest
