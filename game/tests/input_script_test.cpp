// Scripted input: what a script reads as, the faults it is refused for
// (with their line), and that a player feeds each event after its frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Startup/InputScript.h"

namespace {

using qorhockey::TScriptEvent;

// Passes the size along with the pointer, so a zero byte inside the text reaches the reader
// instead of ending it. The last argument of ReadInputScript, which turns on the debug tools, is
// left to its default; tests that need it call the function directly.
bool Read(const std::string& text, std::vector<TScriptEvent>& out, std::string& error)
{
    return qorhockey::ReadInputScript(text.data(), text.size(), out, error);
}

TEST(InputScript, EventsAreReadInOrderWithTheirFramesKeysAndPositions)
{
    // Each line varies the layout: a CRLF end, an indented comment, a blank line, leading blanks,
    // a tab between words and a last line without an end. The three lines that hold no event must
    // leave nothing in the result, so seven events remain.
    const std::string text = "# start the wave: a comment of any number of words\r\n"
                             "   # an indented one\n"
                             "\n"
                             "  2 key down ok\n"
                             "2\tkey up ok\n"
                             "5 touch began 3 120.5 600\n"
                             "6 touch moved 3 130 590.25\n"
                             "6 touch ended 3 130 590.25\n"
                             "9 key down 30\n"
                             "9 key up esc"; // no line end at the end
    std::vector<TScriptEvent> events;
    std::string error;
    ASSERT_TRUE(Read(text, events, error)) << error;
    // A key event carries its code with a position of zero, and a touch carries the finger in the
    // same code field. "ok" reads as 16 and "esc" as 24, while the bare number 30 is taken as the
    // code itself.
    const struct {
        std::uint32_t frame;
        TScriptEvent::EKind kind;
        std::uint32_t code;
        float x, y;
    } want[] = {{2, TScriptEvent::eKeyDown, 16, 0, 0},
                {2, TScriptEvent::eKeyUp, 16, 0, 0},
                {5, TScriptEvent::eTouchBegan, 3, 120.5f, 600},
                {6, TScriptEvent::eTouchMoved, 3, 130, 590.25f},
                {6, TScriptEvent::eTouchEnded, 3, 130, 590.25f},
                {9, TScriptEvent::eKeyDown, 30, 0, 0},
                {9, TScriptEvent::eKeyUp, 24, 0, 0}};
    // This has to stop the test on a mismatch, because the loop below uses the size of `events` to
    // index `want`.
    ASSERT_EQ(events.size(), std::size(want));
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].mFrame, want[i].frame);
        EXPECT_EQ(events[i].mKind, want[i].kind);
        EXPECT_EQ(events[i].mCode, want[i].code);
        // Exact comparison works here because 120.5 and 590.25 have exact binary forms; a position
        // such as 0.1 would need care with its float type.
        EXPECT_EQ(events[i].mX, want[i].x);
        EXPECT_EQ(events[i].mY, want[i].y);
    }
    // Every key name.
    const char* names[] = {"up", "down", "left", "right", "ok", "lsk", "rsk", "esc"};
    // Runs parallel to `names`, so an added name needs its code at the same index.
    const std::uint32_t codes[] = {12, 13, 14, 15, 16, 19, 20, 24};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        // `events` still holds the earlier result, so reading events[0] also shows that a
        // successful read replaces the old contents instead of appending to them.
        ASSERT_TRUE(Read(std::string("1 key down ") + names[i], events, error)) << names[i];
        EXPECT_EQ(events[0].mCode, codes[i]) << names[i];
    }
}

