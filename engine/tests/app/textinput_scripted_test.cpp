// Typing into the platform's text field through the text-input driver, with
// the scripted keyboard that CI uses in place of SDL: the field's filter and
// length limit, the editing keys, the platform's text input started, placed
// and stopped with the field, and the GUI's text input reading it all back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/input/TextInput.h"
#include "sal/app/AppViews.h"
#include "sal/app/GLView.h"
#include "sal/app/ScriptedTextInput.h"
#include "sal/app/ShellLog.h"
#include "sal/app/TextInputDriver.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/display/DisplayBase.h"
#include "sal/textinput/TextQuery.h"
#include "quiet_log.h"

namespace {

using qor::sal::app::CGLView;
using qor::sal::app::CScriptedTextInput;
using qor::sal::app::CTextInputDriver;
using qor::sal::app::TTextInputRect;
using TCall = CScriptedTextInput::TCall;
namespace input = qor::sal::input;

// Fixture shared by the tests below. The text query reaches the view through the registered app
// objects, the driver carries that view's field state to the scripted keyboard, and the keyboard
// records what the driver asked of it. mKeys has to stay declared before mDriver, which is
// constructed from it.
class ScriptedTyping : public ::testing::Test {
protected:
    void SetUp() override
    {
        qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
        qor::sal::app::SetAppObjects(nullptr, &mView, nullptr);
        // A filler that no test types, so a byte written past the given output size shows up.
        std::memset(mOut, '#', sizeof(mOut));
    }
    void TearDown() override
    {
        // The registered pointer refers to a member of this fixture, so it is cleared before the
        // view is destroyed.
        qor::sal::app::SetAppObjects(nullptr, nullptr, nullptr);
        qor::sal::app::SetShellLogSink(nullptr);
    }
    // Opens a query on the registered view and lets the driver see it. The size counts the
    // terminator: 7 leaves room for six characters. It must not exceed the 32 bytes of mOut. The
    // function returns void because ASSERT_TRUE needs that.
    void Open(int size, input::ETextInputMode mode = input::eTextInputText, const char* text = "")
    {
        input::TQueryParams p;
        p.mText = text;
        p.mX = 40;
        p.mY = 100;
        p.mWidth = 200;
        p.mHeight = 32;
        p.mOutput = mOut;
        p.mOutputSize = size;
        p.mMode = mode;
        ASSERT_TRUE(input::RequestString(&p));
        mDriver.Sync(mView);
    }
    // A field placed at (x, y), w x h.
    static input::TQueryParams Placed(int x, int y, int w, int h)
    {
        input::TQueryParams p;
        p.mX = x;
        p.mY = y;
        p.mWidth = w;
        p.mHeight = h;
        return p;
    }
    // Gives one letter per recorded call by using its kind as an index into the string: 1 is S for
    // start, 2 is P for stop, 3 is R for rectangle. A kind above 3 would fall outside the letters,
    // so a new kind needs a new letter here.
    std::string Kinds() const
    {
        std::string s;
        for (int i = 0; i < mKeys.GetCallCount(); ++i) s += "?SPR"[mKeys.GetCall(i).mKind];
        return s;
    }

