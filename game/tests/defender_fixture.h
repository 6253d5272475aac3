/*
 * Builds defenders for tests on top of the player fixture. SetUp parses the section text once, and
 * Add hands that parsed section, the shared context, the player and the rink to a new defender.
 * The fixture owns the defenders, while each defender owns its logging animation, which AnimOf
 * reaches by order of adding.
 */
#pragma once
// Defenders on the rink of "brevinar.config" with the user's skater of
// player_setup.h: each with the logging animation and a path of its own.
#include <cstdlib>
#include <memory>
#include <vector>

#include "game/WaveRecords.h"
#include "game/entities/Defender.h"
#include "player_setup.h"

namespace defendertest {

using namespace qor;
using namespace playertest;

// A compact "defenders" section: every list the same for the three
// difficulties unless a test writes its own.
inline const char* kSection =
    "{ .defenders { .damping 0.1 .Speed_Run 8.0 .Speed_Tackle 10.0 .Speed_Followline 4.0 "
    ".Speed_Followpolyline 6.0 .Speed_ShootGame 3.0 .MinDistanceToForcePatrolAttack 3.16 "
    ".Counter_AttemptsToCheck [ 0.0 1.0 2.7 ] .Probability_CanEnterIntoArea [ 100.0 100.0 100.0 ] "
    ".Probability_CheckInsideArea [ 0.0 0.0 0.0 ] .Probability_StumbleWhenTackle [ 0.0 50.0 100.0 ] "
    ".Distance_SpinMinRadius [ 2.0 2.0 2.0 ] .Distance_DekeMinRadius [ 1.0 1.0 1.0 ] "
    ".Distance_SpinMaxRadius [ 3.0 3.0 3.0 ] .Distance_DekeMaxRadius [ 2.0 2.0 2.0 ] "
    ".Distance_HardStopMinRadius [ 4.0 4.0 4.0 ] .Distance_HardStopMaxRadius [ 9.0 9.0 9.0 ] "
    ".Distance_ToAreaWhereDefendersCannotCheck [ 3.0 3.0 3.0 ] "
    ".Distance_ToBeKeptWithPlayerWhenNoAttackPossible [ 1.5 1.5 1.5 ] "
    ".Distance_ToOneSideOfThePlayerWhenChecking [ 0.0 0.0 0.0 ] "
    ".Speed_ApproachSpeedFromBackWhenRun [ 9.0 9.0 9.0 ] .Speed_ApproachSpeedFromBackWhenSprint [ 12.0 12.0 12.0 ] "
    ".Speed_ReachArea [ 6.0 6.0 6.0 ] .Speed_ApproachSpeedFromBackWhenShowboating [ 11.0 11.0 11.0 ] "
    ".Time_GetUp [ 0.5 1.0 1.5 ] "
    ".checks [ { .Type 0.0 .DistanceMax 3.0 .DistanceMin [ 1.0 1.5 2.0 ] } ] } }";

class CDefenderTest : public CPlayerTest {
protected:
    void SetUp() override
    {
        CPlayerTest::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failed base SetUp has to
        // be noticed here before its objects are used.
        if (HasFatalFailure()) return;
        // A fixed seed makes the random draws repeat from run to run.
        mContext.Seed(7);
        ASSERT_TRUE(ReadDefenderSection(Doc(kSection)(HStr("defenders")), mSection));
    }
    void TearDown() override
    {
        // The defenders were given bare pointers to the player and the rink, so they go before the
        // base class tears down.
        mDefenders.clear();
        CPlayerTest::TearDown();
    }
    CDefender& Add(GVec3<float> pos, const TPolyline* path = nullptr)
    {
        auto d = std::make_unique<CDefender>();
        d->SetContext(&mContext);
        auto anim = std::make_unique<CLogAnimation>();
        mDefenderAnims.push_back(anim.get());
        d->LoadAnimations(std::move(anim), nullptr);
        d->mPlayfield = mRink.get();
        d->SetPlayer(mPlayer.get());
        // The path is kept by address, not copied: it must outlive the defender.
        d->mPath = const_cast<TPolyline*>(path);
        d->mAwarenessRadius = 20.0f;
        d->mInterceptionRadius = 8.0f;
        d->SetInitialPos(pos);
        // Difficulty 0 takes the first number of a list, so the check's DistanceMin is 1.0 here.
        d->LoadConstants(0, mSection);
        mDefenders.push_back(std::move(d));
        return *mDefenders.back();
    }
    static TPolyline Path(std::vector<GVec3<float>> points, bool closed)
    {
        TPolyline p;
        for (const auto& q : points) (void)p.mPoints.push_back(q);
        p.mClosed = closed;
        return p;
    }
    CLogAnimation& AnimOf(std::size_t i) { return *mDefenderAnims[i]; }

    TDefenderSection mSection;
    std::vector<std::unique_ptr<CDefender>> mDefenders;
    // Not owned; an entry is valid as long as the defender that holds the animation.
    std::vector<CLogAnimation*> mDefenderAnims;
};

} // namespace defendertest
