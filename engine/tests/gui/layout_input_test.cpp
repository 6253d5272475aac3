// Layouts: the focus walking the springs with the arrow keys, keys and
// characters reaching omni-focus and focused controls, touches going to the
// control under them and staying with it until released.
#include <gtest/gtest.h>

#include <sstream>

#include "gui/base/GuiSystem.h"
#include "layout_fixture.h"

namespace qor::guitest {
namespace {

// Arrow key codes.
constexpr std::uint32_t kUp = 12;
constexpr std::uint32_t kDown = 13;
constexpr std::uint32_t kLeft = 14;
constexpr std::uint32_t kRight = 15;

// A row of 40-pixel probes named by `controls` ("a* b c*": a star makes a
// control focusable); the first is focused. `springs` is the springs list.
std::string Row(const char* controls, const char* springs)
{
    std::istringstream in(controls);
    std::string word;
    std::string text = "{ .layout [ ";
    int x = 0;
    bool first = true;
    while (in >> word) {
        const bool focusable = word.back() == '*';
        if (focusable) word.pop_back();
        text += "{ .type probe .name " + word + " .x " + std::to_string(x) + " .y " + std::to_string(x) +
                " .width 40 .height 40" + (focusable ? " .focusable true" : "") + (first ? " .focused true" : "") +
                " } ";
        x += 60;
        first = false;
    }
    return text + "] .springs [ " + springs + " ] }";
}

TEST_F(LayoutTest, ArrowKeysWalkTheDeclaredSprings)
{
    const struct {
        const char* what;
        const char* controls;
        const char* springs;
        std::uint32_t key;
        bool taken;
        const char* focused;
        const char* moves; // what the GUI system was asked: "", "next", "back"
    } cases[] = {
        {"skips an unfocusable control", "a* b c*", "{ .type hard .left a .right b } { .type hard .left b .right c }",
         kRight, true, "c", ""},
        {"leaves at the border forward", "a* b c*",
         "{ .type hard .left a .right b } { .type hard .left b .right border }", kRight, false, "a", "next"},
        {"leaves at the border backward", "a* b", "{ .type soft .left border .right a }", kLeft, false, "a", "back"},
        {"automatic springs carry nothing back", "a* b*", "", kLeft, false, "a", ""},
        {"stuck forward asks for the next layout", "a* b*", "", kRight, false, "a", "next"},
        {"a declared spring before a navigation one wins", "a* b* d*",
         "{ .type hard .left a .right b } { .type nav .left a .right d }", kRight, true, "b", ""},
        {"a navigation spring alone", "a* b* d*", "{ .type nav .left a .right d }", kRight, true, "d", ""},
        {"through the right border in at the left", "a* e*",
         "{ .type hard .left border .right e } { .type nav .left a .right border }", kRight, true, "e", ""},
        {"down walks the vertical springs", "a* b*", "{ .type soft .top a .bottom b }", kDown, true, "b", ""},
        {"up from the first control", "a* b*", "{ .type soft .top border .bottom a }", kUp, false, "a", "back"},
        {"not an arrow", "a* b*", "{ .type hard .left a .right b }", 16, false, "a", ""},
        {"stuck after unfocusable controls", "a* b c",
         "{ .type nav .left a .right b } { .type hard .left b .right c } { .type nav .left c .right b }", kRight, false,
         "a", "next"},
        // b and c hand the walk to each other for ever: it gives up, moving nothing.
        {"a loop of unfocusable controls ends", "a* b c",
         "{ .type nav .left a .right b } { .type hard .left b .right c } { .type hard .left c .right b }", kRight,
         false, "a", ""},
    };
    // The controls take no keys themselves: every arrow goes on to the walk.
    gProbeRefuse = {"a", "b", "c", "d", "e"};
    for (const auto& c : cases) {
        mHost.mMoves.clear();
        ASSERT_TRUE(Open(Row(c.controls, c.springs).c_str())) << c.what;
        ASSERT_EQ(Focused(), "a") << c.what;
        EXPECT_EQ(mLayout->OnKeyPress(c.key), c.taken) << c.what;
        EXPECT_EQ(Focused(), c.focused) << c.what;
        EXPECT_EQ(mHost.mMoves.empty() ? "" : mHost.mMoves.front(), std::string(c.moves)) << c.what;
        if (std::string(c.focused) != "a") {
            EXPECT_FALSE(mLayout->FindControl(HStrNS("a"))->IsFocused()) << c.what;
            EXPECT_TRUE(mLayout->FindControl(HStrNS(c.focused))->IsFocused()) << c.what;
        }
    }
}

TEST_F(LayoutTest, KeysGoToOmniFocusFirstThenToTheFocusedControl)
{
    ASSERT_TRUE(Open("{ .layout [ { .type probe .name f .focusable true .focused true }"
                     "            { .type probe .name o .omnifocus true } { .type probe .name p } ] }"));
    EXPECT_TRUE(mLayout->OnKeyPress(40));
    EXPECT_EQ(gProbeLog, std::vector<std::string>{"o key 40 0"});

    gProbeLog.clear();
    gProbeRefuse = {"o"};
    EXPECT_TRUE(mLayout->OnKeyRelease(41));
    EXPECT_EQ(gProbeLog, (std::vector<std::string>{"o release 41 0", "f release 41 0"}));

    gProbeLog.clear();
    gProbeRefuse = {"o", "f"};
    EXPECT_FALSE(mLayout->OnChar('x'));
    EXPECT_EQ(gProbeLog.size(), 2u) << "p neither omni nor focused: never asked";

    // Background marks refuse key presses and releases, not characters.
    gProbeLog.clear();
    gProbeRefuse.clear();
    mLayout->AddBackgroundMark(true);
    EXPECT_FALSE(mLayout->OnKeyPress(40));
    EXPECT_FALSE(mLayout->OnKeyRelease(40));
    EXPECT_TRUE(mLayout->OnChar('y'));
    EXPECT_EQ(gProbeLog, std::vector<std::string>{"o char 121 0"});
}

std::vector<std::string> gMetrics;
void RecordMetrics(const HStrNS& name, const GVec2<float>& at, bool taken)
{
    gMetrics.push_back(std::string(name.c_str()) + " " + std::to_string(static_cast<int>(at.x)) + " " +
                       std::to_string(static_cast<int>(at.y)) + (taken ? " taken" : ""));
}

// a and b overlap, c is unfocusable with omni focus, d neither.
const char* const kTouchLayout =
    "{ .layout [ { .type probe .name a .x 0 .y 0 .width 100 .height 100 .focusable true }"
    "            { .type probe .name b .x 50 .y 50 .width 100 .height 100 .focusable true }"
    "            { .type probe .name c .x 200 .y 0 .width 50 .height 50 .omnifocus true }"
    "            { .type probe .name d .x 300.75 .y 0 .width 48 .height 48 } ] }";

TEST_F(LayoutTest, APressGoesToTheTopmostControlUnderIt)
{
    const struct {
        int x, y;
        const char* refuse;
        bool taken;
        const char* log; // every control asked, in order
        const char* focused;
        std::int32_t captured;
    } cases[] = {
        {60, 60, "", true, "b press 10 10", "b", 1},
        {10, 10, "", true, "a press 10 10", "a", 0},
        {50, 50, "", true, "b press 0 0", "b", 1}, // left and top edges are inside
        {150, 60, "", false, "", "-", -1},         // the right edge is outside
        {99, 149, "", true, "b press 49 99", "b", 1},
        {60, 60, "b", true, "b press 10 10|a press 60 60", "a", 0},
        {210, 10, "", true, "c press 10 10", "-", 2},   // omni focus: captured, not focused
        {210, 10, "c", false, "c press 10 10", "-", 2}, // the capture stays after a refusal
        {310, 10, "", false, "", "-", -1},              // neither focusable nor omni: passed over
        {-1, 0, "", false, "", "-", -1},
    };
    gui::_ControlMetrics = &RecordMetrics;
    for (const auto& c : cases) {
        ASSERT_TRUE(Open(kTouchLayout));
        gProbeLog.clear();
        gMetrics.clear();
        gProbeRefuse = {c.refuse};
        const std::string where = std::to_string(c.x) + "," + std::to_string(c.y) + " refusing " + c.refuse;
        EXPECT_EQ(mLayout->OnMousePress(c.x, c.y, 0), c.taken) << where;
        std::string log;
        for (const std::string& line : gProbeLog) log += (log.empty() ? "" : "|") + line;
        EXPECT_EQ(log, c.log) << where;
        EXPECT_EQ(Focused(), c.focused) << where;
        EXPECT_EQ(mLayout->GetCaptured(), c.captured) << where;
        EXPECT_EQ(gMetrics.size(), c.taken ? 1u : 0u) << where;
    }
    gui::_ControlMetrics = nullptr;

    // A margin grows the hit rectangle by margin/8 of the size on each side.
    ASSERT_TRUE(Open(kTouchLayout));
    EXPECT_FALSE(mLayout->OnMousePress(-10, 10, 0));
    EXPECT_TRUE(mLayout->OnMousePress(-10, 10, 1)) << "12.5 pixels of a 100-pixel control";
}

TEST_F(LayoutTest, ATouchStaysWithItsControlUntilReleased)
{
    ASSERT_TRUE(Open(kTouchLayout));
    EXPECT_FALSE(mLayout->OnMouseMove(60, 60, 0)) << "no touch down, nothing captured";
    EXPECT_TRUE(gProbeLog.empty());

    ASSERT_TRUE(mLayout->OnMousePress(60, 60, 0));
    EXPECT_TRUE(mLayout->OnMouseMove(500, 500, 1)) << "moves go to the captured control wherever they are";
    EXPECT_TRUE(mLayout->OnMouseRelease(510, 40));
    EXPECT_EQ(gProbeLog, (std::vector<std::string>{"b press 10 10", "b move 450 450", "b up 460 -10"}));
    EXPECT_EQ(mLayout->GetCaptured(), -1);
    EXPECT_FALSE(mLayout->OnMouseRelease(510, 40)) << "nothing captured any more";

    // A drag starting within 12.5 % outside a control reaches it; the visible
    // position is truncated to whole pixels first.
    gProbeLog.clear();
    EXPECT_TRUE(mLayout->OnMouseMove(295, 10, 1));
    EXPECT_EQ(gProbeLog, std::vector<std::string>{"d drag -5 10"});
    EXPECT_EQ(mLayout->GetCaptured(), 3);

    // A capture made before a background mark outlives it; new touches do not.
    mLayout->AddBackgroundMark(true);
    EXPECT_FALSE(mLayout->OnMouseRelease(300, 10));
    EXPECT_FALSE(mLayout->OnMousePress(10, 10, 0));
    mLayout->AddBackgroundMark(false);
    EXPECT_TRUE(mLayout->OnMouseRelease(300, 10));
}

TEST_F(LayoutTest, FocusEntersLeavesAndIsRepaired)
{
    ASSERT_TRUE(Open("{ .layout [ { .type probe .name a .focusable true } { .type probe .name b }"
                     "            { .type probe .name c .focusable true } ] }"));
    EXPECT_TRUE(mLayout->HasFocusableElements());
    mLayout->ReceiveElementFocus(true);
    EXPECT_EQ(Focused(), "-") << "no focused control: the layout takes no focus this way";

    ASSERT_TRUE(Open("{ .layout [ { .type probe .name a .focusable true } { .type probe .name b }"
                     "            { .type probe .name c .focusable true .focused true } { .type probe .name d } ] }"));
    EXPECT_EQ(Focused(), "c");
    mLayout->ReceiveElementFocus(false);
    EXPECT_EQ(Focused(), "a");
    EXPECT_FALSE(At(2)->IsFocused());
    mLayout->ReceiveElementFocus(true);
    EXPECT_EQ(Focused(), "c");

    mLayout->Blur();
    EXPECT_FALSE(mLayout->HasFocus());
    EXPECT_FALSE(At(2)->IsFocused());
    mLayout->Focus();
    EXPECT_TRUE(mLayout->HasFocus());
    EXPECT_TRUE(At(2)->IsFocused());

    // The focused control stops being focusable: the tick moves the focus
    // forward, wrapping, to the next focusable one; none left gives -1.
    At(2)->SetPropertyBool(gui::CControl::ePropFocusable, false);
    mLayout->OnTick();
    EXPECT_EQ(Focused(), "a");
    EXPECT_TRUE(At(0)->IsFocused());
    EXPECT_FALSE(At(2)->IsFocused());
    At(0)->SetPropertyBool(gui::CControl::ePropFocusable, false);
    mLayout->OnTick();
    EXPECT_EQ(Focused(), "-");
    EXPECT_FALSE(At(0)->IsFocused());
    EXPECT_FALSE(mLayout->HasFocusableElements());
}

} // namespace
} // namespace qor::guitest
