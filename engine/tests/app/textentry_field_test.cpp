// The text query: its life, the field's rules for what may be typed, the
// caller's buffer, and the overlay shared with web pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sal/app/AppViews.h"
#include "sal/app/GLView.h"
#include "sal/app/ShellLog.h"
#include "sal/textinput/TextQuery.h"
#include "quiet_log.h"

namespace {

using qor::sal::app::CGLView;
namespace input = qor::sal::input;

// Stands in for the user and the caller of a text query. SetUp registers mView as the
// application's view, a test requests a string with Params, types through the view's own methods,
// and finds the result in mOut. Only one query runs at a time, and its field lives in the view's
// overlay, which web pages share.
class TextEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
        qor::sal::app::SetAppObjects(nullptr, &mView, nullptr);
        // The filler makes every written byte visible, even a lone terminating zero.
        std::memset(mOut, '#', sizeof(mOut));
    }
    void TearDown() override
    {
        // mView is a member about to be destroyed, so the application objects must stop pointing
        // to it first.
        qor::sal::app::SetAppObjects(nullptr, nullptr, nullptr);
        qor::sal::app::SetShellLogSink(nullptr);
    }
    // The size is what the query is told, not the size of mOut. It may be smaller, zero or
    // negative, but not above the 32 bytes mOut has.
    input::TQueryParams Params(int size, input::ETextInputMode mode = input::eTextInputText, const char* text = "")
    {
        input::TQueryParams p;
        p.mText = text;
        p.mOutput = mOut;
        p.mOutputSize = size;
        p.mMode = mode;
        return p;
    }
    CGLView mView;
    char mOut[32];
};

// With no query started yet, IsQueryFinished already answers true, so a caller polling it does not
// wait for nothing.
TEST_F(TextEntry, AQueryIsFinishedBeforeItStartsRunsUntilReturnAndCopiesOut)
{
    EXPECT_TRUE(input::IsQueryFinished());
    input::TQueryParams p = Params(16, input::eTextInputText, "old");
    ASSERT_TRUE(input::RequestString(&p));
    EXPECT_FALSE(input::IsQueryFinished());
    EXPECT_TRUE(mView.InsertText("new")) << "the initial text is selected: typing replaces it";
    EXPECT_STREQ(input::QueryUserString(), "new");
    EXPECT_TRUE(mView.TextFieldShouldReturn());
    EXPECT_TRUE(input::IsQueryFinished());
    EXPECT_STREQ(mOut, "new");
    EXPECT_FALSE(mView.InsertText("x")) << "editing has ended";
}

// A size of 8 allows 7 characters. Deleting one and typing z gives seven again, so the zero lands
// in mOut[7] and mOut[8] keeps its filler.
TEST_F(TextEntry, TheFieldStopsGrowingWhereTheOutputStillHoldsItsTerminator)
{
    input::TQueryParams p = Params(8);
    ASSERT_TRUE(input::RequestString(&p));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(mView.InsertText("a"));
    EXPECT_FALSE(mView.InsertText("b")) << "an eighth byte would leave no room for the terminator";
    EXPECT_STREQ(mView.GetFieldText(), "aaaaaaa");
    EXPECT_TRUE(mView.DeleteBackward()) << "deleting stays possible at the limit";
    EXPECT_TRUE(mView.InsertText("z"));
    mView.TextFieldShouldReturn();
    EXPECT_STREQ(mOut, "aaaaaaz") << "every byte typed comes out, with the terminating zero";
    EXPECT_EQ(mOut[8], '#') << "nothing written past the buffer";
}

// An insertion is taken whole or not at all: "12a" in number mode leaves the field empty, not with
// "12". Text mode refuses the tab and the two bytes of the accented letter.
TEST_F(TextEntry, WhatEachModeAccepts)
{
    struct TCase {
        input::ETextInputMode mode;
        const char* text;
        bool accepted;
    };
    const TCase cases[] = {
        {input::eTextInputText, "Hello, 42 ~", true}, {input::eTextInputText, "caf\xc3\xa9", false},
        {input::eTextInputText, "tab\t", false},      {input::eTextInputNumber, "0123456789", true},
        {input::eTextInputNumber, "12a", false},      {input::eTextInputNumber, "-1", false},
        {input::eTextInputEmail, "a@b.c", true},      {input::eTextInputPassword, "s3cr3t!", true},
        {input::eTextInputPassword, "\xff", false},
    };
    for (const TCase& c : cases) {
        input::TQueryParams p = Params(30, c.mode);
        // No case ends its query. The next request replaces the one still running and starts with
        // an empty field.
        ASSERT_TRUE(input::RequestString(&p));
        EXPECT_EQ(mView.InsertText(c.text), c.accepted) << c.mode << " '" << c.text << "'";
        EXPECT_EQ(std::string(mView.GetFieldText()), c.accepted ? c.text : "");
    }
    input::TQueryParams p = Params(30, input::eTextInputPassword);
    ASSERT_TRUE(input::RequestString(&p));
    EXPECT_TRUE(mView.IsSecure());
    // The same parameters are requested again with another mode, which must clear the secure
    // setting and not just add the numeric one.
    p.mMode = input::eTextInputNumber;
    ASSERT_TRUE(input::RequestString(&p));
    EXPECT_TRUE(mView.IsNumeric());
    EXPECT_FALSE(mView.IsSecure());
}

