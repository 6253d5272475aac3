// Moves through the transform hierarchy skip the subtrees an earlier move
// left marked and queued, and walk a root's flat listing of its subtree once
// the tree has kept its shape for a while. Random forests with frames in a
// spatial index are changed by moves, reads, index refreshes, links,
// unlinks, new frames and registrations, in runs where the shape changes
// often and in calm ones where moves mostly walk the listing; after every
// move its whole subtree must be dirty with every spatial node queued, as a
// walk of every node would leave it, and every read must give the transform
// composed afresh from the local ones, to the bit when composed the way the
// cache composes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "phy/col/FixedDir.h"
#include "vyn/mem/memory.h"

namespace {
namespace hierarchy_move_test {

using namespace qor;
using namespace qor::gfx;

namespace {

TAffinef Fresh(const CHierarchyNode* n)
{
    const TAffinef local{QuatToMatrix(n->GetLocalRot()), n->GetLocalPos()};
    return n->GetParent() ? Compose(Fresh(n->GetParent()), local) : local;
}

// The caches worked out from nothing but the local transforms, along the
// same steps as the lazy refresh: a root's cache is its world placement, a
// plain node's is relative to its root, and a node below a plain parent
// composes onto the parent's cache.
struct TCache {
    TAffinef mGlobal;
    TQuatf mRot;
};
TAffinef PlainWorld(const CHierarchyNode* n);
TQuatf PlainWorldRot(const CHierarchyNode* n);

TCache PlainCache(const CHierarchyNode* n)
{
    const CHierarchyNode* p = n->GetParent();
    TCache c;
    if (!p || (p->GetRoot() == p && n->GetRoot() != n)) {
        c.mRot = n->GetLocalRot();
        c.mGlobal.mPos = n->GetLocalPos();
    } else {
        TAffinef above;
        if (n->GetRoot() == n) {
            above = PlainWorld(p);
            c.mRot = QuatMul(PlainWorldRot(p), n->GetLocalRot());
        } else {
            const TCache pc = PlainCache(p);
            above = pc.mGlobal;
            c.mRot = QuatMul(pc.mRot, n->GetLocalRot());
        }
        const TVec3f d = MulVec(above.mRot, n->GetLocalPos());
        c.mGlobal.mPos = TVec3f{above.mPos.x + d.x, above.mPos.y + d.y, above.mPos.z + d.z};
    }
    c.mGlobal.mRot = QuatToMatrix(c.mRot);
    return c;
}

TAffinef PlainWorld(const CHierarchyNode* n)
{
    const TCache c = PlainCache(n);
    const CHierarchyNode* r = n->GetRoot();
    return !r || r == n ? c.mGlobal : Compose(PlainWorld(r), c.mGlobal);
}

TQuatf PlainWorldRot(const CHierarchyNode* n)
{
    const TCache c = PlainCache(n);
    const CHierarchyNode* r = n->GetRoot();
    return !r || r == n ? c.mRot : QuatMul(PlainWorldRot(r), c.mRot);
}

::testing::AssertionResult SameBits(const float* a, const float* b, int count)
{
    for (int k = 0; k < count; ++k)
        if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k]))
            return ::testing::AssertionFailure() << "value " << k << ": " << a[k] << " against " << b[k];
    return ::testing::AssertionSuccess();
}

// Every node of n's subtree dirty and every spatial node in it queued.
::testing::AssertionResult MovedWhole(CHierarchyNode* n)
{
    for (CHierarchyNode *c = n, *end = n->End(); c != end; c = CHierarchyNode::Next(c)) {
        if (!c->IsDirty()) return ::testing::AssertionFailure() << "a node below the move is clean";
        if (c->GetFrame() && c->GetFrame()->GetSpatialNode() && !c->GetFrame()->GetSpatialNode()->IsQueued())
            return ::testing::AssertionFailure() << "a spatial node below the move is not queued";
    }
    return ::testing::AssertionSuccess();
}

// A random unit rotation, kept well away from a half turn.
TQuatf RandomRotation(std::mt19937& rng)
{
    const auto u = [&]() { return std::uniform_real_distribution<float>(-1, 1)(rng); };
    const float x = u(), y = u(), z = u(), w = u() + 2;
    const float l = std::sqrt(x * x + y * y + z * z + w * w);
    return TQuatf{x / l, y / l, z / l, w / l};
}

} // namespace