    CGLView mView;
    CScriptedTextInput mKeys;
    CTextInputDriver mDriver{mKeys};
    char mOut[32];
};

TEST_F(ScriptedTyping, TheFieldFiltersEachTypedTextAndHoldsItsLimit)
{
    Open(7);
    // Traced against six characters: "ab" makes two, the tab and the two-byte character are
    // refused, 0x7f and the space make four, 0x1f is refused, "xy" makes six. "z" then finds no
    // room, and an empty text counts as not taken.
    const struct {
        const char* typed;
        bool taken;
    } steps[] = {
        {"ab", true},    {"\t", false}, {"\xc3\xa9", false}, {"\x7f", true}, {" ", true},
        {"\x1f", false}, {"xy", true},  {"z", false},        {"", false},
    };
    // Typing only queues a step; Play delivers the queue to the driver and fills in each mTaken.
    for (const auto& s : steps) ASSERT_TRUE(mKeys.Type(s.typed));
    mKeys.Play(mView, mDriver);
    for (int i = 0; i < mKeys.GetStepCount(); ++i)
        EXPECT_EQ(mKeys.GetStep(i).mTaken, steps[i].taken) << "step " << i << " '" << steps[i].typed << "'";
    EXPECT_STREQ(mView.GetFieldText(), "ab\x7f xy") << "codes 32 to 127 only, six at most";
    ASSERT_TRUE(mKeys.Backspace());
    ASSERT_TRUE(mKeys.Type("!"));
    ASSERT_TRUE(mKeys.Return());
    // Play goes on from the first step not yet played and returns how many steps were taken in
    // this run: here the backspace, the "!" and the return, not the nine earlier ones.
    EXPECT_EQ(mKeys.Play(mView, mDriver), 3);
    EXPECT_STREQ(mView.GetFieldText(), "ab\x7f x!") << "backspace frees room at the limit";
    EXPECT_TRUE(input::IsQueryFinished()) << "return ends the editing";
    EXPECT_STREQ(mOut, "ab\x7f x!") << "every character typed comes out, with the terminator";
    // Size 7 covers the indexes 0 to 6, six characters and the terminator, so index 7 must still
    // hold the filler.
    EXPECT_EQ(mOut[7], '#');
}

TEST_F(ScriptedTyping, EditingKeysBelongToTheFieldOnlyWhileItEdits)
{
    EXPECT_FALSE(mDriver.OnEditKey(mView, qor::sal::app::eTextEditBackspace)) << "no field: the key goes on";
    EXPECT_FALSE(mDriver.OnText(mView, "a"));
    Open(8, input::eTextInputNumber, "12");
    ASSERT_TRUE(mKeys.Backspace()); // the initial text is selected: it goes
    ASSERT_TRUE(mKeys.Backspace()); // nothing left to delete, still the field's key
    ASSERT_TRUE(mKeys.Type("7"));
    ASSERT_TRUE(mKeys.Type("x"));
    // Three of the four steps count as taken: both backspaces and the "7". The "x" does not.
    EXPECT_EQ(mKeys.Play(mView, mDriver), 3);
    EXPECT_TRUE(mKeys.GetStep(1).mTaken);
    EXPECT_FALSE(mKeys.GetStep(3).mTaken) << "a numeric field takes digits only";
    EXPECT_STREQ(mView.GetFieldText(), "7");
}

TEST_F(ScriptedTyping, ThePlatformTextInputStartsOverTheFieldFollowsItAndStops)
{
    EXPECT_EQ(mKeys.GetCallCount(), 0);
    mDriver.Sync(mView);
    EXPECT_EQ(Kinds(), "") << "nothing runs before a query";
    Open(16);
    EXPECT_EQ(Kinds(), "RS") << "the rectangle first, then the start";
    EXPECT_EQ(mKeys.GetCall(0).mRect, (TTextInputRect{40, 100, 200, 32}));
    EXPECT_TRUE(mKeys.IsStarted());

    // The driver can be synced on every pump, since it calls the platform only when something
    // changed.
    mDriver.Sync(mView);
    EXPECT_EQ(Kinds(), "RS") << "an unmoved field asks for nothing";
    input::TQueryParams moved = Placed(60, 90, 200, 32);
    ASSERT_TRUE(input::UpdateQuery(&moved));
    mDriver.Sync(mView);
    EXPECT_EQ(Kinds(), "RSR");
    EXPECT_EQ(mKeys.GetCall(2).mRect, CTextInputDriver::FieldRect(mView));

    // No Sync of the test's own follows this Play, yet the stop is already recorded after it.
    ASSERT_TRUE(mKeys.Return());
    mKeys.Play(mView, mDriver);
    EXPECT_EQ(Kinds(), "RSRP") << "return ends the editing: the text input stops";
    EXPECT_FALSE(mKeys.IsStarted());
    mDriver.Sync(mView);
    EXPECT_EQ(Kinds(), "RSRP");

    // A new query after a stop sends its rectangle again before the start. FinishQuery does not
    // pass through the driver, so a Sync follows to let it notice the closed field.
    Open(16);
    input::FinishQuery();
    mDriver.Sync(mView);
    EXPECT_EQ(Kinds(), "RSRPRSP") << "a query closed by the program stops it too";
}

TEST_F(ScriptedTyping, AMovedFieldIsPlacedThroughTheViewsReferenceResolution)
{
    // A display of fixed size with no window behind it. 960 by 640 against the reference of 480 by
    // 320 gives a factor of two on both axes.
    struct CScreen : qor::sal::CDisplayBase {
        int GetWidth() const override { return 960; }
        int GetHeight() const override { return 640; }
        int GetOrientedWidth() const override { return 960; }
        int GetOrientedHeight() const override { return 640; }
        bool _SetVideoMode(int) override { return true; }
    } screen;
    qor::sal::CReferenceResolution reference(&screen);
    reference.SetResolution(480, 320);
    Open(16);
    input::TQueryParams moved = Placed(60, 90, 200, 32);
    // Without a reference resolution the placement is taken as pixels.
    ASSERT_TRUE(input::UpdateQuery(&moved));
    EXPECT_EQ(mView.GetFieldFrame().mX, 60);
    EXPECT_EQ(mView.GetFieldFrame().mWidth, 200);
    // With one, reference units of half the screen are two pixels each way.
    mView.SetReferenceResolution(&reference);
    // The same placement as before, now doubled: 60 to 120, 90 to 180, 200 to 400 and 32 to 64.
    ASSERT_TRUE(input::UpdateQuery(&moved));
    EXPECT_EQ(mView.GetFieldFrame().mX, 120);
    EXPECT_EQ(mView.GetFieldFrame().mY, 180);
    EXPECT_EQ(mView.GetFieldFrame().mWidth, 400);
    EXPECT_EQ(mView.GetFieldFrame().mHeight, 64);
    // The view belongs to the fixture and outlives the local reference, so the pointer is taken
    // back before the test returns.
    mView.SetReferenceResolution(nullptr);
}

TEST_F(ScriptedTyping, OnADoubleDensityViewTheRectangleIsInPixels)
{
    // Takes the place of mView as the registered view, so the query opens its field here. The
    // scale of 2 turns the field at (10, 20), 100 by 30, into the rectangle (20, 40), 200 by 60.
    CGLView dense(2.0f);
    qor::sal::app::SetAppObjects(nullptr, &dense, nullptr);
    input::TQueryParams p;
    p.mX = 10;
    p.mY = 20;
    p.mWidth = 100;
    p.mHeight = 30;
    p.mOutput = mOut;
    p.mOutputSize = 8;
    ASSERT_TRUE(input::RequestString(&p));
    mDriver.Sync(dense);
    ASSERT_EQ(Kinds(), "RS");
    EXPECT_EQ(mKeys.GetCall(0).mRect, (TTextInputRect{20, 40, 200, 60}));
    // Stop ends the platform's text input although the field's query is still open.
    mDriver.Stop();
    EXPECT_EQ(Kinds(), "RSP");
}

TEST_F(ScriptedTyping, TheScriptRefusesWhatDoesNotFit)
{
    // A text of exactly kMaxStepText characters is already too long. The refusal uses up no step,
    // as the loop below can still queue kMaxSteps of them.
    EXPECT_FALSE(mKeys.Type(std::string(CScriptedTextInput::kMaxStepText, 'a').c_str()));
    for (int i = 0; i < CScriptedTextInput::kMaxSteps; ++i) ASSERT_TRUE(mKeys.Backspace());
    EXPECT_FALSE(mKeys.Return());
    EXPECT_EQ(mKeys.GetStepCount(), CScriptedTextInput::kMaxSteps);
}

// The GUI's text input over the real field, typed into by the script, as an
// entry box drives it: open, a tick per pump, the final text after return.
TEST_F(ScriptedTyping, TheGuiTextInputReadsWhatWasTyped)
{
    qor::gui::CTextInput text;
    text.SetMaxLength(200); // more than its buffer holds: held to 127
    text.SetText("old");
    ASSERT_TRUE(text.DoQuery());
    mDriver.Sync(mView);
    EXPECT_EQ(mView.GetFieldFrame().mOutputSize, qor::gui::CTextInput::kOutputSize);
    EXPECT_TRUE(mKeys.IsStarted());

    ASSERT_TRUE(mKeys.Type("N"));
    // The text input does not see typing by itself: Play changes the field, then Update brings the
    // field's text over.
    mKeys.Play(mView, mDriver);
    text.Update();
    EXPECT_STREQ(text.GetText(), "N") << "typing replaced the selected initial text";
    ASSERT_TRUE(mKeys.Type("ed \xc3\xa9"));
    ASSERT_TRUE(mKeys.Type("!"));
    mKeys.Play(mView, mDriver);
    text.Update();
    // Step indexes run on across plays, so step 1 is "ed " with the accented character. Its first
    // three characters went in, but a step counts as taken only when all of its text did.
    EXPECT_FALSE(mKeys.GetStep(1).mTaken);
    EXPECT_STREQ(text.GetText(), "Ned !") << "each character is filtered on its own";
    EXPECT_TRUE(text.IsActive());

    // Commits of several characters, as an input method sends them, stop
    // at the limit like single keys.
    const std::string many(50, 'k');
    // These are steps 3, 4 and 5. The five characters of "Ned !" grow to 55, then 105, and the
    // last commit adds only 22 before the limit of 127, so it is not taken as a whole.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(mKeys.Type(many.c_str()));
    ASSERT_TRUE(mKeys.Return());
    mKeys.Play(mView, mDriver);
    EXPECT_TRUE(mKeys.GetStep(4).mTaken);
    EXPECT_FALSE(mKeys.GetStep(5).mTaken) << "the second commit reaches the limit";
    EXPECT_EQ(std::strlen(mView.GetFieldText()), 127u);
    // The return has closed the field, and this tick makes the text input inactive while it keeps
    // the final text.
    text.Update();
    EXPECT_FALSE(text.IsActive());
    EXPECT_FALSE(mKeys.IsStarted());
    EXPECT_EQ(std::string(text.GetText()), "Ned !" + std::string(122, 'k'))
        << "127 bytes and the terminator fill the 128-byte buffer";
}

} // namespace
