// The graphics debug module's tool windows on an application with a
// graphics device: the "GFX Groups" tool bar made on entering, the camera
// and object lists (depth first, group by group, rebuilt on every press),
// their buttons, and everything closed on leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_app_fixture.h"
#include "engine_fixture.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/modules/GfxDebugMode.h"
#include "vyn/dbg/dsk/TextCtrl.h"
#include "vyn/dbg/dsk/Widget.h"

namespace qor {
namespace {

using Lines = std::vector<std::string>;

// The captions of every button inside a control, in layout order.
void Captions(const vyn::dbg::dsk::ICtrl* ctrl, Lines& out)
{
    // A button's caption is pushed before its own children are searched, and a child's whole
    // subtree is finished before its next sibling, so nested rows come out in reading order. A
    // null control runs the loop zero times and adds nothing.
    for (const vyn::dbg::dsk::ICtrl* c = ctrl ? ctrl->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
        if (const auto* b = dynamic_cast<const vyn::dbg::dsk::CButtonCtrl*>(c)) out.push_back(b->GetText());
        Captions(c, out);
    }
}
Lines Buttons(const vynDebugWidget& bar)
{
    Lines out;
    // A closed tool bar has no widget to dereference, so it gives an empty list instead of a
    // crash.
    if (bar.IsOk()) Captions(bar.Get()->GetContent(), out);
    return out;
}

class GfxDebugTools : public CGraphicsAppFixture {
protected:
    void SetUp() override
    {
        SetUpWithGL();
        // A skip inside SetUpWithGL only returns from that helper. Without this check the
        // application would still be started on a machine that has no context.
        if (IsSkipped()) return;
        StartApp();
        // The ASSERTs in StartApp likewise leave only StartApp, so a failed start has to stop the
        // set-up here before mApp is dereferenced.
        if (HasFatalFailure()) return;
        gfxScene& scene = mApp->GetEngine()->GetScene();
        ASSERT_TRUE(scene.IsOk());
        // The order of creation fixes the indices the tests use. Objects count skater 0, puck 1,
        // fan 2; cameras count cam1 1 and cam2 2, because index 0 of the camera list is the
        // module's own camera.
        gfxScnGrp team = scene.CreateGroup(gfx::THStr("team"), res::CResRef(), true);
        for (const char* name : {"skater", "puck"})
            ASSERT_TRUE(team.CreateDbgObject(gfx::THStr(name), res::CResRef()).IsOk());
        mCam1 = team.CreateCamera(gfx::THStr("cam1"), res::CResRef(), true);
        gfxScnGrp crowd = scene.CreateGroup(gfx::THStr("crowd"), res::CResRef(), true);
        mCam2 = crowd.CreateCamera(gfx::THStr("cam2"), res::CResRef(), true);
        ASSERT_TRUE(crowd.CreateDbgObject(gfx::THStr("fan"), res::CResRef()).IsOk());
        ASSERT_TRUE(mCam1.IsOk() && mCam2.IsOk());
        mApp->ShowGfxDebugModule();
        CGameModuleManager* manager = mApp->GetModuleManager();
        // The manager finds the module by its class type, and the cast is unchecked. A null result
        // stays null through static_cast, so the ASSERT_NE below still catches a module that was
        // not found.
        mModule = static_cast<CGfxDebugMode*>(
            manager->GetGameModule(manager->GetGameModuleIDFromType(CGfxDebugMode::GetClassType())));
        ASSERT_NE(mModule, nullptr);
        ASSERT_TRUE(mModule->IsShowing());
    }
    void TearDown() override
    {
        // The handles are emptied before the application ends, so the fixture keeps no reference
        // into a scene that is being torn down.
        mCam1 = mCam2 = gfxScnCam();
        // TearDown also runs after a skipped or failed SetUp, when mApp may still be null.
        if (mApp) mApp->End();
        CAppFixture::TearDown();
    }

