// Layouts: loading a UI file's configurations, choosing one, the control
// set it builds, the springs placing it, and damaged descriptions refused.
#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "gui/base/CCanvas.h"

namespace qor::guitest {
namespace {
namespace layout_load_test {

// Two configurations: "phone" with springs and a clear colour, "tablet"
// with one control and no automatic springs.
const char* const kTwoConfigurations =
    "{ .configurations [ phone tablet ]"
    "  .phone { .layout [ { .type probe .name title .x 40 .y 10 .width 400 .height 20 }"
    "                     { .type sprocket .name lost }"
    "                     { .type probe .name go .x 190 .y 260 .width 100 .height 40 .hspring 1"
    "                       .focusable true .focused true } ]"
    "           .springs [ { .type soft .left border .right title .top border .bottom title }"
    "                      { .type soft .left title .right border }"
    "                      { .type hard .top title .bottom go } { .type soft .top go .bottom border } ]"
    "           .clear_color [ 255 0 51 ] }"
    "  .tablet { .layout [ { .type probe .name pad .x 10 .y 10 .width 20 .height 20 } ]"
    "            .no_auto_springs TRUE } }";

TEST_F(LayoutTest, LoadsTheFirstConfigurationAndPlacesItByItsSprings)
{
    ASSERT_TRUE(Open(kTwoConfigurations));
    EXPECT_EQ(mLayout->GetConfiguration(), 0);
    // The unknown type is skipped: "go" takes index 1.
    ASSERT_EQ(mLayout->GetControlCount(), 2u);
    EXPECT_EQ(Placed(), "title@40,10 400x20 go@190,260 100x40");
    EXPECT_EQ(Focused(), "go") << "the first focusable control already focused";
    EXPECT_TRUE(mHost.mClearActive);
    EXPECT_FLOAT_EQ(mHost.mClear.r, 1.0f);
    EXPECT_FLOAT_EQ(mHost.mClear.b, 51.0f / 255.0f);
    EXPECT_EQ(mHost.mClear.a, 1.0f);

    // 960 x 640: the title's gaps share the 480 extra pixels; "go" has only
    // automatic springs horizontally and grows (soft) with its gaps; the
    // vertical chain border>title>go>border shares the change over its soft
    // gaps in proportion (10 and 20 of 30): title moves 106 down, "go" with it.
    mLayout->ResizeTo(960, 640, 960, 640, false);
    EXPECT_EQ(Placed(), "title@280,116 400x20 go@380,366 200x40");
    EXPECT_EQ(mLayout->GetSolvedWidth(), 960u);
    int extraW = 0, extraH = 0;
    mLayout->GetExtraSize(extraW, extraH);
    EXPECT_EQ(extraW, 480);
    EXPECT_EQ(extraH, 320);

    // Solving again from the design values: back to 480 x 320 gives the
    // design positions, not a sum of changes.
    mLayout->ResizeTo(480, 320, 480, 320, false);
    EXPECT_EQ(Placed(), "title@40,10 400x20 go@190,260 100x40");
}

TEST_F(LayoutTest, ReconfigureChoosesByTheLastMatchingName)
{
    const struct {
        std::vector<const char*> names;
        std::int32_t configuration;
        const char* placed;
    } cases[] = {
        {{}, 0, "title@40,10 400x20 go@190,260 100x40"},
        {{"tablet"}, 1, "pad@10,10 20x20"},
        {{"TABLET", "phone"}, 0, "title@40,10 400x20 go@190,260 100x40"},
        {{"phone", "tablet", "watch"}, 1, "pad@10,10 20x20"},
        {{"watch"}, 0, "title@40,10 400x20 go@190,260 100x40"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Open(kTwoConfigurations, c.names));
        EXPECT_EQ(mLayout->GetConfiguration(), c.configuration) << c.placed;
        EXPECT_EQ(Placed(), c.placed);
    }

    // Switching replaces the whole control set and its springs; the tablet
    // has no automatic springs, so a resize leaves its control alone.
    ASSERT_TRUE(Open(kTwoConfigurations));
    const int made = gProbesMade;
    const int alive = gProbesAlive;
    ASSERT_TRUE(mLayout->ChooseConfiguration(480, 320, Names({"tablet"})));
    EXPECT_EQ(gProbesMade - made, 1) << "the tablet's control made";
    EXPECT_EQ(alive - gProbesAlive, 1) << "the phone's two controls freed";
    EXPECT_EQ(Focused(), "-");
    EXPECT_TRUE(mLayout->GetHorizontalSprings().mSprings.empty());
    mLayout->ResizeTo(960, 640, 960, 640, false);
    EXPECT_EQ(Placed(), "pad@10,10 20x20");
    // The same configuration again only records the new design size.
    ASSERT_TRUE(mLayout->ChooseConfiguration(960, 640, Names({"tablet"})));
    EXPECT_EQ(mLayout->GetDesignWidth(), 960u);
    EXPECT_EQ(mLayout->GetSolvedWidth(), 960u);
    EXPECT_EQ(gProbesMade - made, 1) << "nothing rebuilt";
    ASSERT_TRUE(mLayout->ChooseConfiguration(480, 320, Names({"phone"})));
    EXPECT_EQ(gProbesMade - made, 3) << "the phone's controls made afresh";
    EXPECT_EQ(gProbesAlive, alive);
    EXPECT_EQ(Placed(), "title@40,10 400x20 go@190,260 100x40");
    EXPECT_EQ(mLayout->GetSolvedWidth(), 480u) << "a loaded configuration is solved for its design size";
}

TEST_F(LayoutTest, ARootWithoutConfigurationsIsTheConfiguration)
{
    ASSERT_TRUE(Open("{ .layout [ { .type probe .name a .x 0 .y 0 .width 10 .height 10 } ] }"));
    EXPECT_EQ(mLayout->GetConfiguration(), -1);
    EXPECT_EQ(Placed(), "a@0,0 10x10");
    EXPECT_FALSE(mHost.mClearActive) << "no clear_color leaves the clear state alone";
    EXPECT_TRUE(mLayout->GetHorizontalSprings().mSprings.empty()) << "no springs entry: no springs at all";

    // A named configuration the root does not hold loads as an empty one.
    for (const char* text :
         {"{ .configurations [ ghost ] }", "{ .configurations [ ] .layout [ { .type probe .name a } ] }"}) {
        ASSERT_TRUE(Open(text));
        EXPECT_EQ(mLayout->GetControlCount(), 0u) << text;
    }
    EXPECT_EQ(gLayoutNotices, 0);
}

TEST_F(LayoutTest, DamagedDescriptionsAreRefusedWithNothingHalfBuilt)
{
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"springs in a cycle", "{ .layout [ { .type probe .name a .x 0 .y 0 .width 10 .height 10 }"
                               "            { .type probe .name b .x 20 .y 0 .width 10 .height 10 } ]"
                               "  .springs [ { .type soft .left border .right a } { .type soft .left a .right b }"
                               "             { .type soft .left b .right a } ] }"},
        {"a chain longer than eight springs",
         "{ .layout [ { .type probe .name a } { .type probe .name b } { .type probe .name c }"
         "            { .type probe .name d } { .type probe .name e } { .type probe .name f }"
         "            { .type probe .name g } { .type probe .name h } { .type probe .name i } ]"
         "  .springs [ { .left border .right a .type hard } { .left a .right b .type hard }"
         "             { .left b .right c .type hard } { .left c .right d .type hard }"
         "             { .left d .right e .type hard } { .left e .right f .type hard }"
         "             { .left f .right g .type hard } { .left g .right h .type hard }"
         "             { .left h .right i .type hard } ] }"},
        {"configurations not a list", "{ .configurations phone .phone { .layout [ { .type probe } ] } }"},
        {"a configuration name that is not a name", "{ .configurations [ 3 ] }"},
        {"a bad configuration chosen by name",
         "{ .configurations [ good bad ] .good { .layout [ { .type probe .name a } ] }"
         "  .bad { .layout [ { .type probe .name a } ] .springs [ { .left border .right a .type soft }"
         "                                                       { .left a .right a .type soft } ] } }"},
    };
    for (const auto& c : cases) {
        gLayoutNotices = 0;
        const bool opened = Open(c.text, {"bad"});
        EXPECT_FALSE(opened) << c.what;
        EXPECT_EQ(mLayout->GetControlCount(), 0u) << c.what;
        EXPECT_EQ(mLayout->GetFocused(), -1) << c.what;
        EXPECT_TRUE(mLayout->GetHorizontalSprings().mChains.empty()) << c.what;
        EXPECT_GE(gLayoutNotices, 1) << c.what << ": the reason is logged";
        // A refused layout still takes input and resizes harmlessly.
        mLayout->ResizeTo(960, 640, 960, 640, false);
        EXPECT_FALSE(mLayout->OnMousePress(5, 5, 0)) << c.what;
    }
}

TEST_F(LayoutTest, ClearColourTakesIntegersOnly)
{
    const struct {
        const char* color;
        float r, g, b;
        bool set;
    } cases[] = {
        {"[ 255 128 0 ]", 1.0f, 128.0f / 255.0f, 0.0f, true},
        {"[ 255 ]", 1.0f, 0.0f, 0.0f, true},
        {"[ 1.5 red 255 ]", 0.0f, 0.0f, 1.0f, true},
        {"[ 999 -4 0 ]", 1.0f, 0.0f, 0.0f, true},
        {"7", 0.0f, 0.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        mHost.mClearActive = false;
        mHost.mClear = gal::TColor();
        ASSERT_TRUE(Open((std::string("{ .clear_color ") + c.color + " }").c_str()));
        EXPECT_EQ(mHost.mClearActive, c.set) << c.color;
        EXPECT_FLOAT_EQ(mHost.mClear.r, c.r) << c.color;
        EXPECT_FLOAT_EQ(mHost.mClear.g, c.g) << c.color;
        EXPECT_FLOAT_EQ(mHost.mClear.b, c.b) << c.color;
    }
}

TEST_F(LayoutTest, ControlSetLookupOffsetAndBackgroundMarks)
{
    ASSERT_TRUE(Open("{ .layout [ { .type probe .name border .x 0 .y 0 .width 10 .height 10 }"
                     "            { .type probe .name a .x 20 .y 0 .width 10 .height 10 }"
                     "            { .type probe .name a .x 40 .y 0 .width 10 .height 10 } ] }"));
    EXPECT_EQ(mLayout->FindControl(HStrNS("A")), At(1)) << "the first of that name, any case";
    EXPECT_EQ(mLayout->FindControl(HStrNS("border")), nullptr) << "even when a control is so named";
    EXPECT_EQ(mLayout->FindControl(HStrNS("none")), nullptr);
    EXPECT_EQ(mLayout->FindControlIndex(HStrNS("a")), 1);
    EXPECT_EQ(mLayout->FindControlIndex(HStrNS("none")), gui::kSpringBorder);
    gui::CControl** controls = nullptr;
    std::uint32_t count = 0;
    mLayout->GetControls(&controls, &count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(controls[2], At(2));

    mLayout->SetOffset(5, -3);
    mLayout->SetOffset(7, -3);
    EXPECT_EQ(At(1)->GetPosition(), GVec2<float>(27.0f, -3.0f)) << "moved by the change of offset";

    mLayout->AddBackgroundMark(false);
    EXPECT_EQ(mLayout->GetBackgroundMarks(), 0) << "never below 0";
    mLayout->AddBackgroundMark(true);
    mLayout->AddBackgroundMark(true);
    mLayout->AddBackgroundMark(false);
    EXPECT_EQ(mLayout->GetBackgroundMarks(), 1);

    mLayout->RaiseAction(HStrNS("go"));
    EXPECT_EQ(mHost.mActions, std::vector<std::string>{"go"});
    EXPECT_TRUE(mLayout->IsAnimationFinished());
    mLayout->Done();
    EXPECT_EQ(mLayout->GetControlCount(), 0u);
}

} // namespace layout_load_test
} // namespace
} // namespace qor::guitest

