// The GUI state machine hosted by the real GUI system: entering a state
// opens its UI file as a layout, a file that cannot be loaded is known to
// the machine, the "VirtualUIs" table of a description reaches the GUI
// system, and the frame's key and pointer events come through the GUI
// system from the frame input the application installs, a taken key being
// marked in that input's own table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sal/display/CReferenceResolution.h"
#include "frame_input_fixture.h"
#include "gamedata_fixture.h"
#include "gfx/root/CAPI.h"
#include "gui/base/CLayout.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/StateManager.h"
#include "layout_fixture.h"
#include "vyn/Notify.h"
#include "vyn/InputEvents.h"

namespace qor::guitest {
namespace {

using gui::CGuiSystem;
using gui::CStateManager;

// The frame's events, given by the test.
using CFrame = TScriptedFrameInput<>;

int gNotices = 0;
void CountNotice(bool*, int, int, unsigned, const char*, int, const char*, const char*) { ++gNotices; }

class StatesOnTheGui : public ::testing::Test {
protected:
    StatesOnTheGui() : mPrevious(vyn::dbg::SetNotifyCallback(&CountNotice))
    {
        gNotices = 0;
        mRoot = vyn::mem::New<gfx::CAPI>();
        mRoot->AddRef();
        mGuiObject = vyn::mem::New<gfx::CGui>();
        EXPECT_TRUE(mGuiObject->Init(mRoot));
        mGui = gfxGui(mGuiObject);
        (void)mFactory.RegisterControl(HStrNS("probe"), []() -> gui::CControl* { return new CProbe; });
        mSystem = vyn::mem::New<CGuiSystem>(mLayouts, mReference);
        EXPECT_TRUE(mSystem->Init(mGui, gfxManager(), nullptr, mDocs.Get(), &mData));
        mStates = std::make_unique<CStateManager>(mSystem);
        mStates->SetResManager(mDocs.Get());
        mSystem->SetStateManager(mStates.get());
    }
    ~StatesOnTheGui() override
    {
        mSystem->SetStateManager(nullptr);
        mStates.reset();
        vyn::mem::Delete(mSystem);
        mGui.Reset();
        mRoot->Release();
        (void)vyn::dbg::SetNotifyCallback(mPrevious);
    }
    // Writes `text` (' for ") as a binary document named `name` in the
    // temporary folder and answers its path.
    std::string Write(const char* name, const char* text)
    {
        std::string quoted = text;
        for (char& c : quoted)
            if (c == '\'') c = '"';
        const std::string path = mFolder.File(name);
        qortest::CBinDoc binary;
        vyn::CMemInputStream in(quoted.data(), static_cast<unsigned int>(quoted.size()));
        EXPECT_TRUE(res::CTextParser::Load(&in, binary)) << text;
        EXPECT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), binary,
                                 res::eCompressionNone, false));
        return path;
    }
    // A description whose states show the UI files named, by path.
    bool LoadStates(const std::string& text)
    {
        return mStates->Load(vyn::io::CFileId(Write("s.states", text.c_str()).c_str()));
    }

    CTempFolder mFolder;
    CDocManager mDocs;
    CHandClock mClock;
    gui::CGameDataManager mData;
    gui::CControlFactory mFactory;
    gui::CLayoutCreator mLayouts{&mFactory};
    sal::CReferenceResolution mReference; // no display, no reference size
    gfx::CAPI* mRoot = nullptr;
    gfx::CGui* mGuiObject = nullptr;
    gfxGui mGui;
    CGuiSystem* mSystem = nullptr;
    CFrame mFrame;
    std::unique_ptr<CStateManager> mStates;
    vyn::dbg::TNotifyCallback mPrevious;
};

TEST_F(StatesOnTheGui, EnteringAStateOpensItsUiAndAFailureIsKnown)
{
    const std::string menu =
        Write("menu.ui", "{ .layout [ { .type probe .name a .x 10 .y 10 .width 20 .height 20 } ] }");
    const std::string missing = mFolder.File("missing.ui");
    ASSERT_TRUE(LoadStates("{ .VirtualUIs [ @'" + mFolder.File("virtual.ui") + "' [ @'" + menu +
                           "' { .provider none .key none } ] ]"
                           "  .menu { .ui @'" +
                           mFolder.File("virtual.ui") +
                           "' .Actions { .OK broken } }"
                           "  .broken { .ui @'" +
                           missing + "' .Actions { .OK menu } } }"));
    EXPECT_EQ(mSystem->GetVirtualUICount(), 1u) << "the table went to the GUI system";

    mStates->SetState(HStrNS("menu"));
    ASSERT_EQ(mSystem->GetLayoutCount(), 1u);
    EXPECT_STREQ(mSystem->GetLayoutFile(0).GetFullNameNoCopy(), vyn::io::CFileId(menu.c_str()).GetFullNameNoCopy())
        << "the virtual file's candidate";
    EXPECT_TRUE(mStates->IsUILoaded());
    EXPECT_EQ(gNotices, 0);

    mStates->SetState(HStrNS("broken"));
    EXPECT_EQ(mStates->GetCurrentStateName(), HStrNS("broken")) << "entered all the same";
    EXPECT_FALSE(mStates->IsUILoaded());
    EXPECT_EQ(gNotices, 1);

    mStates->SetState(HStrNS("menu"));
    EXPECT_TRUE(mStates->IsUILoaded());
}

TEST_F(StatesOnTheGui, TheFramesInputComesThroughTheGuiSystem)
{
    ASSERT_TRUE(
        LoadStates("{ .a { .Actions { .OK b } } .b { .Actions { .ANYKEY c } } .c { .Actions { .ANYKEY a } } }"));
    mStates->SetState(HStrNS("a"));

    vyn::input::TKeyboardEvent key;
    key.mEvent = vyn::input::eKeyPressed;
    key.mKey = static_cast<vyn::input::EKeyCode>(16);
    mFrame.mKeys = {key};
    mClock.Advance(40);
    mSystem->Update(mClock.Now()); // the state machine's PreUpdate and PostUpdate
    EXPECT_EQ(mStates->GetCurrentStateName(), HStrNS("a")) << "no frame input installed: no events";
    EXPECT_EQ(mSystem->GetKeyEventCount(), 0u);

    mSystem->SetFrameInput(&mFrame);
    mClock.Advance(40);
    mSystem->Update(mClock.Now());
    // OK took a's row; the press is then "ANYKEY" in b.
    EXPECT_EQ(mStates->GetCurrentStateName(), HStrNS("c"));
    EXPECT_EQ(mFrame.mKeys[0].mHandled, 1u) << "marked in the frame's own table";

    // A press of the pointer raises "ANYKEY"; a move does not.
    mFrame.mKeys.clear();
    vyn::input::TMouseEvent touch;
    touch.mAction = vyn::input::eMouseMove;
    mFrame.mMouse = {touch};
    mClock.Advance(40);
    mSystem->Update(mClock.Now());
    EXPECT_EQ(mStates->GetCurrentStateName(), HStrNS("c"));
    mFrame.mMouse[0].mAction = vyn::input::eMousePress;
    mClock.Advance(40);
    mSystem->Update(mClock.Now());
    EXPECT_EQ(mStates->GetCurrentStateName(), HStrNS("a"));
    mSystem->SetFrameInput(nullptr);
}

} // namespace
} // namespace qor::guitest
