#pragma once
// The graphics debug module: turns the running game into a scene viewer.
// The application adds it disabled; while it is enabled it drives the
// camera that was current on entering with the debug camera controllers,
// draws the world axes, a reference grid, a yellow box around the selection
// and the debug skeletons it shows, picks scene objects by taps and keeps
// one selection shared with the expose registry. The game keeps running.
//
// It also carries the engine's debug desktop: while entered the desktop takes
// the display less a band of 10 pixels at the top, is updated and drawn every
// frame, and is offered mouse and key events before anything else
// (OfferToDesktop, called by the application ahead of every module).
//
// Entering pushes the engine's resolution and sets 1024 x 768; leaving pops
// it, once, however the module was switched (key, command, game state).
#include "dtl/vector.h"
#include "gfx/api/gfxScnCam.h"
#include "gfx/api/gfxScnFrame.h"
#include "gut/anm/dbg/DebugSkeleton.h"
#include "gut/app/GameModule.h"
#include "numeric/vector.h"
#include "phy/col/FixedVol.h"
#include "vyn/InputEvents.h"

namespace qor {

class CEngine;
class ICameraCtrl;
class CPropController;
class CArcBallCamera;

class CGfxDebugMode : public CGameModule<CGfxDebugMode> {
public:
    enum EController : int { eEditController = 0, eArcBallController = 1, eFreeController = 2, eControllerCount = 3 };
    // Engine key codes the module acts on (with bit 0 of the flag word, on
    // release), and the one that is held for group picking.
    static constexpr unsigned int kKeyFreeController = 64;
    static constexpr unsigned int kKeySkeleton = 54;
    static constexpr unsigned int kKeyRootController = 46;
    static constexpr unsigned int kKeyStartContent = 61;
    static constexpr unsigned int kKeyGroupPicking = 19;
    static constexpr int kDebugWidth = 1024;
    static constexpr int kDebugHeight = 768;

    // The engine the module works on while entered (null: it stays inert).
    explicit CGfxDebugMode(CEngine* engine = nullptr) : mHost(engine) {}
    ~CGfxDebugMode() override;

    void OnEnter() override;
    void OnLeave() override;
    void Update(const TStepRecord& step) override;
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event) override;
    bool OnMouseEvent(const vyn::input::TMouseEvent& event) override;
    bool OnAccelerometerEvent(const vyn::input::TAccelerometerEvent&) override { return false; }
    HStrNS GetName() const override { return HStrNS("GfxDebug"); }

    // While entered: the desktop's answer for a mouse or key event (true:
    // taken, nothing else sees it); false otherwise. Pointer positions are
    // turned from reference units into the display pixels the desktop lies
    // in.
    bool OfferToDesktop(const vyn::input::TInputEvent& event);
    bool IsShowing() const { return mEngine != nullptr; }

    // The module's drawing and controller update, once per rendered frame.
    void Render(unsigned int elapsedMs);

    CEngine* GetEngine() const { return mEngine; }
    const gfxScnFrame& GetSelection() const { return mSelection; }
    int GetActiveController() const { return mActive; }
    ICameraCtrl* GetController(int index) const
    {
        return index >= 0 && index < eControllerCount ? mControllers[index] : nullptr;
    }
    bool IsGroupPicking() const { return mGroupPicking; }
    const dtl::svector<gutDebugSkeleton>& GetSkeletons() const { return mSkeletons; }

    // Makes the frame the selection (empty: clears it); with moveCamera the
    // camera frames the new selection. The same frame again does nothing.
    void SelectObject(const gfxScnFrame& frame, bool moveCamera);
    // Selection from outside: only when the application's module is enabled
    // and (without force) has no selection yet.
    static void Select(const gfxScnFrame& frame, bool force);

    void ActiveFreeController();
    void ActiveArcBallController();
    void ActiveDefaultCamera();
    // The centre and the largest half-width of the selection's volume, or of
    // the whole scene's when nothing is selected.
    void GetArcBallTargetDist(GVec3<float>& target, float& distance) const;

    // Volumes: an object's is that of its spatial node (world space; an
    // object outside the spatial manager has none); a group's merges those of
    // its objects. False for anything else.
    bool GetSelectionBV(phy::col::FixedVol<float>& volume) const;
    bool GetBVRec(const gfxScnFrame& frame, phy::col::FixedVol<float>& volume) const;
    // Index of the object's skeleton in the list, or the list's length.
    unsigned FindSkeleton(const gfx::CScnObj* object) const;
    // Cycles the selected object's skeleton: none, boxes, lines, none.
    void ToogleSkeletonShow();
    // The up convention of the selected object's skeleton: Z-forward becomes
    // Y-up, Z-up and Y-up become Z-forward. Nothing for an object without a
    // skeleton or a selection that is not an object.
    void ToogleSkeletonConvention();
    void SetSkeletonConvention(gutDebugSkeleton::EUpConvention convention);

    // Clears the selection (the scene-scripting service calls it when it
    // clears its scene); ClearScene then removes every group from the
    // engine's scene. Skeletons stay until the next update drops those of
    // released objects.
    void ClearState();
    void ClearScene();

private:
    void EndActive();
    bool OwnCameraIsCurrent() const;
    GVec2<float> ToDisplayPixels(const vyn::input::TMouseEvent& mouse) const;
    void Pick(const vyn::input::TMouseEvent& event);
    // The selected object's skeleton, or null.
    gutDebugSkeleton* SelectedSkeleton();

    CEngine* mHost;             // given at construction
    CEngine* mEngine = nullptr; // set while entered
    gfxScnCam mOwnCamera;
    gfxScnFrame mSelection;
    CPropController* mProp = nullptr;
    ICameraCtrl* mControllers[eControllerCount] = {};
    CArcBallCamera* mArcBall = nullptr; // mControllers[1], with its own interface
    int mActive = eFreeController;
    dtl::svector<gutDebugSkeleton> mSkeletons;
    bool mGroupPicking = true;
    bool mPushedResolution = false;
};

} // namespace qor
