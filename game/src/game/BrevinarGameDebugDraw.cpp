// Play's debug layers: what each layer the program switched on draws of the
// frame's play, through the debug-draw object of the play context.
#include "game/BrevinarGame.h"
#include "game/DebugLayers.h"
#include "game/InputManager.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"
#include "game/entities/Defender.h"
#include "game/entities/GoalKeeper.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "gfx/api/CScene.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gut/app/Engine.h"

namespace qor {

namespace {

bool On(std::uint32_t layers, EDebugLayer layer) { return (layers & DebugLayerBit(layer)) != 0; }

// The two layers are independent, so labels can be shown without shapes. The label pairs the given
// name with the skater's current state name.
void DrawSkater(vyn::dbg::IGuiDebugObj& draw, std::uint32_t layers, const CHumanEntity& skater, const char* name)
{
    if (On(layers, EDebugLayer::Skaters)) DrawSkaterShape(draw, skater.mPos, skater.mRadius);
    if (On(layers, EDebugLayer::Labels)) DrawSkaterLabel(draw, skater.mPos, name, skater.SMCurrentStateName());
}

} // namespace

// Draws from the play's present state and changes no play object itself. Each pointer is tested
// before use, so a partly built play draws what it has.
void CBrevinarGame::DrawDebugLayers() const
{
    const CPlayContext& context = Context();
    const std::uint32_t layers = context.mDebugLayers;
    vyn::dbg::IGuiDebugObj* draw = context.mDebugDraw;
    if (layers == 0 || !draw) return;

    // The volumes layer turns every switch of the scene's spatial index on;
    // the engine's frame draws what the switches ask for, once.
    if (On(layers, EDebugLayer::Volumes) && context.mEngine) {
        // The scene and its spatial index may each be missing, in which case the layer does
        // nothing. The switches are added with OR, so flags already set there survive.
        gfx::CScene* scene = context.mEngine->GetScene().Get();
        if (gfx::CSpatialMgr* spatial = scene ? scene->GetSpatialMgr() : nullptr)
            spatial->mDebugFlags |= gfx::CSpatialMgr::kDrawNodes | gfx::CSpatialMgr::kDrawItems |
                                    gfx::CSpatialMgr::kDrawObjVol | gfx::CSpatialMgr::kDrawObjSphere;
    }
    if (On(layers, EDebugLayer::Controls) && mInputManager) mInputManager->RenderControls(*draw);
    if (On(layers, EDebugLayer::Rink) && mPlayfield) DrawRinkLayer(*draw, *mPlayfield);
    if (mPlayer) DrawSkater(*draw, layers, *mPlayer, "Player");
    // The list may hold empty slots, which are skipped.
    for (const CDefender* defender : mDefenders)
        if (defender) DrawSkater(*draw, layers, *defender, "Defender");
    if (mGoalKeeper) DrawSkater(*draw, layers, *mGoalKeeper, "Goalkeeper");
    // The puck has no layer of its own and appears with the skaters' shapes.
    if (mPuck && On(layers, EDebugLayer::Skaters)) DrawPuckShape(*draw, mPuck->mPos, mPuck->mRadius);
    if (On(layers, EDebugLayer::Cameras)) {
        // The filming camera is treated apart from the rest: the others show their frustums, while
        // it shows the target it follows, if it has one. With no current camera, all the listed
        // ones get a frustum.
        const CBrevinarCamera* current = mCameraManager.mCurrentCamera;
        for (const auto& entry : mCameraManager.mCameras) {
            const CBrevinarCamera* camera = entry.second;
            if (camera && camera != current) DrawCameraFrustum(*draw, camera->Eye, camera->LookAt, camera->Up);
        }
        if (current && current->Target) DrawCameraTarget(*draw, current->Target->mPos);
    }
}

} // namespace qor
