// A look-up kept across updates (NodeBin::findKept) must answer what a walk
// of the bin (NodeBin::find) answers, as long as every change to the bin's
// list of entries gives the bin a new layout stamp; entries that only move
// their valid frame keep the stamp. And the network must give its bins a new
// stamp whenever an entry is filed in a bin or leaves it, and still expire
// entries filed in a bin its lifespan walk had found nothing expiring in.
#include "KxNodeFixture.h"
#include "kxAttribDataValues.h"
#include "kxNetwork.h"
#include "kxNodeBin.h"
#include "kxTaskQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace node_bin_lookup_test {

namespace {

using namespace KX;

// Random bins of a few entries, crowded on two semantics with targets,
// animation sets and frames from small ranges (wildcards included), so that
// entries passed over for their frame alone come up often.
TEST(NodeBinKeptLookup, AnswersWhatTheWalkAnswersOverRandomChanges)
{
    std::mt19937 rng(11);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    const std::array<uint16_t, 3> targets{AttribAddress::kNotTargeted, 1, 2};
    const std::array<uint16_t, 3> sets{AttribAddress::kAnyAnimSet, 0, 1};
    auto randomFrame = [&](uint32_t frame) {
        switch (pick(5)) {
        case 0: return AttribAddress::kValidEveryFrame;
        case 1: return AttribAddress::kAnyValidFrame;
        case 2: return frame - 1;
        default: return frame;
        }
    };
    uint64_t clock = 0;
    uint32_t hits = 0, changes = 0;
    for (uint32_t round = 0; round < 200; ++round) {
        NodeBin bin{};
        bin.m_layoutStamp = ++clock;
        std::vector<NodeBinEntry> pool(8);
        std::vector<NodeBinEntry*> free;
        for (NodeBinEntry& e : pool)
            free.push_back(&e);
        // Look-ups of fixed addresses but for their frame, each kept.
        struct Probe {
            AttribAddress address;
            bool followsFrame;
            NodeBin::KeptLookup kept;
        };
        std::vector<Probe> probes;
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t f = randomFrame(100);
            probes.push_back({{0, targets[pick(3)], uint16_t(1 + pick(2)), sets[pick(3)], f},
                              f != AttribAddress::kValidEveryFrame && f != AttribAddress::kAnyValidFrame,
                              {}});
        }
        for (uint32_t frame = 100; frame < 140; ++frame) {
            switch (pick(6)) {
            case 0: // a new entry in front, as filing does
                if (!free.empty()) {
                    NodeBinEntry* e = free.back();
                    free.pop_back();
                    *e = NodeBinEntry{};
                    e->m_address = {0, targets[pick(3)], uint16_t(1 + pick(2)), sets[pick(3)], randomFrame(frame)};
                    e->m_next = bin.m_attributes;
                    bin.m_attributes = e;
                    bin.markHeld(e->m_address.m_semantic);
                    bin.m_layoutStamp = ++clock;
                    ++changes;
                }
                break;
            case 1: { // an entry anywhere leaves, its memory free for the next
                uint32_t n = 0;
                for (NodeBinEntry* e = bin.m_attributes; e; e = e->m_next)
                    ++n;
                if (n == 0)
                    break;
                NodeBinEntry** link = &bin.m_attributes;
                for (uint32_t k = pick(n); k > 0; --k)
                    link = &(*link)->m_next;
                free.push_back(*link);
                *link = (*link)->m_next;
                bin.m_layoutStamp = ++clock;
                ++changes;
                break;
            }
            default: // entries written again: their frames move, nothing else
                for (NodeBinEntry* e = bin.m_attributes; e; e = e->m_next)
                    if (pick(2) == 0)
                        e->m_address.m_validFrame = randomFrame(frame);
                break;
            }
            for (Probe& p : probes) {
                AttribAddress a = p.address;
                if (p.followsFrame)
                    a.m_validFrame = frame - pick(2);
                const uint64_t keptStamp = p.kept.stamp;
                ASSERT_EQ(bin.findKept(p.kept, a), bin.find(a)) << "round " << round << " frame " << frame;
                hits += keptStamp == bin.m_layoutStamp ? 1 : 0;
            }
        }
    }
    EXPECT_GT(hits, 10000u) << "kept look-ups were used";
    EXPECT_GT(changes, 1000u);
}

// The network gives a bin a new stamp whenever an entry is filed in it or
// leaves it (expired, removed or cleaned away): a look-up kept before finds
// the entry filed after, and nothing once it has gone.
class NetworkBinStamps : public kxtest::NodeNetworkTest {};