TEST(HierarchyMoves, SkippedSubtreesStayMarkedAndQueuedThroughEveryChange)
{
    for (const auto& [seed, calm] : {std::pair{3u, false}, std::pair{41u, false}, std::pair{977u, false},
                                     std::pair{5u, true}, std::pair{8u, true}}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto u = [&]() { return std::uniform_real_distribution<float>(-1, 1)(rng); };
        const auto rot = [&]() { return RandomRotation(rng); };
        // Frames outlive the index, which outlives the nodes.
        std::vector<std::unique_ptr<CScnFrame>> frames;
        for (int i = 0; i < 80; ++i) frames.push_back(std::make_unique<CScnFrame>());
        CSpatialMgr mgr;
        ASSERT_TRUE(mgr.IsReady());
        const auto frame = [&]() { return frames[rng() % frames.size()].get(); };
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(mgr.RegisterFrame(frames[i].get()));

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
        for (int i = 1; i < 50; ++i) (void)nodes[rng() % i]->Link(nodes[i]);

        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE(step);
            unsigned op = rng() % 20;
            // Calm runs change the shape and the frames seldom.
            if (calm && op >= 14 && op < 19 && rng() % 16 != 0) op = rng() % 8;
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
                for (int k = 0; k < 9; ++k) ASSERT_NEAR(got.mRot.m[k], want.mRot.m[k], 1e-3f);
                const TAffinef exact = PlainWorld(n);
                ASSERT_TRUE(SameBits(got.mRot.m, exact.mRot.m, 9));
                ASSERT_TRUE(SameBits(&got.mPos.x, &exact.mPos.x, 1));
                ASSERT_TRUE(SameBits(&got.mPos.y, &exact.mPos.y, 1));
                ASSERT_TRUE(SameBits(&got.mPos.z, &exact.mPos.z, 1));
                const TQuatf rotGot = n->GetGlobalRot(), rotWant = PlainWorldRot(n);
                ASSERT_TRUE(SameBits(&rotGot.x, &rotWant.x, 1));
                ASSERT_TRUE(SameBits(&rotGot.y, &rotWant.y, 1));
                ASSERT_TRUE(SameBits(&rotGot.z, &rotWant.z, 1));
                ASSERT_TRUE(SameBits(&rotGot.w, &rotWant.w, 1));
            } else if (op < 14) {
                ASSERT_TRUE(mgr.Update());
            } else if (op < 16) {
                CHierarchyNode* child = pick();
                if (child->GetParent() && rng() % 2) child->UnLink();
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
        for (CHierarchyNode* n : nodes) vyn::mem::Delete(n);
    }
}

namespace {

// A frame that is a small box around its node's world position, read from
// the node's cache when the index refreshes it. A plain frame: no link holds
// it, so the test owns it throughout.
class CPointFrame : public CScnFrame {
public:
    static constexpr float kHalf = 0.05f;
    CPointFrame() : CScnFrame(eFrameType_Frame, kFrameEnabled) {}
    void UpdateSpatial(bool) override
    {
        const TVec3f p = mAt->GetGlobal().mPos;
        auto& v = GetSpatialNode()->mVol;
        v = phy::col::FixedVol<float>::Empty();
        for (unsigned c = 0; c < 8; ++c)
            phy::col::FixedDir::AddToRanges(TVec3f{p.x + ((c & 4) ? kHalf : -kHalf), p.y + ((c & 2) ? kHalf : -kHalf),
                                                   p.z + ((c & 1) ? kHalf : -kHalf)},
                                            v.mRanges);
    }
    CHierarchyNode* mAt = nullptr;
};

} // namespace