TEST(InputScript, FaultsAreRefusedWithTheirLine)
{
    // The text is a std::string so that the zero-byte case can hold one: its explicit length is 14
    // for the first line with its end plus 12 for the second, 26 in all. A plain C string would
    // stop at the zero.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"0 key down ok", "line 1: the frame"},
        {"100000001 key down ok", "line 1: the frame"},
        {"-1 key down ok", "line 1: the frame"},
        {"3x key down ok", "line 1: the frame"},
        {"5 key down ok\n4 key up ok", "line 2: a frame before"},
        {"1", "line 1: an event needs"},
        {"1 tap 3 4", "line 1: an event is"},
        {"1 key down", "line 1: a key is"},
        {"1 key press ok", "line 1: a key goes"},
        {"1 key down enter", "line 1: unknown key"},
        {"1 key down 69", "line 1: unknown key"},
        {"1 touch began 0 10", "line 1: a touch is"},
        {"1 touch began 65536 1 1", "line 1: a finger"},
        {"1 touch began 0 -1 5", "line 1: a touch's position"},
        {"1 touch began 0 8193 5", "line 1: a touch's position"},
        {"1 touch began 0 nan 5", "line 1: a touch's position"},
        {"1 touch began 0 1e3 5", "line 1: a touch's position"},
        {"1 touch moved 0 1 1", "line 1: the finger is not down"},
        {"1 touch began 0 1 1\n2 touch began 0 1 1", "line 2: the finger is already down"},
        {"1 touch began 0 1 1\n2 touch ended 0 1 1\n3 touch ended 0 1 1", "line 3: the finger is not down"},
        {"1 key down ok extra words here x", "line 1: more words"},
        {"# fine\n" + std::string(257, 'x'), "line 2: a line longer"},
        {std::string("1 key down ok\n2 key\0 up ok", 26), "line 2: a zero byte"},
        {"1 text", "line 1: a text is"},
        {"1 text ", "line 1: a text is"},
        {"1 text a\tb", "line 1: a text is"},
        {"1 text \xC3", "line 1: a text is"},
        {"1 text \xC0\xAF", "line 1: a text is"},
        {"1 text \xED\xA0\x80", "line 1: a text is"},
        // Without the debug tools no key is a debug key.
        {"1 key down ok\n2 key up 31 debug", "line 2: a debug key needs --debug-tools or the setting \"debug_tools\""},
        {"1 key up 31 Debug", "line 1: a key is"},
        {"1 key up 31 debug debug", "line 1: a key is"},
    };
    for (const auto& c : cases) {
        // Starts with one event, so that both clearing the vector and adding to it before a late
        // fault would show in the size check.
        std::vector<TScriptEvent> events(1);
        std::string error;
        EXPECT_FALSE(Read(c.text, events, error)) << c.text;
        // Searching backwards from position 0 can match only at the start, so `error` in the table
        // is a prefix and the rest of the message may change freely.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
        EXPECT_EQ(events.size(), 1u) << "a refused script changes nothing";
    }
}

TEST(InputScript, DebugKeysAreMarkedOnlyWithTheDebugTools)
{
    // The marker is tried after a code and after a key name. The third event has none and must
    // stay unmarked although the debug tools are on.
    const std::string text = "2 key down 31 debug\n2 key up 31 debug\n3 key up 31\n4 key down esc debug";
    std::vector<TScriptEvent> events;
    std::string error;
    ASSERT_TRUE(qorhockey::ReadInputScript(text.data(), text.size(), events, error, true)) << error;
    ASSERT_EQ(events.size(), 4u);
    const bool marked[] = {true, true, false, true};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(events[i].mDebug, marked[i]) << i;
    EXPECT_EQ(events[1].mCode, 31u);
    EXPECT_EQ(events[1].mKind, TScriptEvent::eKeyUp);
    // A touch takes no marker.
    const std::string touch = "1 touch began 0 1 1 debug";
    // The tools are on here too, so the refusal comes from the marker on a touch and not from the
    // missing setting.
    EXPECT_FALSE(qorhockey::ReadInputScript(touch.data(), touch.size(), events, error, true));
}

TEST(InputScript, TypedTextIsTheRestOfTheLine)
{
    // The double space inside the name must survive, while the run of blanks before the second
    // `text` is only a separator. The last two bytes of the first text are one two-byte UTF-8
    // character.
    const std::string text = "3 text Ann  Lee \xC3\xA9\n4   text x\n";
    std::vector<TScriptEvent> events;
    std::string error;
    ASSERT_TRUE(Read(text, events, error)) << error;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].mKind, TScriptEvent::eText);
    EXPECT_EQ(events[0].mFrame, 3u);
    EXPECT_EQ(events[0].mText, "Ann  Lee \xC3\xA9");
    EXPECT_EQ(events[1].mText, "x");
}

TEST(InputScript, SizeLimitsHold)
{
    std::vector<TScriptEvent> events;
    std::string error;
    // Blank lines are valid, so only the size, one byte over the limit, can cause the refusal.
    std::string big(qorhockey::kMaxInputScriptBytes + 1, '\n');
    EXPECT_FALSE(Read(big, events, error));
    std::string many;
    for (std::size_t i = 0; i <= qorhockey::kMaxInputScriptEvents; ++i) many += "1 key up 0\n";
    EXPECT_FALSE(Read(many, events, error));
    EXPECT_EQ(error, "line 50001: more than 50000 events");
    // A file that cannot be opened is reported through the same error string, which has to name
    // the path.
    EXPECT_FALSE(qorhockey::LoadInputScript("/nonexistent/script.txt", events, error));
    EXPECT_NE(error.find("/nonexistent/script.txt"), std::string::npos);
}

} // namespace
