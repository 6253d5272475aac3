// The broad phases that keep their candidate pairs between searches also
// keep each pair's table record and hand it back at the next report. Over
// steps that move proxies, switch tables, reset a table and remove pairs
// from it, every search must leave the table as a broad phase that keeps
// nothing does.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bp_fixture.h"
#include "phy/BP/CBruteForceBP.h"
#include "phy/BP/CSweepAndPruneBP.h"
#include "phy/BP/CVolTreeBP.h"
#include "phy/BP/PersistentPairs.h"

namespace {
namespace kept_pair_records_test {

using namespace qor::phy::bp;
using qor::GVec3;
using qortest::Cube;
using qortest::Obj;
using qortest::ObjId;

using TStates = std::map<std::pair<unsigned, unsigned>, unsigned>;

// Each pair (either order) with its state.
TStates States(TPairTable& t)
{
    TStates out;
    t.ForEach([&](TPair& p) {
        const unsigned a = ObjId(p.mProxyA->mObject), b = ObjId(p.mProxyB->mObject);
        out[{std::min(a, b), std::max(a, b)}] = p.mState;
    });
    return out;
}

// Removes the pair of the two lowest objects, if the table holds it.
void RemoveFirst(TPairTable& t)
{
    TPair* first = nullptr;
    std::pair<unsigned, unsigned> key{~0u, ~0u};
    t.ForEach([&](TPair& p) {
        const unsigned a = ObjId(p.mProxyA->mObject), b = ObjId(p.mProxyB->mObject);
        const std::pair<unsigned, unsigned> k{std::min(a, b), std::max(a, b)};
        if (k < key) {
            key = k;
            first = &p;
        }
    });
    if (first) t.RemovePair(first);
}

// A broad phase with its two tables and its proxies.
struct TSide {
    std::unique_ptr<IBroadPhase> mBP;
    std::unique_ptr<TPairTable> mTables[2];
    std::vector<TProxyId> mIds;
};

template <class TBroadPhase> void Compare()
{
    TSide sides[2];
    sides[0].mBP = std::make_unique<TBroadPhase>(0);
    sides[1].mBP = std::make_unique<CBruteForceBP>(0);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> place(0.0f, 12.0f), nudge(-0.4f, 0.4f);
    std::vector<GVec3<float>> at;
    for (unsigned k = 0; k < 60; ++k) at.push_back({place(rng), place(rng), place(rng) * 0.25f});
    for (TSide& s : sides) {
        for (auto& t : s.mTables) t = std::make_unique<TPairTable>(0);
        for (unsigned k = 0; k < at.size(); ++k)
            s.mIds.push_back(s.mBP->Add(Obj(k + 1), nullptr, Cube(at[k], 0.8f), k % 9 == 4 ? 2 : 1));
    }
    const int mode = eTestDynamicDynamic | eTestStaticDynamic | eTestPersistent;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        // A few moves each step (none on some steps): kept candidates serve.
        std::vector<unsigned> moved;
        for (unsigned k = 0; k < at.size(); ++k)
            if (k % 9 != 4 && step % 4 != 3 && rng() % 6 == 0) {
                at[k] = {at[k].x + nudge(rng), at[k].y + nudge(rng), at[k].z + nudge(rng)};
                moved.push_back(k);
            }
        // Mostly table 0, table 1 now and then; table 0 reset or losing a
        // pair on some steps, as a caller may do between searches.
        const unsigned which = step % 7 == 3 || step % 7 == 4 ? 1u : 0u;
        for (TSide& s : sides) {
            for (unsigned k : moved) s.mBP->Set(s.mIds[k], Cube(at[k], 0.8f));
            if (step % 11 == 6) s.mTables[0]->Reset();
            if (step % 5 == 2) RemoveFirst(*s.mTables[0]);
            s.mTables[which]->AgePairs();
            s.mBP->Update();
            (void)s.mBP->TestAll(s.mTables[which].get(), nullptr, mode);
        }
        const TStates got = States(*sides[0].mTables[which]);
        EXPECT_EQ(got, States(*sides[1].mTables[which]));
        if (step == 20) EXPECT_GT(got.size(), 20u);
    }
}

TEST(KeptPairRecords, VolumeTreeLeavesTheTablesAsAFullSearchDoes) { Compare<CVolTreeBP>(); }
TEST(KeptPairRecords, SweepAndPruneLeavesTheTablesAsAFullSearchDoes) { Compare<CSweepAndPruneBP>(); }

} // namespace kept_pair_records_test
} // namespace