// Moves, links and unlinks between refreshes, with nothing moved after a
// link: linking puts a subtree at its new parent's place and unlinking a
// plain node drops its root's placement, so either is a move of the subtree,
// and every box query must find what a scan of the frames' freshly composed
// positions finds.
TEST(HierarchyMoves, QueuedRefreshesFindWhatAScanFinds)
{
    for (const unsigned seed : {7u, 19u, 313u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto u = [&]() { return std::uniform_real_distribution<float>(-1, 1)(rng); };
        const auto rot = [&]() { return RandomRotation(rng); };
        constexpr int kCount = 120;
        // Frames outlive the index, which outlives the nodes.
        std::vector<std::unique_ptr<CPointFrame>> frames;
        for (int i = 0; i < kCount; ++i) frames.push_back(std::make_unique<CPointFrame>());
        CSpatialMgr mgr;
        ASSERT_TRUE(mgr.IsReady());
        std::vector<CHierarchyNode*> nodes;
        for (int i = 0; i < kCount; ++i) {
            CPointFrame* f = frames[i].get();
            if (i % 4 == 0)
                nodes.push_back(vyn::mem::New<CHierarchyRoot>(f, THStr("r")));
            else
                nodes.push_back(vyn::mem::New<CHierarchyNode>(f, THStr("n"), nullptr));
            f->mAt = nodes.back();
            nodes.back()->SetLocal(TVec3f{4 * u(), 4 * u(), 4 * u()}, rot());
            ASSERT_TRUE(mgr.RegisterFrame(f));
        }
        for (int i = 1; i < kCount; ++i)
            if (rng() % 3) (void)nodes[rng() % i]->Link(nodes[i]);
        const auto pick = [&]() { return static_cast<int>(rng() % kCount); };

        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE(round);
            for (int change = 0; change < 40; ++change) {
                const int i = pick();
                CHierarchyNode* n = nodes[i];
                const unsigned op = rng() % 16;
                if (op < 7) {
                    n->SetLocal(TVec3f{4 * u(), 4 * u(), 4 * u()}, op < 3 ? n->GetLocalRot() : rot());
                } else if (op < 10) {
                    if (n->GetParent() && rng() % 2) n->UnLink();
                    (void)nodes[pick()]->Link(n);
                } else if (op < 12) {
                    n->UnLink();
                } else if (op < 13) {
                    CPointFrame* f = frames[i].get();
                    if (f->GetSpatialNode())
                        mgr.UnregisterFrame(f);
                    else
                        ASSERT_TRUE(mgr.RegisterFrame(f));
                } else if (op < 14) {
                    // Someone reads the transform: the node is clean again.
                    (void)n->GetGlobal();
                } else {
                    // A refresh in the middle of the changes.
                    ASSERT_TRUE(mgr.Update());
                }
            }

            // A box query against a scan of the fresh positions; points
            // within a hair of a face may go either way.
            const TVec3f c{3 * u(), 3 * u(), 3 * u()},
                h{0.5f + 3 * std::fabs(u()), 0.5f + 3 * std::fabs(u()), 0.5f + 3 * std::fabs(u())};
            TFrustum box;
            const float lo[3] = {c.x - h.x, c.y - h.y, c.z - h.z}, hi[3] = {c.x + h.x, c.y + h.y, c.z + h.z};
            for (unsigned a = 0; a < 3; ++a) {
                const float ex = a == 0, ey = a == 1, ez = a == 2;
                box.mPlanes[2 * a] = {ex, ey, ez, -lo[a]};
                box.mPlanes[2 * a + 1] = {-ex, -ey, -ez, hi[a]};
            }
            const CSpatialMgr::TQueryInfo all[eFrameType_Count] = {};
            dtl::vector<const ISpatialFrame*> found;
            ASSERT_TRUE(mgr.Query(all, found, box));
            ASSERT_TRUE(mgr.GetDirtyNodes().empty());
            std::set<const ISpatialFrame*> got(found.begin(), found.end());
            ASSERT_EQ(got.size(), found.size());
            for (const auto& f : frames) {
                const TVec3f p = Fresh(f->mAt).mPos;
                const float at[3] = {p.x, p.y, p.z};
                bool in = true, near = false;
                for (unsigned a = 0; a < 3; ++a) {
                    const float r = CPointFrame::kHalf;
                    in = in && at[a] + r >= lo[a] && at[a] - r <= hi[a];
                    near = near || std::fabs(at[a] + r - lo[a]) < 1e-3f || std::fabs(at[a] - r - hi[a]) < 1e-3f;
                }
                if (!f->GetSpatialNode())
                    ASSERT_EQ(got.count(f.get()), 0u) << "an unregistered frame was found";
                else if (!near)
                    ASSERT_EQ(got.count(f.get()), in ? 1u : 0u) << "frame " << (&f - frames.data());
            }
        }
        // Nodes with frames are unlinked, not freed, by their parents.
        for (CHierarchyNode* n : nodes) vyn::mem::Delete(n);
    }
}

