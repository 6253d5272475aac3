// Layouts opened by the GUI system from a UI file: the configuration it
// chooses, the springs fitting the screen at the reference resolution,
// touches routed to the control under them and the actions they raise
// reaching a listener, keys moving the focus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata_fixture.h"
#include "gui_input_fixture.h"
#include "gfx/root/CAPI.h"
#include "gui/base/CLayout.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "layout_fixture.h"
#include "sal/display/CReferenceResolution.h"

namespace qor::guitest {
namespace {
namespace layout_system_test {

using gui::CGuiSystem;
using gui::TGuiInputEvent;

// A probe that raises its name as an action when pressed.
class CButton : public CProbe {
public:
    bool OnMousePress(int x, int y) override
    {
        (void)CProbe::OnMousePress(x, y);
        if (mLayout) mLayout->RaiseAction(GetName());
        // The probe's own answer is dropped and the press is claimed in every case, whether or not
        // there is a layout to raise the action on.
        return true;
    }
};

class CHeard {
public:
    bool Hear(const HStrNS& action)
    {
        mHeard.push_back(action.c_str());
        return true;
    }
    std::vector<std::string> mHeard;
};

// Across, the gaps and buttons add up to 40 + 180 + 40 + 180 + 40 = 480; down, to 100 + 60 + 160 =
// 320. That is the first size the test opens, so there the springs have nothing to share out. The
// positions expected below rest on these numbers and must change with them. "play" starts with the
// focus, so that a press on "quit" can be seen to move it.
const char* const kScreen =
    "{ .configurations [ small ]"
    "  .small { .layout [ { .type button .name play .x 40 .y 100 .width 180 .height 60 .focusable true"
    "                       .focused true }"
    "                     { .type button .name quit .x 260 .y 100 .width 180 .height 60 .focusable true } ]"
    "           .springs [ { .type soft .left border .right play } { .type soft .left play .right quit }"
    "                      { .type soft .left quit .right border }"
    "                      { .type soft .top border .bottom play } { .type soft .top play .bottom border }"
    "                      { .type soft .top border .bottom quit } { .type soft .top quit .bottom border } ]"
    "           .clear_color [ 0 0 255 ] } }";

class LayoutSystem : public ::testing::Test {
protected:
    // ASSERT macros cannot be used in a constructor, so a failed Init is only recorded here and
    // the test body still runs. "button" is registered before any file is opened, since the layout
    // creator is built on this factory. The two probe globals are emptied because they outlive
    // each test object.
    LayoutSystem()
    {
        mRoot = vyn::mem::New<gfx::CAPI>();
        mRoot->AddRef();
        mGuiObject = vyn::mem::New<gfx::CGui>();
        EXPECT_TRUE(mGuiObject->Init(mRoot));
        mGui = gfxGui(mGuiObject);
        (void)mFactory.RegisterControl(HStrNS("button"), []() -> gui::CControl* { return new CButton; });
        mSystem = vyn::mem::New<CGuiSystem>(mLayouts, mReference);
        EXPECT_TRUE(mSystem->Init(mGui, gfxManager(), nullptr, mDocs.Get(), &mData));
        mSystem->RegisterActionListener(CGuiSystem::TActionListener(&mHeard, &CHeard::Hear));
        gProbeLog.clear();
        gProbeRefuse.clear();
    }
    // The system is deleted in the body, while the creator, the reference resolution and the
    // listener it was given still exist: members are destroyed only after the body ends. The gui
    // handle is reset before the root reference taken in the constructor is released.
    ~LayoutSystem() override
    {
        vyn::mem::Delete(mSystem);
        mGui.Reset();
        mRoot->Release();
    }
    // The text is parsed to a binary document, saved as screen.ui in the temporary folder and read
    // back by the system. Parse and save failures are reported by the EXPECT lines, so the result
    // is LoadUI's own answer.
    bool Open(const char* text)
    {
        const std::string path = mFolder.File("screen.ui");
        qortest::CBinDoc binary;
        vyn::CMemInputStream in(text, static_cast<unsigned int>(std::strlen(text)));
        EXPECT_TRUE(res::CTextParser::Load(&in, binary)) << text;
        EXPECT_TRUE(res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), binary,
                                 res::eCompressionNone, false));
        return mSystem->LoadUI(vyn::io::CFileId(path.c_str()));
    }
    gui::CLayout& Layout() { return *static_cast<gui::CLayout*>(mSystem->GetLayout(0)); }
    bool Touch(TGuiInputEvent::EAction action, int x, int y)
    {
        TGuiInputEvent e = PointerEvent(action, x, y);
        return mSystem->OnInputEvent(e);
    }

