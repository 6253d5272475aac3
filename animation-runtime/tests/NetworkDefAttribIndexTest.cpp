// The network's packed index of its definition's attributes answers every
// look-up exactly as the definition's own tie-chain walk does: the same
// attribute and format for hits (the first tie in chain order when several
// match), a null attribute for misses, over random nodes, semantics and
// animation sets.
#include "KxNodeFixture.h"
#include "kxAttribDataValues.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"

#include <gtest/gtest.h>

#include <random>

namespace network_def_attrib_index_test {

namespace {

using namespace KX;
using kxtest::NodeNetworkBuilder;

class DefinitionAttribIndex : public kxtest::NodeNetworkTest {
protected:
    // A blend of two clips whose weight comes from a control node; the
    // control node's id, for the cases to tie more attributes to.
    uint16_t blendOfTwoClips(NodeNetworkBuilder& b)
    {
        const uint16_t x = b.controlFloat("x", 0.5f);
        const uint16_t blend = b.blend2("blend", 0, x);
        b.clip("a", blend, 0, mAssets->rig());
        b.clip("b", blend, 1, mAssets->rig());
        return x;
    }
};

TEST_F(DefinitionAttribIndex, AnswersEveryLookUpAsTheTieChainDoes)
{
    NodeNetworkBuilder b;
    const uint16_t x = blendOfTwoClips(b);
    // The same semantic in several sets and twice in one set on the control
    // node, so "first matching tie in chain order" is what is compared.
    const struct {
        uint16_t semantic, set;
        float value;
    } extra[] = {{ATTRIB_SEMANTIC_FLOAT_CONST, 0xFFFF, 1.0f},
                 {ATTRIB_SEMANTIC_FLOAT_CONST, 0, 2.0f},
                 {ATTRIB_SEMANTIC_FLOAT_CONST, 0, 3.0f},
                 {ATTRIB_SEMANTIC_FLOAT_CONST, 0xFFFF, 4.0f},
                 {ATTRIB_SEMANTIC_LOOP, 0, 5.0f}};
    for (const auto& e : extra)
        b.tie(x, e.semantic, e.set, [&](auto& r) { return AttribDataFloat::init(r, e.value, 0); });
    ASSERT_NO_FATAL_FAILURE(instantiate(b));

    const NetworkDef* def = mRecord->def();
    const uint32_t nodes = def->getNumNodeDefs();
    std::mt19937 rng(41);
    const uint16_t sets[] = {0, 1, 2, NetworkDef::kAnyAnimSet};
    uint32_t hits = 0;
    auto check = [&](uint16_t node, uint16_t semantic, uint16_t set) {
        const AttribDataHandle want = def->getAttribDataHandle(semantic, node, set);
        const AttribDataHandle got = mNet->getDefinitionAttrib({node, 0xFFFF, semantic, set, 0});
        ASSERT_EQ(got.m_attribData, want.m_attribData) << "node " << node << " semantic " << semantic << " set " << set;
        if (want.m_attribData) {
            ++hits;
            EXPECT_EQ(got.m_format.size, want.m_format.size);
            EXPECT_EQ(got.m_format.alignment, want.m_format.alignment);
        }
    };
    // Every tie's own address, then random ones (ids past the node count and
    // semantics no tie has included).
    for (uint32_t n = 0; n < nodes; ++n)
        for (const NetworkDef::AttribDataTie* t = def->firstTie(n); t; t = def->nextTie(t))
            for (uint16_t set : sets)
                ASSERT_NO_FATAL_FAILURE(check(uint16_t(n), t->m_address.m_semantic, set));
    std::uniform_int_distribution<uint32_t> node(0, nodes + 2), semantic(0, ATTRIB_SEMANTIC_MAX + 2), pick(0, 3);
    for (int i = 0; i < 5000; ++i)
        ASSERT_NO_FATAL_FAILURE(check(uint16_t(node(rng)), uint16_t(semantic(rng)), sets[pick(rng)]));
    EXPECT_GT(hits, 40u) << "the cases reach the ties, not only misses";
}

// A node with more ties than the per-semantic start index can point into:
// semantics first tied past that point are still found, in chain order.
TEST_F(DefinitionAttribIndex, ANodeWithHundredsOfTiesIsAnsweredAsTheTieChainDoes)
{
    NodeNetworkBuilder b;
    const uint16_t x = blendOfTwoClips(b);
    for (uint32_t i = 0; i < 300; ++i)
        b.tie(x, ATTRIB_SEMANTIC_FLOAT_CONST, uint16_t(i % 3),
              [&](auto& r) { return AttribDataFloat::init(r, float(i), 0); });
    for (uint32_t i = 0; i < 3; ++i)
        b.tie(x, ATTRIB_SEMANTIC_LOOP, uint16_t(i), [&](auto& r) { return AttribDataFloat::init(r, 1000.0f + i, 0); });
    ASSERT_NO_FATAL_FAILURE(instantiate(b));

    const NetworkDef* def = mRecord->def();
    for (uint16_t semantic = 0; semantic < ATTRIB_SEMANTIC_MAX; ++semantic)
        for (uint16_t set : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(3), NetworkDef::kAnyAnimSet}) {
            const AttribDataHandle want = def->getAttribDataHandle(semantic, x, set);
            EXPECT_EQ(mNet->getDefinitionAttrib({x, 0xFFFF, semantic, set, 0}).m_attribData, want.m_attribData)
                << "semantic " << semantic << " set " << set;
        }
    ASSERT_NE(def->getAttribDataHandle(ATTRIB_SEMANTIC_LOOP, x, 2).m_attribData, nullptr);
}

} // namespace

} // namespace network_def_attrib_index_test
