// The player's network as the data build makes it (skater/player.bundle),
// read back with the animation runtime: the "Puck" frame the puck rides on,
// every request the player sends, every float control he sets and every
// event track he listens to ("PuckFree" included).
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KxNodeNetwork.h"
#include "KxTestHost.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetworkDef.h"
#include "kxNodeRegistration.h"
#include "kxSimpleBundle.h"

namespace {

TEST(PlayerNetwork, CarriesEveryRequestControlAndEventTrackThePlayerUses)
{
    std::ifstream in(QOR_TEST_DATA_DIR "/pak/skater/player.bundle", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    kxtest::TestHost host;
    ASSERT_TRUE(KX::startRuntimeForHost(host));
    ASSERT_TRUE(KX::registerNodeLibrary());
    ASSERT_TRUE(KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask));
    KX::UTILS::SimpleBundleReader reader(bytes.data(), std::uint32_t(bytes.size()));
    std::uint32_t type = 0, id = 0, size = 0;
    const std::uint8_t* guid = nullptr;
    void* payload = nullptr;
    std::vector<std::pair<std::uint32_t, kxtest::NodeBlock>> live;
    std::vector<std::uint32_t> ids;
    const KX::AnimRigDef* rig = nullptr;
    const KX::NetworkDef* net = nullptr;
    while (reader.readNextObject(type, id, guid, payload, size)) {
        kxtest::NodeBlock copy(payload, size);
        ASSERT_TRUE(KX::locateAssetRecord(type, copy.data(), size)) << type;
        ASSERT_TRUE(KX::Manager::registerObject(copy.data(), type, std::int32_t(id)));
        if (type == KX::Manager::kAsset_Rig) rig = reinterpret_cast<const KX::AnimRigDef*>(copy.data());
        if (type == KX::Manager::kAsset_NetworkDef) net = reinterpret_cast<const KX::NetworkDef*>(copy.data());
        live.emplace_back(type, std::move(copy));
        ids.push_back(id);
    }
    ASSERT_NE(rig, nullptr);
    ASSERT_NE(net, nullptr);
    EXPECT_LT(rig->getBoneIndexFromName("Puck"), rig->getNumBones());
    // The state a restart returns to.
    EXPECT_NE(net->getNodeIDFromNodeName("NoCheck"), 0xFFFF);
    for (const char* request :
         {"Idle", "Move", "DekeLeft", "DekeRight", "SpinLeft", "SpinRight", "HardStop", "Showboat", "ShowboatRaise",
          "Raise", "Shot", "NoShoot", "Goal", "NoGoal", "WallHit", "MissLeft", "MissRight", "Defeat", "WCheck",
          "RunCheck", "DekeLCheck", "DekeRCheck", "SpinLCheck", "SpinRCheck", "SprintCheck", "ShowboatCheck",
          "IdleCheck", "GKCheck"})
        EXPECT_NE(net->getRequestIDFromRequestName(request), 0xFFFFFFFFu) << request;
    for (const char* control : {"Speed", "Banking", "ShowboatType", "RaiseSpeed", "ShootDistance", "CelebrationType",
                                "CheckType", "CheckAngle", "CheckWallDistance", "GKCheckAngle", "WallhitAngle"})
        EXPECT_NE(net->getNodeIDFromNodeName(control), 0xFFFF) << control;
    for (const char* track : {"Sounds", "Voices", "Particles", "PuckFree"})
        EXPECT_NE(net->getEventNameTable()->getIDForString(track), 0xFFFFFFFFu) << track;
    for (std::size_t i = live.size(); i-- > 0;) {
        EXPECT_TRUE(KX::Manager::unregisterObject(std::int32_t(ids[i])));
        EXPECT_TRUE(KX::dislocateAssetRecord(live[i].first, live[i].second.data()));
    }
    EXPECT_TRUE(KX::Manager::termKalvexLib());
}

} // namespace
