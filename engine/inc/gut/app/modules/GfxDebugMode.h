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
#include "gfx/api/gfxAnimation.h"
#include "gfx/api/gfxScnFrame.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnObj.h"
#include "gut/anm/dbg/DebugSkeleton.h"
#include "gut/app/GameModule.h"
#include "gut/app/modules/GfxDebugModeBindings.h"
#include "gut/app/modules/dbg/PakNavigator.h"
#include "numeric/vector.h"
#include "phy/col/FixedVol.h"
#include "res/CResRef.h"
#include "vyn/InputEvents.h"
#include "vyn/io/FileId.h"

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
    // camera frames the new selection, at the first frame that draws it
    // with a volume when it has none yet (content loaded this frame). The
    // same frame again does nothing.
    void SelectObject(const gfxScnFrame& frame, bool moveCamera);
    // Selection from outside: only when the application's module is enabled
    // and (without force) has no selection yet.
    static void Select(const gfxScnFrame& frame, bool force);

    void ActiveFreeController();
    void ActiveArcBallController();
    void ActiveDefaultCamera();
    // The centre and the largest half-width of the selection's volume, or of
    // the whole scene's when nothing is selected. An object with nothing to
    // draw, which never has a volume, counts by its nodes (a skeleton's
    // joints), each widened by half a unit, and is framed at once.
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

    // ---- Content ---------------------------------------------------------------------
    // Files are read only inside the game's data: a name that is absolute or
    // climbs out with ".." is refused like a file that cannot be loaded. A
    // load that fails changes nothing: no group, no dummy object, the
    // selection and its controllers as they were.

    // Loads a group file into the scene (named after the file, drawn) and
    // selects its first object, else its root frame, framing it with the
    // camera. The group, or an empty handle when the file gave no document.
    gfxScnGrp CreateGrp(const vyn::io::CFileId& file);
    // The same for a document in hand (empty: nothing is created).
    gfxScnGrp CreateGrp(const HStrNS& name, const res::CResRef& document);
    // Plays an animation file on the selection; with nothing selected on a
    // new dummy object ("DummyObj%d" in the scene's "DummyGroup"), which is
    // selected and shown with its skeleton. A character animation goes only
    // to an object (its hierarchy's base layer and its property animation),
    // any other to an object or a group. False when the file gave no
    // animation.
    bool CreateAnim(const vyn::io::CFileId& file);
    bool CreateAnim(const res::CResRef& animation);
    // The character flag of an animation: set only on a keyframe animation
    // resource that says so; any other document is no character animation.
    static bool IsCharacterAnimation(const res::CResRef& animation);
    // Attaches the state machine of a bundle file as the animation controller
    // of the selected object, or of a new dummy object, and shows its debug
    // view. False (nothing changed) without the state-machine service, or
    // when the bundle cannot be loaded or no controller is made.
    bool CreateStateMachine(const vyn::io::CFileId& file);
    // CreateGrp, then CreateAnim (CreateStateMachine) on what it selected;
    // nothing more when the group could not be loaded.
    bool CreateGrpWithAnim(const vyn::io::CFileId& group, const vyn::io::CFileId& animation);
    bool CreateGrpWithStateMachine(const vyn::io::CFileId& group, const vyn::io::CFileId& stateMachine);
    // Plays an animation file on the selection only (no dummy object, no
    // character test); false without a selection or an animation.
    bool SetAnimationToSelection(const vyn::io::CFileId& file);
    // "DummyObj%d" with the dummy counter, which then counts on; never reset.
    HStrNS GetNewDummyName();
    int GetDummyCounter() const { return mDummyCounter; }
    // The selected object's base hierarchy animation or the selected group's
    // hierarchy animation; the selected object's or group's property
    // animation. Empty handles for anything else.
    gfxAnimation GetSelectionHierarchyAnim() const;
    gfxAnimation GetSelectionPropAnim() const;
    // Volumes of an object and of a group, as GetSelectionBV; false for an
    // empty handle.
    bool GetBV(const gfxScnObj& object, phy::col::FixedVol<float>& volume) const;
    bool GetBV(const gfxScnGrp& group, phy::col::FixedVol<float>& volume) const;
    // Corners of the selection's volume; (1, 1, 1) and (0, 0, 0) when it has
    // none.
    void GetSelectionMinMax(GVec3<float>& minimum, GVec3<float>& maximum) const;
    // Swaps the selected object's root controller: a root animable becomes a
    // root interpolator, anything else (none included) a root animable.
    void ToogleRootController();

    // The actions the module adds to the inspection of cameras ("Set
    // active": make it the engine's camera) and of objects and groups
    // ("Select on debug mode": select and frame it), also when inspected as
    // frames. Registered while entered; no actions for a null object.
    bool GetBindingActions(dtl::TTypeId type, CPropTable& actions, const void* object);
    bool DoBindingAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);

    // The content named by the application's start parameters "mesh",
    // "anim" and "state_machine": a group alone, with an animation or with a
    // state machine, or a state machine alone on a dummy object. Names
    // outside the game's data are refused.
    void LoadDefaultParams();
    static constexpr const char* kParamMesh = "mesh";
    static constexpr const char* kParamAnim = "anim";
    static constexpr const char* kParamStateMachine = "state_machine";

    // ---- Tool windows ----------------------------------------------------------------
    // The desktop's "GFX Groups" tool bar (entering builds it): mount a
    // package, show the package browser, open the frame inspectors of the
    // scene's groups, create a group, clear the scene, and list the cameras
    // and the objects on tool bars of their own. Leaving closes them all.
    void InitDebugDesktop();
    // Without an open-file dialog, mounting a package and creating a group
    // from a chosen file say so in the log and change nothing; the browser
    // opens files.
    void OnMountPak(void* user);
    void OnShowFileSystem(void* user);
    void OnShowGfx(void* user);
    void OnCreateGfx(void* user);
    void OnClearGfx(void* user);
    // Rebuild the "Select Camera" ("Select Object") tool bar from the scene's
    // groups, depth first, each frame before its children. Listing cameras
    // leaves their projections as they are.
    void OnShowCameras(void* user);
    void OnShowObjects(void* user);
    // The buttons of the lists: the index in the list (past it: nothing).
    // Camera 0 is the module's own.
    void OnSelectCamera(void* index);
    void OnSelectObject(void* index);
    void OnShowObject(void* index);
    void AddToolCameras(gfxScnFrame frame);
    void AddToolObjects(gfxScnFrame frame);
    void OnCreateStateMachine(gfxScnFrame& frame);
    // Group files become groups; animation files play on the selection.
    void OnOpenFromPak(const vyn::io::CFileId& file, CPakNavigator::EFileType type);
    const vynDebugWidget& GetMainToolBar() const { return mMainBar; }
    const vynDebugWidget& GetCameraToolBar() const { return mCameraBar; }
    const vynDebugWidget& GetObjectToolBar() const { return mObjectBar; }
    const dtl::svector<gfxScnCam>& GetCameraList() const { return mCameraList; }
    const dtl::svector<gfxScnObj>& GetObjectList() const { return mObjectList; }
    CPakNavigator* GetPakNavigator() const { return mPakNavigator; }

