// The defender's and the goalkeeper's networks (data/pak/skater/*.qbundle,
// built by the data build into skater/*.bundle): every request they send,
// every float control they set, every event track they listen to, the state
// a defender entering the rink jumps to, and the "Footsteps" event of value
// 1 that lets a lying defender get up.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BundleDesc.h"
#include "network_text.h"

namespace opponents_network_test {

namespace {

using namespace qor::tools;
using networktest::ReadAll;
using networktest::Same;

struct TNetwork {
    const char* mName;
    std::vector<const char*> mRequests;
    std::vector<const char*> mControls;
    std::vector<const char*> mTracks;
};

TBundleDesc Read(const char* name)
{
    TBundleDesc desc;
    TDescError error;
    EXPECT_FALSE(ReadAll(std::string(QOR_TEST_DATA_DIR "/pak/skater/") + name + ".bundle").empty())
        << name << ": the data build makes it";
    EXPECT_TRUE(
        ReadBundleDesc(ReadAll(std::string(QOR_SOURCE_DIR "/data/pak/skater/") + name + ".qbundle"), desc, error))
        << name << " " << error.mLine << ": " << error.mReason;
    return desc;
}

TEST(OpponentNetworks, CarryEverythingTheOpponentsAskAndListenFor)
{
    const TNetwork networks[] = {
        {"defender",
         {"Idle", "Move", "Stop", "Check", "WCheck", "WallHit", "GetUp", "Celebration", "Defeat"},
         {"Speed", "Banking", "CheckType", "CheckAngle", "PlayerDirection", "WallhitAngle", "CelebrationType"},
         {"Sounds", "Voices", "Particles", "Footsteps"}},
        {"goalkeeper",
         {"Idle", "Ready", "Sprint", "Check", "CheckMiss", "NoGoal", "Goal", "Save", "Miss"},
         {"Nervous", "Speed", "Sidestep", "GKCheckAngle", "CelebrationType", "DefeatType", "StopHeight", "StopAngle",
          "MissHeight", "MissAngle"},
         {"Sounds", "Voices", "Particles"}},
    };
    for (const TNetwork& n : networks) {
        const TBundleDesc desc = Read(n.mName);
        for (const char* r : n.mRequests)
            EXPECT_TRUE(std::any_of(desc.mRequests.begin(), desc.mRequests.end(),
                                    [&](const std::string& x) { return Same(x, r); }))
                << n.mName << " request " << r;
        for (const char* c : n.mControls)
            EXPECT_TRUE(std::any_of(desc.mControls.begin(), desc.mControls.end(),
                                    [&](const TControlDesc& x) { return Same(x.mName, c); }))
                << n.mName << " control " << c;
        for (const char* t : n.mTracks)
            EXPECT_TRUE(std::any_of(desc.mEventTracks.begin(), desc.mEventTracks.end(),
                                    [&](const std::string& x) { return Same(x, t); }))
                << n.mName << " track " << t;
    }
}

// The goalkeeper's skates hold the ice through the shuffle's footfalls, one
// foot lock a leg, as firmly as the game's "Nervous" says; nothing else
// drives an IK input.
TEST(OpponentNetworks, TheGameDrivesTheGoalkeepersShuffleFootLocksByNervous)
{
    for (const char* name : {"player", "defender", "goalkeeper"}) {
        const TBundleDesc desc = Read(name);
        std::vector<std::string> driven;
        int locks = 0;
        for (const TNodeDesc& n : desc.mNodes) {
            if (n.mKind != ENodeKind::eLockFoot && n.mKind != ENodeKind::eTwoBoneIK) continue;
            locks += n.mKind == ENodeKind::eLockFoot ? 1 : 0;
            for (std::size_t slot = 0; slot < n.mIKInputs.size(); ++slot)
                if (n.mIKInputs[slot] >= 0)
                    driven.push_back(std::to_string(slot) + " " + desc.mControls[std::size_t(n.mIKInputs[slot])].mName);
        }
        const bool keeper = std::string(name) == "goalkeeper";
        const std::vector<std::string> want =
            keeper ? std::vector<std::string>{"0 Nervous", "0 Nervous"} : std::vector<std::string>();
        EXPECT_EQ(locks, keeper ? 2 : 0) << name;
        EXPECT_EQ(driven, want) << name << ": slot 0 of a foot lock is its blend weight";
    }
}

TEST(OpponentNetworks, TheDefenderEntersTheRinkAndGetsUpOnFootsteps)
{
    const TBundleDesc desc = Read("defender");
    // "NoCheck|Movement|EnterRink" below the root machine: each node a state
    // of the one before.
    const char* path[] = {"Root", "NoCheck", "Movement", "EnterRink"};
    int parent = -1;
    for (const char* name : path) {
        const auto it = std::find_if(desc.mNodes.begin(), desc.mNodes.end(),
                                     [&](const TNodeDesc& x) { return Same(x.mName, name) && x.mParent == parent; });
        ASSERT_NE(it, desc.mNodes.end()) << name;
        if (parent >= 0) EXPECT_EQ(desc.mNodes[std::size_t(parent)].mKind, ENodeKind::eStateMachine) << name;
        parent = static_cast<int>(it - desc.mNodes.begin());
    }
    int standUp = 0;
    for (const TClipDesc& clip : desc.mClips)
        for (const TTrackDesc& track : clip.mTracks)
            if (Same(track.mName, "Footsteps"))
                for (const TEventDesc& e : track.mEvents) standUp += e.mUser == 1 ? 1 : 0;
    EXPECT_GE(standUp, 1);
}

} // namespace

} // namespace opponents_network_test
