// The GUI's text input over the platform's text query: UTF-8 in and out,
// the cursor in bytes, the query it opens, and how it follows the field and
// the control it sits on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gamedata_fixture.h"
#include "gui/base/CControl.h"
#include "gui/base/ControlFactory.h"
#include "gui/input/TextInput.h"
#include "sal/textinput/TextQuery.h"

namespace qor::guitest {
namespace {

using gui::CControl;
using gui::CTextInput;
namespace input = sal::input;

// A platform field that records what it was asked and types what a test
// tells it, with the platform's copy rule (at most size - 1 bytes).
class CFakeField : public input::ITextQueryPlatform {
public:
    // Opens a query: it becomes unfinished, and the output buffer is remembered for QueryString to
    // write to later.
    void RequestString(const input::TQueryParams& p) override
    {
        mRequests.push_back(p);
        mPrompt = p.mQueryText ? p.mQueryText : "";
        mText = p.mText ? p.mText : "";
        mOutput = p.mOutput;
        mOutputSize = p.mOutputSize;
        mFinished = false;
    }
    void UpdateQuery(const input::TQueryParams& p) override { mUpdates.push_back(p); }
    bool IsQueryFinished() const override { return mFinished; }
    // Copies the typed text into the buffer on each call and ends it with a zero. With a size of
    // 11, a text of 20 bytes is cut to 10. Without a buffer it answers the empty text.
    const char* QueryString() override
    {
        if (!mOutput) return "";
        // The size is tested before the cast, since a zero or negative size would otherwise turn
        // into a huge count.
        const std::size_t n = std::min(mText.size(), static_cast<std::size_t>(mOutputSize > 0 ? mOutputSize - 1 : 0));
        if (mOutputSize > 0) {
            std::memcpy(mOutput, mText.data(), n);
            mOutput[n] = 0;
        }
        return mOutput;
    }
    // Forgets the buffer as well, so a later QueryString cannot write into memory of a closed
    // query. The count lets tests see who closed it.
    void FinishQuery() override
    {
        ++mFinishes;
        mFinished = true;
        mOutput = nullptr;
    }
    void RemoveTextInputView() override {}
    // The user confirming the text: it is copied out first and the query then counts as finished.
    // The buffer is kept, unlike in FinishQuery, so the text can still be read.
    void Return()
    {
        (void)QueryString();
        mFinished = true;
    }

    std::vector<input::TQueryParams> mRequests;
    std::vector<input::TQueryParams> mUpdates;
    std::string mPrompt;
    std::string mText;
    char* mOutput = nullptr;
    int mOutputSize = 0;
    // No query is running until the first request.
    bool mFinished = true;
    int mFinishes = 0;
};

// The smallest control the tests can place: it passes setup on to CControl and draws nothing.
class CBox : public CControl {
public:
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CBox"; }
    void RegisterProperties() override { CControl::RegisterProperties(); }
    void Redraw(gui::CCanvas*) override {}
};

// The text query platform is shared by the whole program, so the fixture puts its own field in
// place and restores the earlier one afterwards, even when a test has replaced it in between.
class TextInput : public ::testing::Test {
protected:
    TextInput() { mPrevious = input::SetTextQueryPlatform(&mField); }
    ~TextInput() override { (void)input::SetTextQueryPlatform(mPrevious); }

    // A box at (10.7, 20.2), 200.9 x 40 whose x glides.
    std::unique_ptr<CControl> Box()
    {
        // The factory lives only for this call; the control it makes belongs to the returned
        // pointer.
        gui::CControlFactory factory;
        EXPECT_TRUE(factory.RegisterControl(CControl::StrId("box"), []() -> CControl* { return new CBox; }));
        CTextDoc doc("{ .type 'box' .x 10.7 .y 20.2 .width 200.9 .height 40 .animation { .x [ 'linear' 100 ] } }");
        return std::unique_ptr<CControl>(CControl::Create(doc.Root(), nullptr, nullptr, nullptr, nullptr, &factory));
    }

