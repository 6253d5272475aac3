// The graphics debug module's tool windows on the debug desktop.
#include <cstdint>

#include "gfx/api/CFrameDbg.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/gfxScene.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "gut/app/services/StateMachineSrv.h"
#include "sal/DebugLog.h"
#include "sal/display/IDisplay.h"
#include "vyn/mem/memory.h"

namespace qor {

namespace {

// Builds the debug desktop's main tool bar and answers its buttons, which open the package
// browser, inspect or clear the scene's groups, and list its cameras and objects on further tool
// bars. A list bar and its vector are filled together by a walk over the scene's frames, and each
// button carries the index of its entry. A click brings that index back, and the handler looks the
// frame up in the vector. Bar and vector must therefore be emptied and rebuilt together.
vynDebugWidget::TParams ToolBarParams()
{
    vynDebugWidget::TParams params;
    params.mFlags = 23;
    params.mColor = GVec4<float>(0.0f, 0.0f, 0.0f, 0.25f);
    return params;
}

// The index travels as the pointer's value and is never dereferenced: entry 3 becomes the pointer
// value 3, and IndexOf turns it back into 3. Nothing is allocated, so nothing has to be freed with
// the button.
void* IndexData(unsigned index) { return reinterpret_cast<void*>(std::uintptr_t(index)); }
std::uintptr_t IndexOf(void* user) { return reinterpret_cast<std::uintptr_t>(user); }

// Removes the buttons of a tool bar and closes it; the handle is emptied.
void CloseToolBar(vynDebugWidget& bar)
{
    if (!gfx::DbgWindowAlive(bar)) return;
    vynDebugWidgetToolBar(bar.Get()).ClearButtons();
    // The member is emptied before the widget is destroyed through this copy, so that anything
    // reached from Destroy no longer finds the closing bar in it.
    vynDebugWidget closing = bar;
    bar = vynDebugWidget();
    (void)closing.Destroy();
}

void NoFileDialog(const char* what)
{
    QOR_LOG(eLibGut, eLogWarning,
            "graphics debug module: no open-file dialog here to %s; open files from the "
            "package browser (\"Show FileSystem\")\n",
            what);
}

} // namespace

void CGfxDebugMode::InitDebugDesktop()
{
    if (!mEngine) return;
    vynDebugDesktop desktop = mEngine->GetDebugDesktop();
    if (!desktop.IsOk()) return;
    // The display less a band at the top, faintly darkened.
    const sal::IDisplay* display = mEngine->GetDisplay();
    const float width = display ? static_cast<float>(display->GetWidth()) : 0.0f;
    const float height = display ? static_cast<float>(display->GetHeight()) : 0.0f;
    // A display 720 high gives 710 here. A height of 10 or less, or no display at all, gives 0
    // instead of a negative height.
    desktop.SetRectangle(GVec2<float>(0.0f, 10.0f), GVec2<float>(width, height > 10.0f ? height - 10.0f : 0.0f));
    desktop.SetBackgroundColor(GVec4<float>(0.0f, 0.0f, 0.0f, 0.1f));
    // A repeated call closes the former bar first; otherwise the assignment below would drop the
    // handle CloseToolWindows needs to close it.
    CloseToolBar(mMainBar);
    vynDebugWidgetToolBar bar = desktop.CreateToolBar(vynDebugDesktop::HashString("GFX Groups"), ToolBarParams());
    mMainBar = bar;
    if (!bar.IsOk()) return;
    const struct {
        const char* caption;
        void (CGfxDebugMode::*handler)(void*);
    } buttons[] = {
        {"Mount pak file", &CGfxDebugMode::OnMountPak},   {"Show FileSystem", &CGfxDebugMode::OnShowFileSystem},
        {"Show Gfx Groups", &CGfxDebugMode::OnShowGfx},   {"Create Gfx Groups", &CGfxDebugMode::OnCreateGfx},
        {"Clear Gfx Groups", &CGfxDebugMode::OnClearGfx}, {"Show Cameras", &CGfxDebugMode::OnShowCameras},
        {"Show Objects", &CGfxDebugMode::OnShowObjects},
    };
    // All these handlers ignore their argument, so the buttons carry a null one.
    for (const auto& b : buttons)
        (void)bar.AddToolButton(b.caption, vynDebugWidget::TOnClick(this, b.handler), nullptr);
    // Below the application's "Debug" tool bar, which takes the last 200
    // units of the top right from 50 down: on top of it, each bar would hide
    // the other's buttons from the pointer, and left of it lie the tweak
    // panels the "Debug" bar opens.
    bar.SetPos(GVec2<float>(width > 200.0f ? width - 200.0f : 0.0f, 220.0f));
}

void CGfxDebugMode::CloseToolWindows()
{
    CloseToolBar(mMainBar);
    CloseToolBar(mCameraBar);
    CloseToolBar(mObjectBar);
    mCameraList.clear();
    mObjectList.clear();
    // The navigator's destructor closes its own window. The pointer is nulled afterwards so that
    // OnShowFileSystem makes a new navigator instead of using the deleted one.
    vyn::mem::Delete(mPakNavigator);
    mPakNavigator = nullptr;
}

void CGfxDebugMode::OnMountPak(void*) { NoFileDialog("mount a package"); }

void CGfxDebugMode::OnCreateGfx(void*) { NoFileDialog("create a group"); }

void CGfxDebugMode::OnClearGfx(void*) { ClearScene(); }

void CGfxDebugMode::OnShowFileSystem(void*)
{
    CGameApp* app = CGameApp::GetInstance();
    vyn::io::IFileSystem* package = app ? app->GetPakFS() : nullptr;
    if (!mEngine || !package) return;
    if (!mPakNavigator) mPakNavigator = vyn::mem::New<CPakNavigator>();
    if (!mPakNavigator) return;
    // One navigator serves every click: ResetTree closes its window and lists the package anew, so
    // a second click refreshes the listing and does not open another window.
    mPakNavigator->ResetTree(package);
    mPakNavigator->SetOnOpen(CPakNavigator::TOnOpen(this, &CGfxDebugMode::OnOpenFromPak));
}

// Called by the navigator, which judges the type by the file's extension without letter case:
// "obj", "grp" and "scn" are groups, "anm" is an animation, and the rest are ignored here. For the
// length of this call the file-system stack works in the package's own working folder, so loading
// has to happen before returning.
void CGfxDebugMode::OnOpenFromPak(const vyn::io::CFileId& file, CPakNavigator::EFileType type)
{
    if (type == CPakNavigator::eGroupFile)
        (void)CreateGrp(file);
    else if (type == CPakNavigator::eAnimFile)
        (void)SetAnimationToSelection(file);
}

void CGfxDebugMode::OnShowGfx(void*)
{
    if (!mEngine) return;
    const gfxScene& scene = mEngine->GetScene();
    for (unsigned i = 0; i < scene.GetGroupCount(); ++i) scene.GetGroup(i).GetFrame().CreateDbgInspector();
}

void CGfxDebugMode::OnShowCameras(void*)
{
    // The old bar goes together with the old list: its buttons hold positions that would name
    // other cameras once the list is refilled.
    CloseToolBar(mCameraBar);
    mCameraList.clear();
    if (!mEngine) return;
    vynDebugWidgetToolBar bar =
        vynGetDebugDesktop().CreateToolBar(vynDebugDesktop::HashString("Select Camera"), ToolBarParams());
    // The "ArcBall Camera" button carries index 0 because mOwnCamera is the first entry pushed
    // into the emptied list. The first camera found in the scene then gets 1.
    mCameraBar = bar;
    (void)bar.AddToolButton("ArcBall Camera", vynDebugWidget::TOnClick(this, &CGfxDebugMode::OnSelectCamera),
                            IndexData(0));
    (void)mCameraList.push_back(mOwnCamera);
    const gfxScene& scene = mEngine->GetScene();
    for (unsigned i = 0; i < scene.GetGroupCount(); ++i) AddToolCameras(scene.GetGroup(i).GetFrame());
}

// Walks siblings in the loop and children by recursion, so a camera is listed before the cameras
// below it. An empty frame ends a level, which is also how a frame without children is handled.
void CGfxDebugMode::AddToolCameras(gfxScnFrame frame)
{
    vynDebugWidgetToolBar bar(mCameraBar.Get());
    for (; frame.IsOk(); frame = frame.GetNextSibling()) {
        gfx::CScnFrame* f = frame.Get();
        if (f->GetType() == gfx::eFrameType_Camera) {
            // The camera keeps the projection it was given: choosing it from
            // the list makes it current as it is.
            const unsigned index = mCameraList.size();
            if (mCameraList.push_back(gfxScnCam(static_cast<gfx::CScnCam*>(f))))
                (void)bar.AddToolButton(frame.GetName().c_str(),
                                        vynDebugWidget::TOnClick(this, &CGfxDebugMode::OnSelectCamera),
                                        IndexData(index));
        }
        AddToolCameras(frame.GetFirstChild());
    }
}

void CGfxDebugMode::OnSelectCamera(void* index)
{
    const std::uintptr_t i = IndexOf(index);
    // The range is tested on the full-width value, before the cast to unsigned could cut it. The
    // entry is tested too, since mOwnCamera was listed without a check and may be empty.
    if (!mEngine || i >= mCameraList.size() || !mCameraList[static_cast<unsigned>(i)].IsOk()) return;
    mEngine->SetCamera(mCameraList[static_cast<unsigned>(i)]);
}

void CGfxDebugMode::OnShowObjects(void*)
{
    CloseToolBar(mObjectBar);
    mObjectList.clear();
    if (!mEngine) return;
    mObjectBar = vynGetDebugDesktop().CreateToolBar(vynDebugDesktop::HashString("Select Object"), ToolBarParams());
    const gfxScene& scene = mEngine->GetScene();
    for (unsigned i = 0; i < scene.GetGroupCount(); ++i) AddToolObjects(scene.GetGroup(i).GetFrame());
}

void CGfxDebugMode::AddToolObjects(gfxScnFrame frame)
{
    vynDebugWidgetToolBar bar(mObjectBar.Get());
    for (; frame.IsOk(); frame = frame.GetNextSibling()) {
        gfx::CScnFrame* f = frame.Get();
        if (f->GetType() == gfx::eFrameType_Object) {
            const unsigned index = mObjectList.size();
            // Both buttons of an object carry the same index: its name selects the object, and "+"
            // opens its debug info.
            if (mObjectList.push_back(gfxScnObj(static_cast<gfx::CScnObj*>(f)))) {
                (void)bar.AddToolButton(frame.GetName().c_str(),
                                        vynDebugWidget::TOnClick(this, &CGfxDebugMode::OnSelectObject),
                                        IndexData(index));
                (void)bar.AddToolButton("+", vynDebugWidget::TOnClick(this, &CGfxDebugMode::OnShowObject),
                                        IndexData(index));
            }
        }
        AddToolObjects(frame.GetFirstChild());
    }
}

void CGfxDebugMode::OnSelectObject(void* index)
{
    const std::uintptr_t i = IndexOf(index);
    if (i >= mObjectList.size()) return;
    SelectObject(gfxScnFrame(mObjectList[static_cast<unsigned>(i)].Get()), true);
}

void CGfxDebugMode::OnShowObject(void* index)
{
    const std::uintptr_t i = IndexOf(index);
    if (i >= mObjectList.size()) return;
    // The list holds objects, while the debug info is made from a frame, so the entry is wrapped
    // in a frame handle first.
    const gfxScnFrame frame(mObjectList[static_cast<unsigned>(i)].Get());
    gfxFrameDbgInfo info = frame.CreateDbgInfo();
    CGameApp* app = CGameApp::GetInstance();
    // The state machine button is offered only while the application has the service for it.
    if (app && app->GetService<CStateMachineSrv>())
        info.AddButton(gfxFrameDbgInfo::HashString("Set StateMachine"),
                       gfx::CFrameDbgInfo::TCallback(this, &CGfxDebugMode::OnCreateStateMachine));
}

void CGfxDebugMode::OnCreateStateMachine(gfxScnFrame& frame)
{
    // Frames that are empty or not objects are dropped silently, before the warning is logged.
    if (!frame.IsOk() || frame.GetType() != gfx::eFrameType_Object) return;
    NoFileDialog("set a state machine");
}

} // namespace qor