namespace qor::guitest {
namespace {
namespace layout_load_test {

// A control the layout built reaches that layout: its actions are raised
// there and its offsets shift every control.
TEST_F(LayoutTest, WidgetsReachTheLayoutThatBuiltThem)
{
    ASSERT_TRUE(Open("{ .layout [ { .type probe .name a .x 10 .y 20 .width 10 .height 10 } ] }"));
    At(0)->RaiseLayoutAction(HStrNS("done"));
    At(0)->RaiseLayoutAction(HStrNS("pick"));
    EXPECT_EQ(mHost.mActions, (std::vector<std::string>{"done", "pick"}));
    At(0)->OffsetLayout(0, -30);
    EXPECT_EQ(At(0)->GetPosition(), GVec2<float>(10.0f, -10.0f));
    At(0)->OffsetLayout(0, 0);
    EXPECT_EQ(At(0)->GetPosition(), GVec2<float>(10.0f, 20.0f));
}

// A control whose refresh raises an action (a menu's pending
// selection does, CMenuBase::Redraw -> OnSelect) lets host code run in the
// middle of an unanimated resize: every control has its new frame before any
// refresh, so the host sees them all moved, and what it moves is not
// overwritten by moves made after it.
inline bool gSelectArmed = false;
class CSelectingProbe : public CProbe {
public:
    void Redraw(gui::CCanvas*) override
    {
        if (gSelectArmed) {
            gSelectArmed = false;
            RaiseLayoutAction(StrId("picked"));
        }
    }
};
class CSelectingHost : public CRecordingHost {
public:
    CSelectingHost()
    {
        (void)mFactory.RegisterControl(HStrNS("selector"), []() -> gui::CControl* { return new CSelectingProbe; });
    }
    gui::CCanvas* GetNewCanvas(gfxGuiLayer layer, GVec2<float> o, GVec2<float> a, GVec2<float> b) override
    {
        return new gui::CCanvas(nullptr, layer, o, a, b);
    }
    void FreeCanvas(gui::CCanvas*& canvas) override
    {
        delete canvas;
        canvas = nullptr;
    }
    void RaiseAction(const HStrNS& action) override
    {
        CRecordingHost::RaiseAction(action);
        // What a listener sees of the other control, then what a state change
        // that sends the layout away does (GuiSystem LoadUI: OffScreen(false)).
        const GVec2<float> p = mLayout->GetControl(1)->GetPosition();
        mSeen = std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
        if (mSendAway) mLayout->OffScreen(false);
    }
    gui::CLayout* mLayout = nullptr;
    std::string mSeen;
    bool mSendAway = false;
};

TEST(LayoutResize, AnActionRaisedByARefreshDuringAResizeSeesEveryControlMoved)
{
    const char* text = "{ .layout [ { .type selector .name title .x 40 .y 10 .width 400 .height 20 }"
                       "            { .type probe .name go .x 190 .y 260 .width 100 .height 40 .hspring 1"
                       "              .offscreen { .x 1000 } } ]"
                       "  .springs [ { .type soft .left border .right title .top border .bottom title }"
                       "             { .type soft .left title .right border }"
                       "             { .type hard .top title .bottom go } { .type soft .top go .bottom border } ] }";
    for (const bool away : {false, true}) {
        CSelectingHost host;
        host.mSendAway = away;
        CTextDoc doc(text);
        auto layout = std::make_unique<gui::CLayout>(doc.Root(), gfxGuiLayer(), &host);
        host.mLayout = layout.get();
        ASSERT_TRUE(layout->Load() && layout->ChooseConfiguration(480, 320, dtl::vector<HStrNS>()));
        gSelectArmed = true;
        layout->ResizeTo(960, 640, 960, 640, false);
        ASSERT_EQ(host.mActions.size(), 1u);
        const GVec2<float> p = layout->GetControl(1)->GetPosition();
        if (!away) {
            // "go" is already at its new place.
            EXPECT_EQ(host.mSeen, "380,366") << "the host saw a control not yet moved";
        } else {
            // Moved to 380, then sent the off-screen delta (1000 - 190
            // designed) plus the extra width further right.
            int extraW = 0, extraH = 0;
            layout->GetExtraSize(extraW, extraH);
            EXPECT_EQ(static_cast<int>(p.x), 380 + (1000 - 190) + extraW) << "the off-screen move was overwritten";
        }
        layout->Done();
    }
}

} // namespace layout_load_test
} // namespace
} // namespace qor::guitest
