// The entry box over the real platform field, typed into by the scripted
// keyboard: a click opens the field over the box and shifts the layout,
// what is typed (filtered and held to the box's limit) reaches "text" and
// "nonempty", return ends the editing, and the text is read back.
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RecordingLayout.h"
#include "gui/base/CCanvas.h"
#include "gui/input/TextInput.h"
#include "gui/widgets/CTextEntryBox.h"
#include "sal/app/AppViews.h"
#include "sal/app/GLView.h"
#include "sal/app/ScriptedTextInput.h"
#include "sal/app/ShellLog.h"
#include "sal/app/TextInputDriver.h"
#include "sal/textinput/TextQuery.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"
#include "quiet_log.h"

namespace {

using qor::enginetest::CConfigDoc;
using qor::gui::CTextEntryBox;
using qor::sal::app::CGLView;
using qor::sal::app::CScriptedTextInput;
using qor::sal::app::CTextInputDriver;
using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
namespace input = qor::sal::input;

// Joins a box, a view, a scripted keyboard and a recording layout without a running application. A
// test queues keys on mKeys, calls Step to let them reach the box, then reads the box's properties
// and the recorder.
class EntryBoxTyping : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What the runtime start does before any GUI code runs.
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        ASSERT_TRUE(qor::CPropHolder::StartGlobal());
        qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
        // Registers this fixture's view as the application's. TearDown has to take it back,
        // because mView is destroyed with the fixture and the registration would outlive it.
        qor::sal::app::SetAppObjects(nullptr, &mView, nullptr);
        mCanvas.Init(nullptr, qor::gfxGuiLayer(), qor::GVec2<float>(0, 0), qor::GVec2<float>(0, 0),
                     qor::GVec2<float>(1000, 1000));
    }
    void TearDown() override
    {
        qor::sal::app::SetAppObjects(nullptr, nullptr, nullptr);
        qor::sal::app::SetShellLogSink(nullptr);
        qor::CPropHolder::EndGlobal();
    }
    // The parsed document lives only for this call, so the box has to take what it needs during
    // Init.
    void Make(CTextEntryBox& box, const char* text)
    {
        CConfigDoc doc(text);
        ASSERT_TRUE(doc.mParsed) << text;
        box.mLayout = &mLayout;
        box.Init(doc.mRoot, nullptr, nullptr);
    }
    // One GUI step: the keys pumped, the box ticked and redrawn.
    void Step(CTextEntryBox& box)
    {
        // Keys are played before the tick, so that text queued since the last step reaches the box
        // within this one: after Type("ab") a single Step is enough.
        mKeys.Play(mView, mDriver);
        mDriver.Sync(mView);
        box.OnTick();
        box.Redraw(&mCanvas);
    }
    static std::string Text(const CTextEntryBox& box)
    {
        return box.GetPropertyTextId(CTextEntryBox::ePropText).c_str();
    }
    // The layout's vertical offsets, in order.
    std::vector<int> Offsets() const
    {
        std::vector<int> y;
        // Keeps the second part of each recorded pair and drops the horizontal one.
        for (const auto& offset : mLayout.mOffsets) y.push_back(offset.second);
        return y;
    }
    // A real used as a flag: the tests expect exactly 0 or 1.
    static float NonEmpty(const CTextEntryBox& box) { return box.GetPropertyTReal(CTextEntryBox::ePropNonEmpty); }

    CGLView mView;
    CScriptedTextInput mKeys;
    // Built from mKeys, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    CTextInputDriver mDriver{mKeys};
    qortest::CRecordingLayout mLayout; // records the actions raised and the offsets set
    qor::gui::CCanvas mCanvas;
};

TEST_F(EntryBoxTyping, TypedTextIsFilteredHeldToTheLimitAndReadBackAfterReturn)
{
    CTextEntryBox box;
    Make(box, "{ .width 200 .height 40 .maxchars 5 .offset_on_active -60 }");
    EXPECT_EQ(box.GetMaxChars(), 5u);
    Step(box);
    EXPECT_EQ(Text(box), "");
    EXPECT_EQ(NonEmpty(box), 0.0f);

    EXPECT_TRUE(box.OnMouseClick(0, 0));
    // Only the driver is synchronised here, without a tick, which shows that the click and this
    // call are enough to start the platform's input.
    mDriver.Sync(mView);
    EXPECT_TRUE(box.IsEditing());
    EXPECT_TRUE(mKeys.IsStarted()) << "the platform's text input runs over the box";
    EXPECT_EQ(Offsets(), std::vector<int>{-60});

    ASSERT_TRUE(mKeys.Type("ab"));
    Step(box);
    EXPECT_EQ(Text(box), "ab") << "typed text appears";
    EXPECT_EQ(NonEmpty(box), 1.0f);

    // A tab is code 9, below the accepted range.
    ASSERT_TRUE(mKeys.Type("\t"));
    // The two UTF-8 bytes of one accented letter, code 233, above the accepted range.
    ASSERT_TRUE(mKeys.Type("\xc3\xa9"));
    ASSERT_TRUE(mKeys.Type("c"));
    ASSERT_TRUE(mKeys.Type("d"));
    ASSERT_TRUE(mKeys.Type("e"));
    // The sixth acceptable character: "ab" with "c", "d" and "e" already fills the limit of five,
    // so this one is dropped.
    ASSERT_TRUE(mKeys.Type("f"));
    Step(box);
    EXPECT_EQ(Text(box), "abcde") << "codes 32 to 127 only, five at most";
    EXPECT_TRUE(box.IsEditing());

    // Takes away the "e", which makes room for the "!" (code 33) and gives "abcd!".
    ASSERT_TRUE(mKeys.Backspace());
    ASSERT_TRUE(mKeys.Type("!"));
    ASSERT_TRUE(mKeys.Return());
    Step(box);
    Step(box); // the tick after the one that took the last text sees the field closed
    EXPECT_FALSE(box.IsEditing()) << "return ends the editing";
    EXPECT_FALSE(mKeys.IsStarted());
    EXPECT_EQ(Offsets(), (std::vector<int>{-60, 0})) << "the layout is shifted back";
    EXPECT_STREQ(box.GetText(), "abcd!");
    EXPECT_EQ(Text(box), "abcd!");

    // Erasing everything empties "text" and clears "nonempty".
    EXPECT_TRUE(box.OnMouseClick(0, 0));
    // One backspace for each of the five characters of "abcd!".
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(mKeys.Backspace());
    ASSERT_TRUE(mKeys.Return());
    Step(box);
    EXPECT_STREQ(box.GetText(), "");
    EXPECT_EQ(Text(box), "");
    EXPECT_EQ(NonEmpty(box), 0.0f);
}