TEST_F(NetworkBinStamps, EveryFilingAndRemovalRenewsTheKeptLookUp)
{
    kxtest::NodeNetworkBuilder b;
    const uint16_t clip = b.clip("only", 0, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    ASSERT_NO_FATAL_FAILURE(step());
    const NodeBin* bin = mNet->getNodeBin(clip);
    ASSERT_NE(bin, nullptr);
    EXPECT_NE(bin->m_layoutStamp, 0u);
    const AttribAddress a{clip, AttribAddress::kNotTargeted, ATTRIB_SEMANTIC_CP_BOOL, AttribAddress::kAnyAnimSet,
                          AttribAddress::kValidEveryFrame};
    NodeBin::KeptLookup kept;
    auto expectFinds = [&](bool present, const char* when) {
        const NodeBinEntry* e = bin->findKept(kept, a);
        EXPECT_EQ(e, bin->find(a)) << when;
        EXPECT_EQ(e != nullptr, present) << when;
    };
    auto file = [&](uint16_t lifespan) {
        ASSERT_TRUE(mNet->addAttribData(a, AttribDataBool::create(mNet->getPersistentMemoryAllocator()), lifespan));
    };
    expectFinds(false, "before filing");
    ASSERT_NO_FATAL_FAILURE(file(1));
    expectFinds(true, "filed");
    ASSERT_NO_FATAL_FAILURE(step());
    expectFinds(false, "expired");
    ASSERT_NO_FATAL_FAILURE(file(5));
    expectFinds(true, "filed again");
    mNet->deleteNodeAttribDataWithLimitedLifespan(clip);
    expectFinds(false, "removed");
    ASSERT_NO_FATAL_FAILURE(file(5));
    expectFinds(true, "filed a third time");
    mNet->cleanNodeData(clip);
    expectFinds(false, "cleaned away");
}

// The lifespan walk passes over a bin in which nothing expires while its
// entries stay put: an entry filed there later still expires on time.
TEST_F(NetworkBinStamps, AnEntryFiledInABinWhereNothingExpiredExpiresOnTime)
{
    kxtest::NodeNetworkBuilder b;
    const uint16_t x = b.controlFloat("x", 0.5f);
    const uint16_t blend = b.blend2("blend", 0, x);
    b.clip("a", blend, 0, mAssets->rig());
    b.clip("b", blend, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    for (uint32_t frame = 0; frame < 3; ++frame)
        ASSERT_NO_FATAL_FAILURE(step());
    // A bin the walk visits (updated this frame) and found nothing expiring in.
    uint16_t quiet = 0xFFFF;
    for (uint16_t node = 0; mNet->getNodeBin(node) && quiet == 0xFFFF; ++node) {
        const NodeBin* bin = mNet->getNodeBin(node);
        if (bin->m_lastLifespanUpdateFrame == mNet->getCurrentFrameNo() &&
            bin->m_nothingExpiresStamp == bin->m_layoutStamp)
            quiet = node;
    }
    ASSERT_NE(quiet, 0xFFFF) << "no bin the walk passes over";
    const AttribAddress a{quiet, AttribAddress::kNotTargeted, ATTRIB_SEMANTIC_CP_BOOL, AttribAddress::kAnyAnimSet,
                          AttribAddress::kValidEveryFrame};
    ASSERT_TRUE(mNet->addAttribData(a, AttribDataBool::create(mNet->getPersistentMemoryAllocator()), 2));
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_NE(mNet->getNodeBin(quiet)->find(a), nullptr) << "one update of two";
    ASSERT_NO_FATAL_FAILURE(step());
    EXPECT_EQ(mNet->getNodeBin(quiet)->find(a), nullptr) << "two updates of two";
}

// A queue hands an output its hint only when the hint its m_entryHint names
// is the parameter's own: a parameter of no kept graph, one naming a hint
// past the list, or one naming another parameter's hint gets none.
TEST_F(NetworkBinStamps, AnOutputGetsOnlyItsOwnHint)
{
    kxtest::NodeNetworkBuilder b;
    b.clip("only", 0, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    TaskQueue* q = mNet->getTaskQueue();
    TaskParameter params[3] = {};
    TaskOutputHint hints[2] = {{&params[0], nullptr, 0}, {&params[1], nullptr, 0}};
    q->setOutputHints(hints, 2);
    params[0].m_entryHint = 1;
    params[1].m_entryHint = 1; // another's
    params[2].m_entryHint = 3; // past the list
    EXPECT_EQ(q->outputHint(params[0]), &hints[0]);
    EXPECT_EQ(q->outputHint(params[1]), nullptr);
    EXPECT_EQ(q->outputHint(params[2]), nullptr);
    params[1].m_entryHint = 0; // none
    EXPECT_EQ(q->outputHint(params[1]), nullptr);
    params[1].m_entryHint = 2;
    EXPECT_EQ(q->outputHint(params[1]), &hints[1]);
    (void)q->releaseTasks();
    EXPECT_EQ(q->outputHint(params[0]), nullptr) << "hints end with the queued tasks";
}

} // namespace

} // namespace node_bin_lookup_test