// The arguments are a start and a length within "abc". 1 + 2 = 3 just reaches the end and is
// allowed, 2 + 2 = 4 passes it, and a start of 4 is refused even with length 0.
TEST_F(TextEntry, ChangesOutsideTheTextAreRefused)
{
    input::TQueryParams p = Params(30, input::eTextInputText, "abc");
    ASSERT_TRUE(input::RequestString(&p));
    EXPECT_TRUE(mView.ShouldChangeCharacters(1, 2, "x"));
    EXPECT_FALSE(mView.ShouldChangeCharacters(2, 2, "x"));
    EXPECT_FALSE(mView.ShouldChangeCharacters(-1, 1, "x"));
    EXPECT_FALSE(mView.ShouldChangeCharacters(4, 0, "x"));
    EXPECT_FALSE(mView.ShouldChangeCharacters(0, -1, "x"));
}

// Not even a terminator may be written here, so the first byte must still be the filler after the
// query has ended.
TEST_F(TextEntry, ABufferOfNoSizeIsNeverWritten)
{
    for (int size : {0, -5}) {
        input::TQueryParams p = Params(size);
        ASSERT_TRUE(input::RequestString(&p));
        EXPECT_FALSE(mView.InsertText("a")) << "the field is full at once";
        EXPECT_STREQ(input::QueryUserString(), "");
        mView.TextFieldShouldReturn();
        EXPECT_EQ(mOut[0], '#') << size;
    }
}

TEST_F(TextEntry, FinishQueryStopsCopyingAndRemovesTheField)
{
    input::TQueryParams p = Params(16);
    ASSERT_TRUE(input::RequestString(&p));
    ASSERT_TRUE(mView.InsertText("abc"));
    EXPECT_STREQ(input::QueryUserString(), "abc");
    input::FinishQuery();
    EXPECT_TRUE(input::IsQueryFinished());
    EXPECT_FALSE(mView.IsFieldShown());
    EXPECT_FALSE(mView.InsertText("d"));
    // Once finished, the query itself answers with an empty string. The text remains only in the
    // caller's buffer.
    EXPECT_STREQ(input::QueryUserString(), "");
    EXPECT_STREQ(mOut, "abc");
    EXPECT_FALSE(input::RequestString(nullptr));
    EXPECT_FALSE(input::UpdateQuery(nullptr));
}

TEST_F(TextEntry, TheCloseLinkClosesThePageTheOverlayAndTheFieldInIt)
{
    input::TQueryParams p = Params(16);
    ASSERT_TRUE(input::RequestString(&p));
    ASSERT_TRUE(mView.InsertText("kept"));
    qor::sal::app::OpenURL("http://127.0.0.1/news");
    EXPECT_TRUE(mView.HasWebView());
    // True lets the page load an ordinary address. The close link returns false, so it is never
    // loaded and only triggers the closing.
    EXPECT_TRUE(mView.ShouldStartLoad("http://127.0.0.1/more"));
    EXPECT_TRUE(mView.HasWebView());
    EXPECT_FALSE(mView.ShouldStartLoad("qor:close"));
    EXPECT_FALSE(mView.HasWebView());
    EXPECT_FALSE(mView.HasOverlay());
    EXPECT_FALSE(mView.IsFieldShown());
    EXPECT_TRUE(input::IsQueryFinished()) << "the field's editing ended with it";
    // Closing the overlay ends the editing as return does, so what was typed still reaches the
    // caller.
    EXPECT_STREQ(mOut, "kept");
}

TEST_F(TextEntry, WithoutAViewEveryQueryFunctionIsHarmless)
{
    // Takes out the view that SetUp registered. A request then fails, the query counts as
    // finished, and the remaining calls must simply return.
    qor::sal::app::SetAppObjects(nullptr, nullptr, nullptr);
    input::TQueryParams p = Params(16);
    EXPECT_FALSE(input::RequestString(&p));
    EXPECT_TRUE(input::IsQueryFinished());
    EXPECT_STREQ(input::QueryUserString(), "");
    input::FinishQuery();
    input::RemoveTextInputView();
    qor::sal::app::OpenHTML("<p>x</p>");
}

} // namespace