// The limit is checked on the box and on its input object, since both have to cut at the same
// length. 127 is the 128-byte buffer less the closing zero, and a negative number is raised to 0.
TEST_F(EntryBoxTyping, LimitsFromTheLayout)
{
    const struct {
        const char* text;
        unsigned limit;
    } cases[] = {
        {"{ }", 10},                   // the default
        {"{ .maxchars 3.9 }", 3},      // truncated
        {"{ .maxchars 100000 }", 127}, // the 128-byte buffer holds no more
        {"{ .maxchars -4 }", 0},
    };
    for (const auto& c : cases) {
        CTextEntryBox box;
        Make(box, c.text);
        EXPECT_EQ(box.GetMaxChars(), c.limit) << c.text;
        EXPECT_EQ(box.GetInput()->GetMaxLength(), static_cast<int>(c.limit)) << c.text;
    }
}

TEST_F(EntryBoxTyping, PasswordModeKeepsTheTypedTextAndOpensASecureField)
{
    CTextEntryBox box;
    Make(box, "{ .width 200 .height 40 .mode \"password\" .text \"x\" }");
    EXPECT_STREQ(box.GetText(), "x") << "the initial text";
    EXPECT_TRUE(box.OnMouseClick(0, 0));
    // Read straight after the click, before any step, so the field has to be secure from the
    // moment it opens.
    EXPECT_TRUE(mView.IsSecure());
    EXPECT_EQ(box.GetInput()->GetMode(), input::eTextInputPassword);
    ASSERT_TRUE(mKeys.Type("s3c"));
    ASSERT_TRUE(mKeys.Return());
    Step(box);
    // It is also not "xs3c": the initial text does not stay in front of what was typed.
    EXPECT_EQ(Text(box), "s3c") << "\"text\" holds what was typed, not the asterisks";
    EXPECT_EQ(NonEmpty(box), 1.0f);
}

TEST_F(EntryBoxTyping, KeysModesAndDestruction)
{
    {
        CTextEntryBox box;
        Make(box, "{ .mode \"numeric\" }");
        EXPECT_TRUE(box.IsFocusable());
        EXPECT_TRUE(box.OnKeyPress(static_cast<qor::vyn::input::EKeyCode>(16)));
        EXPECT_TRUE(box.OnKeyPress(static_cast<qor::vyn::input::EKeyCode>(19)));
        // Code 17 is refused and raises nothing, so the recorder below holds just the two "Done"
        // actions of codes 16 and 19.
        EXPECT_FALSE(box.OnKeyPress(static_cast<qor::vyn::input::EKeyCode>(17)));
        EXPECT_EQ(mLayout.mActions, (std::vector<std::string>{"Done", "Done"}));
        EXPECT_TRUE(box.OnKeyRelease(static_cast<qor::vyn::input::EKeyCode>(40)));
        EXPECT_TRUE(box.OnMouseClick(0, 0));
        EXPECT_EQ(box.GetInput()->GetMode(), input::eTextInputNumber);
        // A shift of 0 is still recorded, so the list has one entry and is not empty.
        EXPECT_EQ(Offsets(), std::vector<int>{0}) << "no offset given: the layout stays";
        // Editing was begun and no return was typed, so the query is still open when the box
        // leaves its scope.
        EXPECT_FALSE(input::IsQueryFinished());
    }
    EXPECT_TRUE(input::IsQueryFinished()) << "destroying the box closes its query";

    CTextEntryBox unknown;
    Make(unknown, "{ .mode \"hex\" }");
    EXPECT_TRUE(unknown.OnMouseClick(0, 0));
    // This is a new box, so the mode it keeps is its own initial text mode and not the numeric one
    // of the box before.
    EXPECT_EQ(unknown.GetInput()->GetMode(), input::eTextInputText) << "an unknown mode keeps the previous one";
}

} // namespace