namespace {

// The node's world transform, its rotation and its cache relative to its
// root, each to the bit against the recomposition.
::testing::AssertionResult ReadsExact(const CHierarchyNode* n)
{
    const TAffinef got = n->GetGlobal(), want = PlainWorld(n);
    if (auto r = SameBits(got.mRot.m, want.mRot.m, 9); !r) return r << " (world matrix)";
    if (auto r = SameBits(&got.mPos.x, &want.mPos.x, 3); !r) return r << " (world position)";
    const TQuatf rot = n->GetGlobalRot(), rotWant = PlainWorldRot(n);
    if (auto r = SameBits(&rot.x, &rotWant.x, 4); !r) return r << " (world rotation)";
    const TAffinef rel = n->GetRootRelative();
    const bool plain = n->GetRoot() && n->GetRoot() != n;
    const TAffinef relWant = plain ? PlainCache(n).mGlobal : IdentityAffine();
    if (auto r = SameBits(rel.mRot.m, relWant.mRot.m, 9); !r) return r << " (matrix relative to the root)";
    if (auto r = SameBits(&rel.mPos.x, &relWant.mPos.x, 3); !r) return r << " (position relative to the root)";
    return ::testing::AssertionSuccess();
}

// Every node of n's own hierarchy below n clean (nested hierarchies aside).
::testing::AssertionResult BelowClean(const CHierarchyNode* n)
{
    for (const CHierarchyNode *c = CHierarchyNode::Next(n), *end = n->End(); c != end;) {
        if (c->GetRoot() != n->GetRoot()) {
            c = c->End();
            continue;
        }
        if (c->IsDirty()) return ::testing::AssertionFailure() << "a node of the hierarchy below the read is dirty";
        c = CHierarchyNode::Next(c);
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// A read of a dirty plain node refreshes the dirty nodes of its hierarchy
// below it in one walk (the root's flat listing once the shape has held,
// the links while it changes), leaving nested hierarchies to their own
// reads. Big trees of plain nodes with nested roots, moved a tenth at a time
// (some by global writes) and read in random orders, whole or in part:
// after such a read the hierarchy below is clean, and every read gives the
// recomposed transform to the bit.
TEST(HierarchyMoves, ReadsRefreshTheirHierarchyBelowToTheBit)
{
    for (const auto& [seed, calm] : {std::pair{11u, true}, std::pair{29u, true}, std::pair{71u, false}}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto u = [&]() { return std::uniform_real_distribution<float>(-1, 1)(rng); };
        const auto rot = [&]() { return RandomRotation(rng); };
        constexpr int kCount = 400;
        std::vector<CHierarchyNode*> nodes;
        nodes.push_back(vyn::mem::New<CHierarchyRoot>(nullptr, THStr("top")));
        for (int i = 1; i < kCount; ++i) {
            if (i % 50 == 0)
                nodes.push_back(vyn::mem::New<CHierarchyRoot>(nullptr, THStr("r")));
            else
                nodes.push_back(vyn::mem::New<CHierarchyNode>(nullptr, THStr("n"), nullptr));
            // Parents made earlier, most near the top so subtrees are big.
            const int p = static_cast<int>(rng() % (rng() % 4 ? std::min(i, 40) : i));
            ASSERT_TRUE(nodes[p]->Link(nodes[i]));
        }
        for (CHierarchyNode* n : nodes) n->SetLocal(TVec3f{u(), u(), u()}, rot());
        const auto pick = [&]() { return nodes[rng() % nodes.size()]; };

        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(round);
            for (int k = 0; k < kCount / 10; ++k) {
                CHierarchyNode* n = pick();
                if (rng() % 8 == 0)
                    n->SetGlobal(TVec3f{u(), u(), u()}, rot());
                else
                    n->SetLocal(TVec3f{u(), u(), u()}, rng() % 2 ? n->GetLocalRot() : rot());
            }
            if (!calm && rng() % 2) {
                // The shape changes: the listing no longer holds.
                CHierarchyNode* n = nodes[1 + rng() % (kCount - 1)];
                n->UnLink();
                if (!pick()->Link(n)) ASSERT_TRUE(nodes[0]->Link(n));
            }
            std::vector<CHierarchyNode*> order = nodes;
            if (rng() % 3) std::shuffle(order.begin(), order.end(), rng);
            const std::size_t reads = rng() % 2 ? order.size() : order.size() / 8;
            for (std::size_t i = 0; i < reads; ++i) {
                // A clean node's read refreshes nothing.
                const CHierarchyNode* n = order[i];
                const bool refreshes = n->IsDirty() && n->GetRoot() && n->GetRoot() != n;
                ASSERT_TRUE(ReadsExact(n));
                if (refreshes) ASSERT_TRUE(BelowClean(n));
            }
        }
        // Every node hangs from the top one, which frees them all.
        vyn::mem::Delete(nodes[0]);
    }
}

} // namespace hierarchy_move_test
} // namespace