    CTempFolder mFolder;
    CDocManager mDocs;
    gui::CGameDataManager mData;
    gui::CControlFactory mFactory;
    gui::CLayoutCreator mLayouts{&mFactory};
    sal::CReferenceResolution mReference; // no display: the reference size is the layout size
    CHeard mHeard;
    gfx::CAPI* mRoot = nullptr;
    gfx::CGui* mGuiObject = nullptr;
    gfxGui mGui;
    CGuiSystem* mSystem = nullptr;
};

TEST_F(LayoutSystem, AUiFileOpensLaysOutAndRoutesTouchesAndKeys)
{
    const struct {
        int width, height;
        GVec2<float> play;
        float quitX;
    } sizes[] = {
        {480, 320, {40.0f, 100.0f}, 260.0f},
        // 480 more pixels over three soft gaps of 40: 160 each. 320 more over
        // the gaps above (100) and below (160) the buttons: 123 above,
        // truncated.
        {960, 640, {200.0f, 223.0f}, 580.0f},
    };
    for (const auto& size : sizes) {
        // The size is set before the file is opened, because the springs are fitted to it. The
        // second pass opens over the first, and the layout count must still be 1.
        mReference.SetResolution(size.width, size.height);
        ASSERT_TRUE(Open(kScreen));
        ASSERT_EQ(mSystem->GetLayoutCount(), 1u);
        mSystem->PreRender();
        gui::CLayout& layout = Layout();
        EXPECT_EQ(layout.GetConfiguration(), 0);
        ASSERT_EQ(layout.GetControlCount(), 2u);
        EXPECT_TRUE(mSystem->IsClearActive());
        EXPECT_FLOAT_EQ(mSystem->GetClearColor().b, 1.0f);
        EXPECT_EQ(layout.GetControl(0)->GetPosition(), size.play) << size.width;
        // At 960 wide each gap is 40 + 160 = 200, so "quit" starts at 200 + 180 + 200 = 580.
        EXPECT_EQ(layout.GetControl(1)->GetPosition().x, size.quitX) << size.width;

        // A press on "quit" (its visible rectangle after any animation ends)
        // reaches it, focuses it and raises its action.
        for (int i = 0; i < 100 && !layout.IsAnimationFinished(); ++i) layout.OnRender(i * 40);
        const GVec2<float> quit = layout.GetControl(1)->GetVisiblePosition();
        mHeard.mHeard.clear();
        EXPECT_TRUE(Touch(TGuiInputEvent::ePress, static_cast<int>(quit.x) + 5, static_cast<int>(quit.y) + 5));
        EXPECT_TRUE(Touch(TGuiInputEvent::eRelease, static_cast<int>(quit.x) + 5, static_cast<int>(quit.y) + 5));
        // Exactly one name: the press raises the action and the release adds nothing to it.
        EXPECT_EQ(mHeard.mHeard, std::vector<std::string>{"quit"}) << size.width;
        EXPECT_EQ(layout.GetFocused(), 1);
        EXPECT_FALSE(Touch(TGuiInputEvent::ePress, 1, 1)) << "nothing there";

        // Left arrow walks the declared spring back to "play".
        TGuiInputEvent key;
        key.mType = TGuiInputEvent::eKey;
        key.mAction = TGuiInputEvent::ePress;
        key.mKey = 14;
        gProbeRefuse = {"play", "quit"};
        EXPECT_TRUE(mSystem->OnInputEvent(key));
        EXPECT_EQ(layout.GetFocused(), 0);
        // Emptied again because the next pass sends its touches through the same global.
        gProbeRefuse.clear();
    }
}

TEST_F(LayoutSystem, ADamagedUiFileIsRefused)
{
    // The text is well formed but its second spring ties "a" to itself, so the refusal comes from
    // loading the layout and not from parsing.
    EXPECT_FALSE(Open("{ .layout [ { .type button .name a } ]"
                      "  .springs [ { .type soft .left border .right a } { .type soft .left a .right a } ] }"));
    EXPECT_EQ(mSystem->GetLayoutCount(), 0u);
}

} // namespace layout_system_test
} // namespace
} // namespace qor::guitest
