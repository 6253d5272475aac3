// Moves through the transform hierarchy skip the subtrees an earlier move
// left marked and queued, and walk a root's flat listing of its subtree once
// the tree has kept its shape for a while. Random forests with frames in a
// spatial index are changed by moves, reads, index refreshes, links,
// unlinks, new frames and registrations, in runs where the shape changes
// often and in calm ones where moves mostly walk the listing; after every
// move its whole subtree must be dirty with every spatial node queued, as a
// walk of every node would leave it, and every read must give the transform
// composed afresh from the local ones.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "vyn/mem/memory.h"

using namespace qor;
using namespace qor::gfx;

namespace {

TAffinef Fresh(const CHierarchyNode* n)
{
    const TAffinef local{QuatToMatrix(n->GetLocalRot()), n->GetLocalPos()};
    return n->GetParent() ? Compose(Fresh(n->GetParent()), local) : local;
}

// Every node of n's subtree dirty and every spatial node in it queued.
::testing::AssertionResult MovedWhole(CHierarchyNode* n)
{
    for (CHierarchyNode *c = n, *end = n->End(); c != end; c = CHierarchyNode::Next(c)) {
        if (!c->IsDirty())
            return ::testing::AssertionFailure() << "a node below the move is clean";
        if (c->GetFrame() && c->GetFrame()->GetSpatialNode() && !c->GetFrame()->GetSpatialNode()->IsQueued())
            return ::testing::AssertionFailure() << "a spatial node below the move is not queued";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(HierarchyMoves, SkippedSubtreesStayMarkedAndQueuedThroughEveryChange)
{
    for (const auto& [seed, calm] : {std::pair{3u, false}, std::pair{41u, false}, std::pair{977u, false},
                                     std::pair{5u, true}, std::pair{8u, true}}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto u = [&]() { return std::uniform_real_distribution<float>(-1, 1)(rng); };
        const auto rot = [&]() {
            const float x = u(), y = u(), z = u(), w = u() + 2;
            const float l = std::sqrt(x * x + y * y + z * z + w * w);
            return TQuatf{x / l, y / l, z / l, w / l};
        };
        // Frames outlive the index, which outlives the nodes.
        std::vector<std::unique_ptr<CScnFrame>> frames;
        for (int i = 0; i < 80; ++i)
            frames.push_back(std::make_unique<CScnFrame>());
        CSpatialMgr mgr;
        ASSERT_TRUE(mgr.IsReady());
        const auto frame = [&]() { return frames[rng() % frames.size()].get(); };
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(mgr.RegisterFrame(frames[i].get()));

        std::vector<CHierarchyNode*> nodes;
        for (int i = 0; i < 50; ++i) {
            // Each node its own frame (a frame may hang in two places later).
            CScnFrame* f = frames[i].get();
            if (i % 6 == 0)
                nodes.push_back(vyn::mem::New<CHierarchyRoot>(f, THStr("r")));
            else
                nodes.push_back(vyn::mem::New<CHierarchyNode>(f, THStr("n"), nullptr));
            nodes.back()->SetLocal(TVec3f{u(), u(), u()}, rot());
        }
        const auto pick = [&]() { return nodes[rng() % nodes.size()]; };
        // Deep trees first, so moves overlap.
        for (int i = 1; i < 50; ++i)
            (void)nodes[rng() % i]->Link(nodes[i]);

        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE(step);
            unsigned op = rng() % 20;
            // Calm runs change the shape and the frames seldom.
            if (calm && op >= 14 && op < 19 && rng() % 16 != 0)
                op = rng() % 8;
            if (op < 8) {
                CHierarchyNode* n = pick();
                if (op == 0)
                    n->SetGlobal(TVec3f{u(), u(), u()}, rot());
                else
                    n->SetLocal(TVec3f{u(), u(), u()}, op == 1 ? n->GetLocalRot() : rot());
                ASSERT_TRUE(MovedWhole(n));
            } else if (op < 12) {
                const CHierarchyNode* n = pick();
                const TAffinef got = n->GetGlobal(), want = Fresh(n);
                ASSERT_NEAR(got.mPos.x, want.mPos.x, 1e-3f);
                ASSERT_NEAR(got.mPos.y, want.mPos.y, 1e-3f);
                ASSERT_NEAR(got.mPos.z, want.mPos.z, 1e-3f);
                for (int k = 0; k < 9; ++k)
                    ASSERT_NEAR(got.mRot.m[k], want.mRot.m[k], 1e-3f);
            } else if (op < 14) {
                ASSERT_TRUE(mgr.Update());
            } else if (op < 16) {
                CHierarchyNode* child = pick();
                if (child->GetParent() && rng() % 2)
                    child->UnLink();
                (void)pick()->Link(child);
            } else if (op < 17) {
                pick()->UnLink();
            } else if (op < 18) {
                pick()->SetFrame(frame());
            } else if (op < 19) {
                CScnFrame* f = frame();
                if (f->GetSpatialNode())
                    mgr.UnregisterFrame(f);
                else
                    ASSERT_TRUE(mgr.RegisterFrame(f));
            } else {
                pick()->SetGlobalDirty();
            }
        }
        // Nodes with frames are unlinked, not freed, by their parents.
        for (CHierarchyNode* n : nodes)
            vyn::mem::Delete(n);
    }
}