private:
    void CloseToolWindows();
    vynDebugWidget mMainBar;
    vynDebugWidget mCameraBar;
    vynDebugWidget mObjectBar;
    dtl::svector<gfxScnCam> mCameraList;
    dtl::svector<gfxScnObj> mObjectList;
    CPakNavigator* mPakNavigator = nullptr;

    void EndActive();
    // Frames the selection with the orbit camera and hands over to the free
    // camera.
    void FrameSelection();
    // The selection's volume; false when it has none (or an empty one).
    bool SelectionVolume(phy::col::FixedVol<float>& volume) const;
    // Registers (or removes) the module's binder, its expose entry and its
    // actions on cameras, objects and frames.
    void Expose(bool on);
    vyn::TBindHolder FrameActions();
    bool OwnCameraIsCurrent() const;
    GVec2<float> ToDisplayPixels(const vyn::input::TMouseEvent& mouse) const;
    void Pick(const vyn::input::TMouseEvent& event);
    // The selected object's skeleton, or null.
    gutDebugSkeleton* SelectedSkeleton();
    // The selection as an object or group handle (empty for anything else).
    gfxScnObj SelectedObject() const;
    gfxScnGrp SelectedGroup() const;
    // A new object in the scene's "DummyGroup" (made when missing) from
    // `make`, selected with its skeleton shown; false when none was made.
    template <class TMake> bool MakeDummy(TMake make);

    TGfxDebugModeBindings mBinder;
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
    int mDummyCounter = 0;
    // The selection asked to be framed before it had a volume.
    bool mFramePending = false;
};

} // namespace qor