    CFakeField mField;
    input::ITextQueryPlatform* mPrevious = nullptr;
};

TEST_F(TextInput, DecodesUtf8LenientlyAndEncodesItBack)
{
    // Missing continuation bytes count as zero bits: a lone C3 gives 3 * 64 = 0xC0 and F0 9F gives
    // 0x1F000. A result of zero becomes a question mark. The overlong case is split into two
    // literals because the b would otherwise be read as part of the hex escape.
    const struct {
        const char* name;
        const char* in;
        std::vector<unsigned> points;
        const char* out;
    } cases[] = {
        {"empty", "", {}, ""},
        {"ascii", "abc", {'a', 'b', 'c'}, "abc"},
        {"two-byte", "h\xc3\xa9llo", {'h', 0xE9, 'l', 'l', 'o'}, "h\xc3\xa9llo"},
        {"three and four bytes", "\xe2\x82\xac\xf0\x9f\x98\x80", {0x20AC, 0x1F600}, "\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"0xFF", "\xff", {'?'}, "?"},
        {"stray continuation", "a\x80z", {'a', '?', 'z'}, "a?z"},
        {"11111xxx lead", "\xf8!", {'?', '!'}, "?!"},
        {"truncated two-byte lead", "x\xc3", {'x', 0xC0}, "x\xc3\x80"},
        {"truncated four-byte lead", "\xf0\x9f", {0x1F000}, "\xf0\x9f\x80\x80"},
        {"overlong zero",
         "a\xc0\x80"
         "b",
         {'a', '?', 'b'},
         "a?b"},
        {"lone lead at the end", "x\xf0", {'x', '?'}, "x?"},
    };
    for (const auto& c : cases) {
        CTextInput t;
        t.SetText(c.in);
        ASSERT_EQ(t.GetLength(), static_cast<int>(c.points.size())) << c.name;
        EXPECT_STREQ(t.GetText(), c.out) << c.name;
        int bytes = 0;
        // The cursor counts encoded bytes and the selection counts characters: the two-byte case
        // has 5 characters but a cursor at 6.
        for (unsigned p : c.points) bytes += p < 0x80 ? 1 : p < 0x800 ? 2 : p < 0x10000 ? 3 : 4;
        EXPECT_EQ(t.GetCursorX(), bytes) << c.name << ": the cursor goes to the end";
        EXPECT_EQ(t.GetSelectionX(), static_cast<int>(c.points.size())) << c.name;
        EXPECT_EQ(t.GetSelectionLength(), 0) << c.name;
    }
}

TEST_F(TextInput, StartsEmptyIdleAndTakesNoTyping)
{
    CTextInput t;
    t.Begin();
    EXPECT_STREQ(t.GetText(), "");
    EXPECT_EQ(t.GetCursorX(), 0);
    EXPECT_FALSE(t.IsActive());
    t.SetText(nullptr);
    EXPECT_STREQ(t.GetText(), "") << "a null text is the empty text";
    const auto key = [](unsigned k) { return static_cast<vyn::input::EKeyCode>(k); };
    EXPECT_TRUE(t.OnKeyRelease(key(40)));
    // Key 40 is the one release that is accepted; 39 and 41 check that its neighbours are not.
    for (unsigned k : {0u, 16u, 19u, 39u, 41u}) {
        EXPECT_FALSE(t.OnKeyRelease(key(k))) << k;
        EXPECT_FALSE(t.OnKeyPress(key(k))) << k;
    }
    // Characters are refused here because typed text arrives through the platform's query instead.
    EXPECT_FALSE(t.OnChar('a'));
    EXPECT_FALSE(t.ShouldDisplayCursor());
    t.End();
    EXPECT_EQ(mField.mFinishes, 0) << "End without a query does nothing";
}

TEST_F(TextInput, TheQueryOpensOverTheParentWithPromptTextModeAndACappedLength)
{
    auto box = Box();
    ASSERT_NE(box, nullptr);
    CTextInput t;
    t.SetParent(box.get());
    t.SetQueryText("Your name");
    t.SetMode(input::eTextInputPassword);
    t.SetText("Bob");
    const struct {
        // The size handed over is the length plus one for the zero, held between 1 and 128: 14
        // gives 15, 128 would give 129 and is capped, and -3 leaves room for the zero alone.
        int asked;
        int handed; // output bytes: the characters and the terminating zero
    } lengths[] = {{14, 15}, {127, 128}, {128, 128}, {100000, 128}, {-3, 1}};
    for (const auto& l : lengths) {
        t.SetMaxLength(l.asked);
        EXPECT_TRUE(t.DoQuery());
        // Fetched anew in each pass, because the next request may move the vector's elements.
        const input::TQueryParams& p = mField.mRequests.back();
        EXPECT_EQ(p.mOutputSize, l.handed) << "the 128-byte buffer bounds the query: " << l.asked;
    }
    const input::TQueryParams& p = mField.mRequests.back();
    EXPECT_STREQ(p.mQueryText, "Your name");
    EXPECT_STREQ(p.mText, "Bob");
    EXPECT_STREQ(p.mOutput, "Bob") << "the buffer starts with the text";
    // The box's fractions are cut off, not rounded: 10.7 becomes 10 and 200.9 becomes 200.
    EXPECT_EQ(p.mX, 10);
    EXPECT_EQ(p.mY, 20);
    EXPECT_EQ(p.mWidth, 200);
    EXPECT_EQ(p.mHeight, 40);
    EXPECT_EQ(p.mAlpha, 1.0f);
    EXPECT_EQ(p.mMode, input::eTextInputPassword);
    EXPECT_TRUE(p.mDoubleResFont);
    EXPECT_TRUE(t.IsActive());
}

TEST_F(TextInput, ATextLongerThanTheBufferStillOpensTheFieldWithoutOverflowingIt)
{
    CTextInput t;
    t.SetMaxLength(127);
    // SetMaxLength does not shorten a text set by the program, so 200 bytes meet a buffer of 128.
    const std::string longText(200, 'x');
    t.SetText(longText.c_str());
    EXPECT_TRUE(t.DoQuery());
    EXPECT_EQ(std::string(mField.mRequests.back().mText), longText) << "the field gets the whole text";
    EXPECT_STREQ(mField.mRequests.back().mOutput, "") << "the buffer is left as it was";
}

TEST_F(TextInput, TypedTextComesBackEachTickAndTheEndOfTheQueryIsSeenOnce)
{
    auto box = Box();
    CTextInput t;
    t.SetParent(box.get());
    t.SetMaxLength(10);
    t.Begin();
    ASSERT_TRUE(t.DoQuery());

    // The test types by changing the field's text; Update fetches it through QueryString and
    // notices the difference.
    mField.mText = "hi";
    t.Update();
    EXPECT_STREQ(t.GetText(), "hi");
    EXPECT_EQ(t.GetCursorX(), 2);
    EXPECT_TRUE(mField.mUpdates.empty()) << "the field is not moved in a tick that typed";

    // Nothing was typed since the last tick, so this one goes to following the control instead.
    t.Update();
    ASSERT_EQ(mField.mUpdates.size(), 1u) << "a quiet tick places the field";
    EXPECT_EQ(mField.mUpdates.back().mX, 10);
    EXPECT_TRUE(t.IsActive());

    mField.mText = "hi there";
    mField.Return();
    // One tick does both things: it takes over the last text and then marks the input inactive.
    t.Update();
    EXPECT_STREQ(t.GetText(), "hi there");
    EXPECT_FALSE(t.IsActive()) << "the tick that sees the query finished ends it";
    t.Update();
    EXPECT_EQ(mField.mUpdates.back().mX, 1024) << "a finished field is put off the screen";
    t.End();
    // The query ended by itself, so End must not close it a second time.
    EXPECT_EQ(mField.mFinishes, 0) << "nothing left to close";
}

TEST_F(TextInput, EndClosesARunningQuery)
{
    CTextInput t;
    // No parent is set, which shows that a query can open without a control to sit on.
    ASSERT_TRUE(t.DoQuery());
    t.End();
    EXPECT_EQ(mField.mFinishes, 1);
    // A tick after End must not bring the input back to life.
    t.Update();
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TextInput, TheFieldIsTransparentWhileItsControlMoves)
{
    auto box = Box();
    CTextInput t;
    t.SetParent(box.get());
    ASSERT_TRUE(t.DoQuery());
    // With false the control glides along its x animation; with true, further down, it jumps there
    // at once. Only x changes, because only x has an animation.
    box->SetPosition(GVec2<float>(300.0f, 20.2f), false);
    ASSERT_FALSE(box->IsAnimationFinished());
    t.Update();
    ASSERT_FALSE(mField.mUpdates.empty());
    // Alpha 0 hides the field while the control is under way; once it has arrived, alpha returns
    // to 1 and the field sits at the new x.
    EXPECT_EQ(mField.mUpdates.back().mAlpha, 0.0f);
    box->SetPosition(GVec2<float>(300.0f, 20.2f), true);
    ASSERT_TRUE(box->IsAnimationFinished());
    t.Update();
    EXPECT_EQ(mField.mUpdates.back().mAlpha, 1.0f);
    EXPECT_EQ(mField.mUpdates.back().mX, 300);
}

TEST_F(TextInput, WithoutAPlatformNothingOpensAndNothingBreaks)
{
    (void)input::SetTextQueryPlatform(nullptr);
    CTextInput t;
    t.SetText("kept");
    // DoQuery succeeds even with no platform to ask, so its result does not tell whether a field
    // appeared.
    EXPECT_TRUE(t.DoQuery());
    t.Update();
    EXPECT_STREQ(t.GetText(), "kept") << "the buffer still holds the text it was opened with";
    t.End();
}

} // namespace
} // namespace qor::guitest
