// Locating a definition refuses a node function id no registry holds exactly
// as the node's own full validation (its function ids included) does: over
// blend networks whose nodes' five node-function ids are each left as built
// or made one no registry holds, at random, locate accepts exactly the
// records every node of which passes that validation, and a refusal names
// the node and the function.
#include "KxNodeFixture.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace node_fn_ids_held_test {

namespace {

using namespace KX;
using kxtest::NodeNetworkBuilder;

class NodeFnIdsHeld : public kxtest::NodeNetworkTest {
protected:
    NodeNetworkBuilder blendNetwork()
    {
        NodeNetworkBuilder b;
        const uint16_t x = b.controlFloat("x", 0.0f);
        const uint16_t blend = b.blend2("blend", 0, x);
        b.clip("walk", blend, 0, mAssets->rig());
        b.clip("run", blend, 1, mAssets->rig());
        return b;
    }

    // Every node validated with its function ids, on the unlocated bytes.
    static bool everyNodeValidates(const std::vector<uint8_t>& stored)
    {
        kxtest::AlignedRecord copy(stored);
        const NetworkDef* def = copy.def();
        for (uint32_t i = 0; i < def->getNumNodeDefs(); ++i)
            if (!def->getNodeDef(i)->validate(def, copy.size, def->getNumNodeDefs(), true))
                return false;
        return true;
    }
};

TEST_F(NodeFnIdsHeld, LocateRefusesAsTheNodesFullValidationOverRandomIds)
{
    std::mt19937 rng(23);
    std::uniform_int_distribution<uint32_t> changes(0, 2), which(0, 4), unheld(1u << 20, 0xFFFFFFu);
    uint32_t accepted = 0, refused = 0;
    for (int round = 0; round < 120; ++round) {
        NodeNetworkBuilder b = blendNetwork();
        std::uniform_int_distribution<size_t> node(0, b.spec().nodes.size() - 1);
        for (uint32_t k = changes(rng); k > 0; --k) {
            kxtest::NodeSpec& n = b.spec().nodes[node(rng)];
            uint32_t* ids[] = {&n.initId, &n.staticMemId, &n.deleteId, &n.updateConnectionsId, &n.hasQueuingId};
            *ids[which(rng)] = unheld(rng);
        }
        const bool want = everyNodeValidates(kxtest::writeNetworkDef(b.spec()));
        const bool got = locate(b);
        ASSERT_EQ(got, want) << "round " << round << ": " << NetworkDef::getLocateFailure();
        if (got) {
            ++accepted;
        } else {
            ++refused;
            EXPECT_NE(std::string(NetworkDef::getLocateFailure()).find("node function id no registry holds"),
                      std::string::npos)
                << NetworkDef::getLocateFailure();
            EXPECT_EQ(mRecord->bytes(), kxtest::writeNetworkDef(b.spec())) << "a refused record is left as it was";
        }
        dropNetwork();
    }
    EXPECT_GT(accepted, 3u);
    EXPECT_GT(refused, 3u);
}

} // namespace

} // namespace node_fn_ids_held_test
