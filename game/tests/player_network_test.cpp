// The player's network (data/pak/skater/player.qbundle, built by the data
// build into skater/player.bundle): the "Puck" frame the puck rides on, the
// state a restart returns to, every request the player sends, every float
// control he sets, every event track he listens to, and "PuckFree" events
// of 0 where a clip shoots the puck and non-zero where it drops it.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "BundleDesc.h"
#include "network_text.h"

namespace player_network_test {

namespace {

using namespace qor::tools;
using networktest::ReadAll;
using networktest::Same;

template <typename T, typename F> bool Has(const std::vector<T>& list, F&& same)
{
    return std::any_of(list.begin(), list.end(), same);
}

TEST(PlayerNetwork, CarriesEverythingThePlayerAsksAndListensFor)
{
    EXPECT_FALSE(ReadAll(QOR_TEST_DATA_DIR "/pak/skater/player.bundle").empty()) << "the data build makes it";
    TBundleDesc desc;
    TDescError error;
    ASSERT_TRUE(ReadBundleDesc(ReadAll(QOR_SOURCE_DIR "/data/pak/skater/player.qbundle"), desc, error))
        << error.mLine << ": " << error.mReason;
    EXPECT_TRUE(Has(desc.mBones, [](const TBoneDesc& b) { return Same(b.mName, "Puck"); }));
    // Play's restart makes "NoCheck" the current state of its machine, which
    // starts it over at Idle: it must be a state of a machine, not the root.
    const auto noCheck = std::find_if(desc.mNodes.begin(), desc.mNodes.end(),
                                      [](const TNodeDesc& n) { return Same(n.mName, "NoCheck"); });
    ASSERT_NE(noCheck, desc.mNodes.end());
    EXPECT_EQ(noCheck->mKind, ENodeKind::eStateMachine);
    ASSERT_GE(noCheck->mParent, 0) << "a state of the root machine";
    EXPECT_EQ(desc.mNodes[static_cast<std::size_t>(noCheck->mParent)].mKind, ENodeKind::eStateMachine);
    ASSERT_GE(noCheck->mDefault, 0);
    EXPECT_TRUE(Same(desc.mNodes[static_cast<std::size_t>(noCheck->mDefault)].mName, "Idle"));
    for (const char* request :
         {"Idle",       "Move",          "DekeLeft",   "DekeRight",   "SpinLeft",      "SpinRight", "HardStop",
          "Showboat",   "ShowboatRaise", "Raise",      "Shot",        "NoShoot",       "Goal",      "NoGoal",
          "WallHit",    "MissLeft",      "MissRight",  "Defeat",      "WCheck",        "RunCheck",  "DekeLCheck",
          "DekeRCheck", "SpinLCheck",    "SpinRCheck", "SprintCheck", "ShowboatCheck", "IdleCheck", "GKCheck"})
        EXPECT_TRUE(Has(desc.mRequests, [&](const std::string& r) { return Same(r, request); })) << request;
    for (const char* control : {"Speed", "Banking", "ShowboatType", "RaiseSpeed", "ShootDistance", "CelebrationType",
                                "CheckType", "CheckAngle", "CheckWallDistance", "GKCheckAngle", "WallhitAngle"})
        EXPECT_TRUE(Has(desc.mControls, [&](const TControlDesc& c) { return Same(c.mName, control); })) << control;
    for (const char* track : {"Sounds", "Voices", "Particles", "PuckFree"})
        EXPECT_TRUE(Has(desc.mEventTracks, [&](const std::string& t) { return Same(t, track); })) << track;
    // "PuckFree": a shot (0) in the shot clip, drops (non-zero) elsewhere.
    int shots = 0, drops = 0;
    for (const TClipDesc& clip : desc.mClips)
        for (const TTrackDesc& track : clip.mTracks)
            if (Same(track.mName, "PuckFree"))
                for (const TEventDesc& e : track.mEvents) {
                    if (e.mUser == 0) {
                        // Names are ids: they read in the spelling first met ("Shot").
                        EXPECT_TRUE(Same(clip.mName, "shot")) << clip.mName;
                        ++shots;
                    } else {
                        ++drops;
                    }
                }
    EXPECT_EQ(shots, 1);
    EXPECT_GE(drops, 1);
}

} // namespace

} // namespace player_network_test
