// A node's named function slots are visited as a plain walk over all of
// them would: every semantic with a queuing or immediate id, in order, with
// its ids, stopping where the visit says.
#include "../SDK/core/src/kxNodeFnSlots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace node_fn_slots_test {

namespace {

using Visit = std::tuple<uint32_t, uint32_t, uint32_t>;

std::vector<Visit> plainWalk(const KX::NodeDef& node, size_t stopAfter)
{
    std::vector<Visit> seen;
    for (uint32_t s = 0; s < KX::NodeDef::kNumSemantics && seen.size() < stopAfter; ++s)
        if (node.m_taskQueuingFnIds[s] | node.m_immediateTaskFnIds[s])
            seen.emplace_back(s, node.m_taskQueuingFnIds[s], node.m_immediateTaskFnIds[s]);
    return seen;
}

TEST(NodeFnSlots, NamedSlotsAreVisitedInOrderAsAPlainWalkFindsThem)
{
    auto node = std::make_unique<KX::NodeDef>();
    std::mt19937 rng(7);
    constexpr uint32_t n = KX::NodeDef::kNumSemantics;
    for (int round = 0; round < 400; ++round) {
        // Sparse and dense fills, the block edges (15, 16, 63, 64) among them.
        const uint32_t density = round % 4 == 0 ? 2 : round % 4 == 1 ? 10 : round % 4 == 2 ? 50 : 100;
        for (uint32_t s = 0; s < n; ++s) {
            const bool q = rng() % 100 < density, i = rng() % 100 < density / 2;
            node->m_taskQueuingFnIds[s] = q ? 1 + rng() % 1000 : 0;
            node->m_immediateTaskFnIds[s] = i ? 1 + rng() % 1000 : 0;
        }
        if (round % 5 == 0)
            for (uint32_t s : {15u, 16u, 63u, 64u})
                node->m_immediateTaskFnIds[s] = 0x80000000u | s;
        const size_t stopAfter = round % 3 == 0 ? 1 + size_t(rng() % 8) : SIZE_MAX;
        std::vector<Visit> seen;
        const bool whole = KX::forEachNamedFnSlot(*node, [&](uint32_t s, uint32_t q, uint32_t i) {
            seen.emplace_back(s, q, i);
            return seen.size() < stopAfter;
        });
        const std::vector<Visit> expected = plainWalk(*node, stopAfter);
        ASSERT_EQ(seen, expected) << "round " << round;
        // Stopped only by a visit that said so.
        EXPECT_EQ(whole, expected.size() < stopAfter) << "round " << round;
    }
}

} // namespace

} // namespace node_fn_slots_test
