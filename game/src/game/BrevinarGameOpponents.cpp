// Every use the game module makes of the defenders, the goalkeeper and the
// defender manager, kept here so that the rest of the module only sees the
// hooks below.
//
// The goalkeeper and a pool of six defenders are made once per load; a
// wave enables, places and configures the defenders it takes and writes
// its own values into the goalkeeper. The defender manager is made at the
// end of loading and anew at every wave change, over the defenders the
// wave registered. Each opponent is dressed (network and figure) as it is
// made and undressed before it is deleted.
#include "GIDs/GameGID.h"
#include "game/BrevinarDefenderManager.h"
#include <cmath>
#include <cstdio>

#include "game/BrevinarGame.h"
#include "game/PlayServices.h"
#include "game/Playfield.h"
#include "game/Report.h"
#include "game/ShotAreas.h"
#include "game/entities/CharacterDoc.h"
#include "game/entities/Defender.h"
#include "game/entities/GoalKeeper.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"

namespace qor {

namespace {

constexpr std::uint32_t kPoolDefenders = TWaveData::kMaxDefenders;
constexpr float kNearestDefenderAchievementYards = 20.0f;

bool IsDefender(const IEntity* e) { return e->GetType() == gid_CDefender; }

} // namespace

void CBrevinarGame::LoadGoalkeeper()
{
    // Loading again without leaving replaces the goalkeeper of the last load.
    if (mGoalKeeper) {
        ForgetEntity(mGoalKeeper);
        if (mPuck && mPuck->mGoalKeeper == mGoalKeeper) mPuck->mGoalKeeper = nullptr;
        UndressSkater(mGoalKeeper);
        delete mGoalKeeper;
        mGoalKeeper = nullptr;
    }
    auto* keeper = new CGoalKeeper();
    keeper->SetContext(mContext.get());
    mGoalKeeper = keeper;
    RegisterEntity(keeper);
    const float width = mPlayfield ? mPlayfield->mWidth : 20.0f;
    const float length = mPlayfield ? mPlayfield->mLength : 100.0f;
    keeper->SetInitialPos(GVec3<float>(width * 0.5f, length * 0.93f, 0.0f));
    keeper->SetPlayer(mPlayer);
    (void)DressSkater(*keeper, GoalkeeperLook(), "Goalkeeper");
    keeper->SetInitialState(HS_Idle);
    if (mPuck) mPuck->mGoalKeeper = keeper;
}

void CBrevinarGame::LoadDefenders()
{
    for (CDefender* d : mDefenders) {
        ForgetEntity(d);
        UndressSkater(d);
        delete d;
    }
    mDefenders.clear();
    // One list of jerseys for the opponent team, worn by every defender.
    TCharacterDesc desc;
    const bool jerseys = MakeDefenderJerseys(desc);
    for (std::uint32_t i = 0; i < kPoolDefenders; ++i) {
        auto* d = new CDefender();
        d->SetContext(mContext.get());
        d->mPlayfield = mPlayfield;
        char name[16];
        std::snprintf(name, sizeof name, "Defender%u", static_cast<unsigned>(i));
        (void)DressSkater(*d, DefenderLook(), name);
        if (jerseys) PutJerseys(*d, desc);
        d->SetInitialState(HS_Idle);
        d->StartupTracks();
        d->SetEnabled(false);
        (void)mDefenders.push_back(d);
    }
}

void CBrevinarGame::OpponentsRestartSetup()
{
    if (mDefenderManager) mDefenderManager->InitWave();
}

void CBrevinarGame::OpponentsUpdate(const TStepRecord& step)
{
    if (mDefenderManager) {
        mDefenderManager->Update(step);
        return;
    }
    // Without a manager the registered defenders still move on their own.
    for (IEntity* e : mEntities)
        if (IsDefender(e)) e->Update(step);
}

void CBrevinarGame::OpponentsShotAreaFlags()
{
    for (IEntity* e : mEntities) {
        if (!IsDefender(e)) continue;
        auto* d = static_cast<CDefender*>(e);
        d->mInShotArea = InsideAnyArea(mShootAreas, d->mPos.x, d->mPos.y);
        d->mDistanceToShotArea = DistanceToFirstArea(mShootAreas, d->mPos.y);
    }
}

void CBrevinarGame::OpponentsDelete()
{
    // The entity list was emptied without them (the puck that referred to
    // the goalkeeper is already gone): the opponents are owned here, the
    // manager only refers to the defenders.
    delete mDefenderManager;
    mDefenderManager = nullptr;
    for (CDefender* d : mDefenders) {
        UndressSkater(d);
        delete d;
    }
    mDefenders.clear();
    UndressSkater(mGoalKeeper);
    delete mGoalKeeper;
    mGoalKeeper = nullptr;
    for (IEntity*& d : mIntroDefenders) d = nullptr;
    mIntroDefenderCount = 0;
}

void CBrevinarGame::SetOpponentVoices(bool defenders, bool goalkeeper)
{
    mContext->mDefenderVoices = defenders;
    mContext->mGoalkeeperVoices = goalkeeper;
}

void CBrevinarGame::GoalkeeperSetState(EZFHumanState state)
{
    if (mGoalKeeper) mGoalKeeper->SetState(state);
}

void CBrevinarGame::GoalkeeperDive()
{
    if (mGoalKeeper && !mGoalKeeper->mReacting) mGoalKeeper->SetState(HS_MissSave);
}

void CBrevinarGame::GoalkeeperCheckSpeed(float speed)
{
    if (mGoalKeeper) mGoalKeeper->mCheckSpeed = speed;
}

bool CBrevinarGame::GoalkeeperEnabled() const { return mGoalKeeper && mGoalKeeper->mEnabled; }

CHumanEntity* CBrevinarGame::GoalkeeperSkater() const { return mGoalKeeper; }

// The goalkeeper's current movement: the length of its step, 0 while it
// stands (its check speed is only what a check would move it by).
float CBrevinarGame::GoalkeeperSpeed() const
{
    if (!mGoalKeeper) return 0.0f;
    const GVec3<float>& v = mGoalKeeper->mMoveStep;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void CBrevinarGame::TellPlayerNearestDefender()
{
    if (!mPlayer) return;
    CDefender* nearest = mDefenderManager ? mDefenderManager->NearestDefenderToPlayer() : nullptr;
    mPlayer->SetNearestDefender(nearest, nearest);
}

void CBrevinarGame::GoalAchievements()
{
    if (!mServices || !mGoalKeeper) return;
    switch (mGoalKeeper->mState) {
    case HS_Idle:
    case HS_Ready:
    case HS_Skate:
    case HS_Sprint:
    case HS_Defeat:
    case HS_MissSave: mServices->IncreaseAchievement(7); break;
    default: break;
    }
    if (mGoalKeeper->mCheckLanded) mServices->IncreaseAchievement(8);
    if (mGoalKeeper->mEnabled && mPlayer && mPlayer->IsNearestDefenderAwayFromXYards(kNearestDefenderAchievementYards))
        mServices->IncreaseAchievement(6);
}

} // namespace qor

namespace qor {

void CBrevinarGame::OpponentsStartupWave(const TWaveData& data)
{
    if (mGoalKeeper) mGoalKeeper->SetEnabled(true);
    if (!data.mDefenders.empty()) {
        const TDefenderSection section = LoadDefenderSection(mResources);
        std::uint32_t taken = 0;
        for (const TWaveDefender& w : data.mDefenders) {
            if (taken >= mDefenders.size()) break;
            CDefender* d = mDefenders[taken];
            d->SetInitialPos(GVec3<float>(w.mPosition.x, w.mPosition.y, 0.0f));
            d->mAwarenessRadius = w.mAwarenessRadius;
            d->mInterceptionRadius = w.mInterceptionRadius;
            d->mPatrolPath = w.mPatrolPath;
            for (std::uint32_t r = 0; r < kDefenderRowCount; ++r)
                for (std::uint32_t c = 0; c < 3; ++c) d->mDifficultyValues[r][c] = w.mDifficultyValues[r][c];
            d->mHasOwnDifficultyValues = w.mHasOwnDifficultyValues;
            d->LoadConstants(mDifficulty, section);
            d->SetPlayer(mPlayer);
            d->SetEnabled(true);
            RegisterEntity(d);
            ++taken;
        }
    }
    // Only a wave with shot areas carries goalkeeper values; any other keeps
    // what the previous wave left.
    if (mGoalKeeper && !data.mShootAreas.empty()) {
        mGoalKeeper->SetWaveValues(data.mGoalkeeper);
        mGoalKeeper->LoadConstants(mDifficulty, LoadGoalKeeperSection(mResources));
        if (!data.mGoalkeeper.mEnabled) {
            mGoalKeeper->SetEnabled(false);
            const float width = mPlayfield ? mPlayfield->mWidth : 20.0f;
            const float length = mPlayfield ? mPlayfield->mLength : 100.0f;
            mGoalKeeper->SetInitialPos(GVec3<float>(width * 0.5f, length * 0.9f, 0.0f));
        }
    }
}

void CBrevinarGame::OpponentsLinkPaths()
{
    for (IEntity* e : mEntities) {
        if (!IsDefender(e)) continue;
        auto* d = static_cast<CDefender*>(e);
        TPolyline* path = FindPath(d->mPatrolPath);
        if (path)
            d->SetPath(path, d->mPos);
        else
            d->SetPath(nullptr, GVec3<float>(0.0f, 0.0f, 0.0f));
    }
}

void CBrevinarGame::OpponentsWaveEnd()
{
    for (CDefender* d : mDefenders) d->SetEnabled(false);
    delete mDefenderManager;
    mDefenderManager = nullptr;
}

void CBrevinarGame::OpponentsWaveBegin()
{
    delete mDefenderManager;
    mDefenderManager = new CBrevinarDefenderManager();
    mDefenderManager->mPlayer = mPlayer;
    mDefenderManager->mPlayfield = mPlayfield;
    CGoalKeeper* keeper = nullptr;
    CPuck* puck = nullptr;
    for (IEntity* e : mEntities) {
        const HStrNS type = e->GetType();
        if (!keeper && type == gid_CGoalKeeper) keeper = static_cast<CGoalKeeper*>(e);
        if (!puck && type == gid_CPuck) puck = static_cast<CPuck*>(e);
    }
    if (keeper) keeper->mPuck = puck;
    for (IEntity* e : mEntities) {
        if (!IsDefender(e)) continue;
        auto* d = static_cast<CDefender*>(e);
        mDefenderManager->AddDefender(d);
        d->mGoalKeeper = keeper;
    }
    mDefenderManager->Init();
    mDefenderManager->LoadConstants(mResources, mDifficulty);
}

} // namespace qor
