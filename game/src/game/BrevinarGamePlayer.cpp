// The skaters' and the puck's looks: the player made once at start-up and
// dressed at the first load (no screen before play shows him), placed on
// the rink at every load with a new puck; the goalkeeper and the defenders
// dressed as they are made. Each skater's
// animation network and figure come from its character bundle; without a
// scene (no graphics device) or a bundle the skaters play undressed.
//
//   skater       bundle                     figure
//   player       skater/player.bundle       skater/skater.vis (green)
//   goalkeeper   skater/goalkeeper.bundle   skater/goalkeeper.vis (purple)
//   defender     skater/defender.bundle     skater/defender.vis (jersey)
//
// The opponents also wear lighter figures when seen from farther away
// ("-lod1" to "-lod3", the levels their ChooseLOD picks); the player, in
// front of the camera, wears the finest one only. The ice reflects every
// skater in his lightest figure (the player's "skater-lod3.vis").
//
// The defenders wear the opponent team's jerseys, made once per load by the
// team database from the character document "characters/defender.chr" and
// put on the materials its "customizer" entries name (the "diffuse" of the
// figure's material "skater").
#include "game/BrevinarGame.h"
#include "GIDs/GameGID.h"
#include "game/entities/CharacterDoc.h"
#include "game/Playfield.h"
#include "game/ZFCustomizer.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "game/entities/PuckVisuals.h"
#include "game/entities/SkaterFigure.h"
#include "gui/game/Settings.h"
#include "gut/app/GameApp.h"

namespace qor {

namespace {

constexpr const char* kPlayerBundle = "skater/player.bundle";
constexpr const char* kPlayerFigures[] = {"skater/skater.vis"};
constexpr const char* kPlayerMirror = "skater/skater-lod3.vis";
constexpr const char* kGoalkeeperFigures[] = {"skater/goalkeeper.vis", "skater/goalkeeper-lod1.vis",
                                              "skater/goalkeeper-lod2.vis"};
constexpr const char* kDefenderFigures[] = {"skater/defender.vis", "skater/defender-lod1.vis",
                                            "skater/defender-lod2.vis", "skater/defender-lod3.vis"};

} // namespace

const TSkaterLook& CBrevinarGame::GoalkeeperLook()
{
    static const TSkaterLook sLook{"skater/goalkeeper.bundle", kGoalkeeperFigures, kGoalkeeperFigures[2]};
    return sLook;
}

const TSkaterLook& CBrevinarGame::DefenderLook()
{
    static const TSkaterLook sLook{"skater/defender.bundle", kDefenderFigures, kDefenderFigures[3]};
    return sLook;
}

bool CBrevinarGame::DressSkater(CHumanEntity& skater, const TSkaterLook& look, const char* name)
{
    if (!mScene.IsOk()) return false;
    if (!mFigures) mFigures = new CSkaterFigures(mScene, mGfxManager, mContext->mStateMachines);
    return mFigures->Dress(skater, look.mBundle, look.mFigures, name, look.mMirror);
}

void CBrevinarGame::UndressSkater(const CHumanEntity* skater)
{
    if (mFigures) mFigures->Drop(skater);
}

bool CBrevinarGame::MakeDefenderJerseys(TCharacterDesc& desc)
{
    mDefenderJerseys.clear();
    // Without the team database the defenders keep their base textures.
    if (!mCustomizer || !mResources) return false;
    if (!LoadCharacterDoc(mResources, kDefenderCharacter, desc)) return false;
    mDefenderJerseys = GenerateJerseys(desc, gid_CDefender.c_str(), mCustomizer, mOpponentTeam, 0);
    return true;
}

void CBrevinarGame::PutJerseys(const CHumanEntity& skater, const TCharacterDesc& desc)
{
    // Every level the skater wears takes its jersey; an undressed skater has
    // none, but the document's numbers are still checked against what was
    // made.
    gfxScnObj levels[TCharacterDesc::kMaxLODValue + 1];
    unsigned count = 0;
    for (; count < std::size(levels); ++count) {
        const CSkaterFigure* figure = mFigures ? mFigures->Find(&skater, count) : nullptr;
        if (!figure) break;
        levels[count] = figure->GetObject();
    }
    (void)AssignJerseysToLevels(desc, mDefenderJerseys, levels, count);
    // The figure the ice reflects wears the lightest level's jersey.
    AssignJerseysToMirrors(desc, mDefenderJerseys, levels, count);
}

void CBrevinarGame::DeleteFigures()
{
    delete mFigures;
    mFigures = nullptr;
}

void CBrevinarGame::CreatePlayerObject()
{
    if (mPlayer) return;
    mPlayer = new CPlayer();
    mPlayer->SetContext(mContext.get());
    mPlayer->SetSettings(mSettings);
    if (mResources) mPlayer->LoadConstants(mResources);
    // The skaters' group is made now, so that it keeps its place among the
    // scene's groups (ahead of the rink's scenery) as when the player was
    // dressed here; the figure itself waits for DressPlayer.
    if (mScene.IsOk() && !mScene.FindGroup(HStrNS(CSkaterFigures::kGroup)).IsOk())
        (void)mScene.CreateGroup(HStrNS(CSkaterFigures::kGroup), res::CResRef(), true);
    mPlayerDressPending = true;
    mPlayer->StartupTracks();
    mPlayer->SetVisible(false);
}

void CBrevinarGame::DressPlayer()
{
    if (!mPlayer || !mPlayerDressPending) return;
    mPlayerDressPending = false;
    if (!DressSkater(*mPlayer, TSkaterLook{kPlayerBundle, kPlayerFigures, kPlayerMirror}, "Player")) return;
    mPlayer->StartupTracks();
    // The new figure shows as the player does (hidden until play shows him).
    mPlayer->SetVisible(mPlayer->mVisible);
}

void CBrevinarGame::LoadPlayer()
{
    if (!mPlayer) CreatePlayerObject();
    DressPlayer();
    RegisterEntity(mPlayer);
    const float width = mPlayfield ? mPlayfield->mWidth : 20.0f;
    mPlayer->SetInitialPos(GVec3<float>(width * 0.5f, 3.5f, 0.0f));
    mPlayer->SetInitialState(HS_Idle);
    auto* puck = new CPuck();
    if (mScene.IsOk()) (void)LoadPuckVisuals(*puck, mScene, mGfxManager);
    AdoptPuck(puck);
}

} // namespace qor