    // Borrowed from the application's module manager and not deleted here. It stays usable after
    // the module is hidden, which the tests of leaving depend on.
    CGfxDebugMode* mModule = nullptr;
    gfxScnCam mCam1, mCam2;
};

TEST_F(GfxDebugTools, EnteringPutsTheGroupsToolBarOnTheDesktopAndLeavingTakesEverythingAway)
{
    ASSERT_TRUE(mModule->GetMainToolBar().IsOk());
    EXPECT_STREQ(mModule->GetMainToolBar().Get()->GetTitle(), "GFX Groups");
    EXPECT_EQ(Buttons(mModule->GetMainToolBar()),
              (Lines{"Mount pak file", "Show FileSystem", "Show Gfx Groups", "Create Gfx Groups", "Clear Gfx Groups",
                     "Show Cameras", "Show Objects"}));
    // Both list windows are opened first; otherwise the checks after leaving would pass merely
    // because nothing had been there to close.
    mModule->OnShowCameras(nullptr);
    mModule->OnShowObjects(nullptr);
    ASSERT_TRUE(mModule->GetCameraToolBar().IsOk() && mModule->GetObjectToolBar().IsOk());

    mApp->HideGfxDebugModule();
    EXPECT_FALSE(mModule->GetMainToolBar().IsOk());
    EXPECT_FALSE(mModule->GetCameraToolBar().IsOk());
    EXPECT_FALSE(mModule->GetObjectToolBar().IsOk());
    EXPECT_TRUE(mModule->GetObjectList().empty());
    EXPECT_TRUE(mModule->GetCameraList().empty());
    mApp->ShowGfxDebugModule();
    EXPECT_TRUE(mModule->GetMainToolBar().IsOk()) << "entering again builds it again";
}

TEST_F(GfxDebugTools, CamerasAreListedDepthFirstGroupByGroupAndKeepTheirProjections)
{
    // Projections unlike the one a listing used to force (0.53, 0.005).
    mCam1.SetProjectionFOV(1.0f, 1.5f, 0.1f, 500.0f, true);
    mCam2.SetProjectionFOV(0.8f, 2.0f, 0.25f, 800.0f, true);
    // Both values are read back from the cameras before any listing, so the later comparison is
    // with what the cameras really stored.
    const float fov = mCam1.GetFOV(true);
    const float near = mCam2.GetNear();
    // The second round repeats the same checks: a list that was appended to instead of rebuilt
    // would have more than three entries by then.
    for (int press = 0; press < 2; ++press) {
        mModule->OnShowCameras(nullptr);
        EXPECT_STREQ(mModule->GetCameraToolBar().Get()->GetTitle(), "Select Camera");
        const Lines buttons = Buttons(mModule->GetCameraToolBar());
        ASSERT_EQ(buttons.size(), 3u) << "not doubled by a second press";
        EXPECT_EQ(buttons[0], "ArcBall Camera");
        EXPECT_STRCASEEQ(buttons[1].c_str(), "cam1");
        EXPECT_STRCASEEQ(buttons[2].c_str(), "cam2");
        ASSERT_EQ(mModule->GetCameraList().size(), 3u);
        // Comparing the underlying pointers proves that the entries are the very cameras of the
        // scene, not others that share a name.
        EXPECT_EQ(mModule->GetCameraList()[1].Get(), mCam1.Get());
        EXPECT_EQ(mModule->GetCameraList()[2].Get(), mCam2.Get());
    }
    EXPECT_FLOAT_EQ(mCam1.GetFOV(true), fov) << "listing leaves the projection alone";
    EXPECT_FLOAT_EQ(mCam2.GetNear(), near);
    EXPECT_FLOAT_EQ(near, 0.25f);

    // Taken before any selection, while the engine still uses the camera that the module set on
    // entering; the last check of the test compares with it.
    const gfxScnCam own = mApp->GetEngine()->GetCamera();
    // The pointer argument carries a list index, not an address: 2 picks cam2, 3 is one past the
    // three entries and changes nothing, and nullptr is index 0.
    mModule->OnSelectCamera(reinterpret_cast<void*>(std::uintptr_t(2)));
    EXPECT_EQ(mApp->GetEngine()->GetCamera().Get(), mCam2.Get());
    mModule->OnSelectCamera(reinterpret_cast<void*>(std::uintptr_t(3))); // past the list
    EXPECT_EQ(mApp->GetEngine()->GetCamera().Get(), mCam2.Get());
    mModule->OnSelectCamera(nullptr);
    EXPECT_EQ(mApp->GetEngine()->GetCamera().Get(), own.Get()) << "index 0 is the module's own camera";
}

TEST_F(GfxDebugTools, ObjectsHaveANameButtonAndAPlusThatSelectAndShowThem)
{
    mModule->OnShowObjects(nullptr);
    mModule->OnShowObjects(nullptr);
    EXPECT_STREQ(mModule->GetObjectToolBar().Get()->GetTitle(), "Select Object");
    const Lines buttons = Buttons(mModule->GetObjectToolBar());
    // Two buttons per object, so three objects give six captions: the two of team first, then the
    // one of crowd.
    const Lines expect = {"skater", "+", "puck", "+", "fan", "+"};
    ASSERT_EQ(buttons.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_STRCASEEQ(buttons[i].c_str(), expect[i].c_str()) << i;
    ASSERT_EQ(mModule->GetObjectList().size(), 3u);

    mModule->OnSelectObject(reinterpret_cast<void*>(std::uintptr_t(1)));
    ASSERT_TRUE(mModule->GetSelection().IsOk());
    EXPECT_STRCASEEQ(mModule->GetSelection().GetName().c_str(), "puck");
    mModule->OnSelectObject(reinterpret_cast<void*>(std::uintptr_t(9))); // past the list: nothing
    EXPECT_STRCASEEQ(mModule->GetSelection().GetName().c_str(), "puck");

    // Index 2 is fan, the last object.
    mModule->OnShowObject(reinterpret_cast<void*>(std::uintptr_t(2)));
    const gfxScnFrame fan(mModule->GetObjectList()[2].Get());
    EXPECT_TRUE(fan.Get()->GetDbgInfo() != nullptr) << "\"+\" opens the object's debug info";
    // One past the last index; there is nothing to compare, the call only has to return.
    mModule->OnShowObject(reinterpret_cast<void*>(std::uintptr_t(3)));
}

TEST_F(GfxDebugTools, ShowFileSystemBrowsesTheMountedPackage)
{
    mModule->OnShowFileSystem(nullptr);
    EXPECT_EQ(mModule->GetPakNavigator(), nullptr) << "no package mounted: nothing";
    ASSERT_TRUE(WritePackage("content", {{"maps/a.grp", "x"}, {"chars/c.anm", "z"}, {"b.png", "y"}}));
    // The package is mounted into the running application, so the next press finds it without the
    // module being entered again.
    ASSERT_TRUE(mApp->MountPakFS(vyn::io::CFileId((mData / std::string("content.pakh")).c_str()), CGameApp::HStrNS()));
    mModule->OnShowFileSystem(nullptr);
    CPakNavigator* browser = mModule->GetPakNavigator();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->GetFileCount(), 3u);
    EXPECT_STRCASEEQ(browser->GetFile(2).GetFullName().c_str(), "b.png") << "the root's files after its folders";
    mModule->OnShowFileSystem(nullptr);
    EXPECT_EQ(mModule->GetPakNavigator(), browser) << "one browser, listed again";

    // A file that is neither group nor animation changes nothing, a group
    // file that holds no document loads nothing, and an animation without a
    // selection plays nowhere.
    const unsigned groups = mApp->GetEngine()->GetScene().GetGroupCount();
    // The indices follow the listing: 0 is chars/c.anm, 1 is maps/a.grp and 2 is b.png, so one
    // pass covers all three cases.
    for (std::uintptr_t i = 0; i < 3; ++i) browser->OnOpen(reinterpret_cast<void*>(i));
    EXPECT_EQ(mApp->GetEngine()->GetScene().GetGroupCount(), groups);

    mApp->HideGfxDebugModule();
    EXPECT_EQ(mModule->GetPakNavigator(), nullptr) << "leaving deletes the browser";
}

} // namespace
} // namespace qor
