// The credits view: numbered and single-text lines from the language,
// the version line, picture lines, the automatic scroll and its remainder,
// dragging and its limits, the end of the credits, lazily made line sprites,
// the arrows and where they are clipped, and rebuilding on a language
// change.
#include <cstring>
#include <string>

#include "gui/CreditsView.h"
#include "gui/base/CContext.h"
#include "gui/base/CText.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Translate.h"
#include "sal/display/CReferenceResolution.h"
#include "sprite_source_fixture.h"
#include "vyn/io/FileId.h"
#include "widget_fixture.h"

namespace qor::guitest {
namespace {

using gui::CCreditsView;
using StrId = gui::CControl::StrId;

// Builds credits views from short layout texts and steps them by hand: ticks move the scroll, and
// a redraw then rebuilds the lines, makes their sprites and raises the end. Scroll is the distance
// of text above the view's top edge; it begins at minus the view height, or at 0 with a limit, and
// by default grows by one a tick. Tests therefore tick to a wanted scroll and draw before they
// look at lines. Results are read from the view, the recorded draws and the actions the layout
// collects.
const char* const kVersionText = "\xC2\xAC"
                                 "C3Version 1.0.0";

// A view is given pointers to the context, data manager and layout of this fixture, so it must not
// outlive them; the tests hold views in locals, which end before the fixture does.
class CreditsView : public GameWidgetTest {
protected:
    CreditsView()
    {
        mServices.mSprites = &mSprites;
        mData.mResManager = mDocs.Get();
        EXPECT_TRUE(mData.AddProvider(&mTranslate));
        // The order matters: "en" is the language in use at the start, and SetLanguage(1) selects
        // the second table, "fr".
        for (const char* lang : {"en", "fr"}) {
            const std::string l(lang);
            const std::string one = l + " one", three = l + " three";
            // Neither table has cr002, which is how a range from 1 to 3 gets its empty second
            // line. cr004 equals the translation of "logo" but for letter case and two trailing
            // blanks, while cr005 starts with that name and goes on.
            EXPECT_TRUE(WriteLanguageTable(mFolder.File((l + ".lang").c_str()), {{"cr001", one.c_str()},
                                                                                 {"cr003", three.c_str()},
                                                                                 {"cr004", "Team LOGO  "},
                                                                                 {"cr005", "team logo and friends"},
                                                                                 {"logo", "Team Logo"},
                                                                                 {"story", "alpha beta\ngamma"}}));
            mTranslate.AddLanguageTable(0, vyn::io::CFileId(mFolder.File((l + ".lang").c_str()).c_str()));
        }
    }

    // A credits view 200 wide of the layout entries `body`, made with the
    // languages and the context.
    std::unique_ptr<CCreditsView> MakeCredits(const std::string& body)
    {
        const std::string text = "{ .type creditsview .width 200 " + body + " }";
        CTextDoc doc(text.c_str());
        gui::CControl* control = gui::CControl::Create(doc.Root(), &mCanvas, &mContext, &mData, &mLayout, &mFactory);
        auto* credits = dynamic_cast<CCreditsView*>(control);
        // A control of another type is deleted here and the caller gets null, so each test asserts
        // the pointer before using it.
        if (!credits) delete control;
        return std::unique_ptr<CCreditsView>(credits);
    }
    // Ticks do not redraw. Lines, sprites and the END action stay as the last redraw left them
    // until the test calls Draw.
    void Ticks(CCreditsView& view, int count)
    {
        for (int i = 0; i < count; ++i) view.OnTick();
    }
    // Counts since the action list was last cleared. Both spellings are accepted because interned
    // names ignore case and keep whichever spelling came first.
    std::size_t Ends() const
    {
        std::size_t ends = 0;
        for (const std::string& action : mLayout.mActions) ends += action == "END" || action == "end";
        return ends;
    }

    CTempFolder mFolder;
    CDocManager mDocs;
    gui::CGameDataManager mData;
    gui::CTranslate mTranslate{&mData};
    gui::CContext mContext;
    CFixedSprites mSprites;
};

TEST_F(CreditsView, NumberedLinesComeFromTheLanguage)
{
    // Both ends of the range count: 1 to 3 gives three lines of 20, so 60 in all.
    // Double-resolution sprites halve the line to 10, so two lines make 20. A range of 3 to 3 is
    // the exception and gives none.
    const struct {
        const char* name;
        const char* body;
        std::vector<std::string> texts;
        std::int32_t total;
        bool doubled = false;
    } cases[] = {
        {"keys of a prefix and three digits",
         ".prefix 'cr' .first_number 1 .last_number 3",
         {"en one", "", "en three"},
         60},
        {"equal numbers give no line", ".prefix 'cr' .first_number 3 .last_number 3", {}, 0},
        {"the version line replaces its key",
         ".prefix 'cr' .first_number 1 .last_number 3 .version_line 2",
         {"en one", kVersionText, "en three"},
         60},
        {"the version line replaces a translated key too",
         ".prefix 'cr' .first_number 1 .last_number 2 .version_line 1",
         {kVersionText, ""},
         40},
        {"halved for double-resolution sprites",
         ".prefix 'cr' .first_number 1 .last_number 2",
         {"en one", ""},
         20,
         true},
    };
    sal::CReferenceResolution reference;
    // The reference is a local while the context belongs to the fixture, so the pointer is taken
    // back at the end of the test. It has to be set before the view is made and drawn.
    mContext.mReference = &reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reference.mDoubleResolutionSprites = c.doubled;
        auto view = MakeCredits(std::string(".height 100 ") + c.body);
        ASSERT_TRUE(view);
        Draw(*view);
        ASSERT_EQ(view->GetLines().size(), c.texts.size());
        const std::int32_t height = c.doubled ? 10 : 20;
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            const auto& line = view->GetLines()[i];
            EXPECT_EQ(line.mText, c.texts[i]) << i;
            EXPECT_EQ(line.mTop, static_cast<std::int32_t>(i) * height);
            // A key the language lacks still takes a line of the font.
            EXPECT_EQ(line.mHeight, height);
            if (line.mText.empty()) EXPECT_TRUE(SameColour(line.mColor, gal::TColor(0, 0, 0, 0)));
            // The markup stays part of the line's text; the C3 in it selects entry 3 of the text
            // colours.
            if (line.mText == kVersionText) EXPECT_TRUE(SameColour(line.mColor, gui::CText::lColors[3]));
        }
        EXPECT_EQ(view->GetTotalHeight(), c.total);
    }
    mContext.mReference = nullptr;
}

TEST_F(CreditsView, AHostileRangeIsBoundedBeforeLinesAreReserved)
{
    // The last number does not fit 32 bits. The line count must stop at exactly kMaxLines instead
    // of following the range.
    auto view = MakeCredits(".height 100 .prefix 'cr' .first_number 0 .last_number 1000000000000.0");
    ASSERT_TRUE(view);
    Draw(*view);
    EXPECT_EQ(view->GetLines().size(), CCreditsView::kMaxLines);
    // Here last minus first is -8, which as an unsigned count would be enormous; a reversed range
    // has to give no lines.
    auto reversed = MakeCredits(".height 100 .prefix 'cr' .first_number 5 .last_number -3");
    ASSERT_TRUE(reversed);
    Draw(*reversed);
    EXPECT_TRUE(reversed->GetLines().empty());
}

TEST_F(CreditsView, ASingleTextIsBrokenIntoLines)
{
    auto view = MakeCredits(".height 100 .text 'story'");
    ASSERT_TRUE(view);
    Draw(*view);
    ASSERT_EQ(view->GetLines().size(), 2u);
    // The newline stays at the end of the line it breaks, just as the blank does where a line
    // breaks at the width below.
    EXPECT_EQ(view->GetLines()[0].mText, "alpha beta\n");
    EXPECT_EQ(view->GetLines()[1].mText, "gamma");
    EXPECT_EQ(view->GetLines()[1].mTop, 20);
    EXPECT_EQ(view->GetTotalHeight(), 40);
    // A text without translation is shown as it is, broken at the width.
    auto raw = MakeCredits(".height 100 .text \"aaaaaaaaaa bbbbbbbbbb cc\"");
    ASSERT_TRUE(raw);
    Draw(*raw);
    // 13 characters fit the width of 200 and 21 do not, so the break falls after the first word.
    ASSERT_EQ(raw->GetLines().size(), 2u);
    EXPECT_EQ(raw->GetLines()[0].mText, "aaaaaaaaaa ");
    EXPECT_EQ(raw->GetLines()[1].mText, "bbbbbbbbbb cc");
    // Another text rebuilds and starts from the top.
    Ticks(*raw, 5);
    raw->SetPropertyTextId(CCreditsView::ePropText, gui::CControl::TextId("story"));
    raw->OnTick();
    EXPECT_TRUE(raw->NeedsRegenerate());
    // The new text sets the scroll to 0 and the same tick adds its one step. The lines themselves
    // wait for the redraw.
    EXPECT_EQ(raw->GetScroll(), 1);
    Draw(*raw);
    EXPECT_EQ(raw->GetLines()[0].mText, "alpha beta\n");
}

TEST_F(CreditsView, LinesNamingAPictureShowIt)
{
    // "logo" translates to "Team Logo"; "plain" has no translation and
    // keeps its own text as the picture's name.
    auto view = MakeCredits(".height 50 .prefix 'cr' .first_number 3 .last_number 5 .images { .logo "
                            "@\"pics/logo_w60h30.tex\" .plain @\"pics/plain.tex\" }");
    ASSERT_TRUE(view);
    // The pictures are read when the view is made, so they can be checked before the first Draw.
    ASSERT_EQ(view->GetImages().size(), 2u);
    EXPECT_STRCASEEQ(view->GetImages()[0].mName.c_str(), "Team Logo");
    EXPECT_EQ(view->GetImages()[0].mNameLength, 9);
    EXPECT_STRCASEEQ(view->GetImages()[1].mName.c_str(), "plain");
    const auto draw = Draw(*view);
    const auto& lines = view->GetLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0].mIsImage);
    // Any letter case followed by blanks: the picture, 6 taller than it.
    EXPECT_TRUE(lines[1].mIsImage);
    // The picture is 30 high, and 30 + 6 = 36; the next line therefore starts at 20 + 36 = 56, and
    // two text lines of 20 end the credits at 96.
    EXPECT_EQ(lines[1].mHeight, 36);
    EXPECT_EQ(lines[1].mTop, 20);
    // Further words keep the line a text (of two lines at this width);
    // later lines move down.
    EXPECT_FALSE(lines[2].mIsImage);
    EXPECT_EQ(lines[2].mTop, 56);
    EXPECT_EQ(lines[2].mHeight, 40);
    EXPECT_EQ(view->GetTotalHeight(), 96);

    // Letter case, trailing blanks and colour markup are ignored after the nine characters of the
    // name; any other character, or a shorter text, is no match. The literals are split because a
    // hex escape takes in the hex digits that follow: unsplit, C3 would become part of the escape
    // before it.
    const struct {
        const char* text;
        bool matches;
    } names[] = {
        {"TEAM LOGO", true},
        {"team logo \t ", true},
        {"Team Logo\xC2\xAC"
         "C3 ",
         true},
        // Markup cut short at the end of the text ends it.
        {"Team Logo\xC2\xAC", true},
        {"Team Logo\xC2\xAC"
         "C",
         true},
        {"Team Logo!", false},
        {"Team Log", false},
        {"Team Logo and friends", false},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(CCreditsView::NamesPicture(n.text, "Team Logo", 9), n.matches);
    }
    // The first scroll draws nothing: every line is still below the view.
    EXPECT_TRUE(draw.Of(TDraw::eSprite).empty());
}

TEST_F(CreditsView, PicturesAreCentredAndTextsFillTheWidth)
{
    // With a limit the scroll starts at 0, so both lines are in view at the first redraw without a
    // tick.
    auto view = MakeCredits(".height 100 .limit true .alpha 0.5 .prefix 'cr' .first_number 3 .last_number 4 "
                            ".images { .logo @\"pics/logo_w60h30.tex\" }");
    ASSERT_TRUE(view);
    const auto sprites = Draw(*view).Of(TDraw::eSprite);
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].mX, 0.0f);
    EXPECT_EQ(sprites[0].mY, 0.0f);
    EXPECT_EQ(sprites[0].mColour.a, 0.5f);
    EXPECT_EQ(sprites[1].mX, 70.0f); // (200 - 60) / 2
    EXPECT_EQ(sprites[1].mY, 20.0f);
    EXPECT_EQ(sprites[1].mW, 60.0f);
}

TEST_F(CreditsView, TheAutomaticScrollKeepsItsRemainder)
{
    // Speed is in hundredths of a unit per tick. At 150 the first tick moves 1 and keeps 50, the
    // second has 200 and moves 2: -99, -97, -96, -94. Negative steps are cut towards zero, so -150
    // gives -101 first and not -102. No redraw takes place here; one would hold this 60 high text
    // at the top of its view of 100.
    const struct {
        float speed;
        std::vector<int> scrolls; // after each tick, from -100
    } cases[] = {
        {100, {-99, -98, -97, -96}},   {150, {-99, -97, -96, -94}},      {50, {-100, -99, -99, -98}},
        {0, {-100, -100, -100, -100}}, {-150, {-101, -103, -104, -106}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        auto view =
            MakeCredits(".height 100 .prefix 'cr' .first_number 1 .last_number 3 .speed " + std::to_string(c.speed));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->GetScroll(), -100);
        for (int expected : c.scrolls) {
            view->OnTick();
            EXPECT_EQ(view->GetScroll(), expected);
        }
    }
}

TEST_F(CreditsView, TheEndIsRaisedOrTheCreditsStartOver)
{
    for (float repeat : {0.0f, 1.0f}) {
        SCOPED_TRACE(repeat);
        // Both passes share the layout, so actions of the first would otherwise be counted in the
        // second.
        mLayout.mActions.clear();
        // Three lines of 20 in a view of 40: the last has passed from 80 on.
        auto view = MakeCredits(".height 40 .speed 1000 .prefix 'cr' .first_number 1 .last_number 3 .repeat " +
                                std::to_string(repeat));
        ASSERT_TRUE(view);
        Ticks(*view, 11); // -40 + 110 = 70
        Draw(*view);
        EXPECT_EQ(Ends(), 0u);
        Ticks(*view, 1);
        // The end is found by the redraw and not by the tick: scroll 80 is 20 past the end of the
        // text at 60.
        Draw(*view);
        if (repeat == 0.0f) {
            EXPECT_EQ(Ends(), 1u);
            Ticks(*view, 1);
            Draw(*view);
            EXPECT_EQ(Ends(), 2u) << "raised at every redraw from then on";
        } else {
            EXPECT_EQ(Ends(), 0u);
            EXPECT_EQ(view->GetScroll(), -40);
            EXPECT_EQ(view->GetScrollRemainder(), 0);
        }
    }
    // A text shorter than the view stays at the top and never passes.
    mLayout.mActions.clear();
    auto shorter = MakeCredits(".height 100 .speed 1000 .prefix 'cr' .first_number 1 .last_number 3");
    ASSERT_TRUE(shorter);
    // Held at the top by the redraws; otherwise twenty steps of 10 from -100 would reach 100,
    // beyond the whole text.
    for (int i = 0; i < 20; ++i) {
        shorter->OnTick();
        Draw(*shorter);
        EXPECT_EQ(shorter->GetScroll(), 0);
    }
    EXPECT_EQ(Ends(), 0u);
}

TEST_F(CreditsView, TextSpritesLiveWhileTheirLineIsNearTheView)
{
    auto view = MakeCredits(".height 40 .prefix 'cr' .first_number 1 .last_number 4 .images { .logo "
                            "@\"pics/logo_w60h30.tex\" }");
    ASSERT_TRUE(view);
    // Lines: "en one" 0-20, "" 20-40, "en three" 40-60, the picture 60-96.
    const struct {
        int ticks;
        std::vector<bool> rendered;
    } steps[] = {
        {0, {false, false, false, true}},  // below the view: nothing made
        {41, {true, false, true, true}},   // scroll 1: the first and third in view, the empty one skipped
        {38, {true, false, true, true}},   // scroll 39
        {1, {false, false, true, true}},   // scroll 40: the first passed by its height, released
        {100, {false, false, false, true}} // passed, the picture keeps its picture
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.ticks);
        Ticks(*view, step.ticks);
        Draw(*view);
        for (std::size_t i = 0; i < step.rendered.size(); ++i)
            EXPECT_EQ(gui::gamewidgets::HasImage(view->GetLines()[i].mSprite), step.rendered[i]) << i;
    }
}

TEST_F(CreditsView, DraggingMovesTheTextWithinItsLimits)
{
    // Five lines (120 high: the last takes two) in a view of 40.
    const struct {
        const char* name;
        const char* extra;
        int to;
        int scroll;
    } cases[] = {
        {"up by 40", "", -20, 40},
        {"no lower than a view below the top", "", 400, -40},
        {"with limit, not below the top", ".limit true", 200, 0},
        {"with limit, not past the end", ".limit true", -300, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = MakeCredits(std::string(".height 40 .prefix 'cr' .first_number 1 .last_number 5 ") + c.extra);
        ASSERT_TRUE(view);
        Draw(*view);
        // From 40 below the top to the top; with limit it starts there.
        Ticks(*view, *c.extra ? 0 : 40);
        ASSERT_EQ(view->GetScroll(), 0);
        EXPECT_FALSE(view->OnMousePress(5, 40)) << "below the view";
        EXPECT_FALSE(view->OnMousePress(5, -1)) << "above the view";
        EXPECT_FALSE(view->OnMouseMove(5, 0)) << "no drag";
        ASSERT_TRUE(view->OnMousePress(500, 20)); // x is not tested
        EXPECT_TRUE(view->OnMouseMove(5, c.to));
        EXPECT_EQ(view->GetScroll(), c.scroll);
        Ticks(*view, 3);
        EXPECT_EQ(view->GetScroll(), c.scroll) << "no automatic scroll while dragged";
        // The first release ends the drag and is taken; the second finds no drag and is refused.
        EXPECT_TRUE(view->OnMouseRelease(5, 5));
        EXPECT_FALSE(view->OnMouseRelease(5, 5));
        EXPECT_TRUE(mLayout.mActions.empty()) << "a release never clicks";
    }
}

TEST_F(CreditsView, ArrowsShowWhileThereIsMoreAndAreClippedToTheScreen)
{
    const char* body = ".height 40 .scrollarrows true .arrow_up 'a/up_w16h8.tex' .arrow_down 'a/down_w20h10.tex' "
                       ".prefix 'cr' .first_number 1 .last_number 5";
    // Ticks add up to scrolls of -40, 1, 2, 79 and 80. The up arrow needs a scroll above 1; the
    // down arrow goes at 80, when the last of the 120 is in view.
    const struct {
        int ticks;
        bool up;
        bool down;
    } steps[] = {{0, false, true}, {41, false, true}, {1, true, true}, {77, true, true}, {1, true, false}};
    auto view = MakeCredits(body);
    ASSERT_TRUE(view);
    for (const auto& step : steps) {
        Ticks(*view, step.ticks);
        SCOPED_TRACE(view->GetScroll());
        const auto sprites = Draw(*view).Of(TDraw::eSprite);
        bool up = false, down = false;
        for (const TDraw& d : sprites) {
            // Text lines are sprites too, so an arrow is told by place and width. Each is centred,
            // (200 - 16) / 2 = 92 and (200 - 20) / 2 = 90, and stands 2 outside the view: -8 - 2 =
            // -10 above, 40 + 2 = 42 below.
            up = up || (d.mX == 92.0f && d.mY == -10.0f && d.mW == 16.0f);
            down = down || (d.mX == 90.0f && d.mY == 42.0f && d.mW == 20.0f);
        }
        EXPECT_EQ(up, step.up);
        EXPECT_EQ(down, step.down);
    }

    // The section of the arrows spans the GUI's whole reference screen.
    sal::CReferenceResolution reference;
    reference.SetResolution(1024, 768);
    const struct {
        const sal::CReferenceResolution* reference;
        float width, height;
    } screens[] = {{nullptr, 480, 320}, {&reference, 1024, 768}};
    for (const auto& s : screens) {
        SCOPED_TRACE(s.width);
        mContext.mReference = s.reference;
        gui::CCanvas section;
        section.Init(nullptr, gfxGuiLayer(), GVec2<float>(30, 50), GVec2<float>(0, 0), GVec2<float>(200, 40));
        auto arrows = MakeCredits(body);
        ASSERT_TRUE(arrows);
        arrows->Redraw(&section);
        const gui::CCanvas* clip = nullptr;
        for (const auto& component : section.GetComponents())
            if (component.mIsCanvas) clip = component.mCanvas;
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetOrigin(), GVec2<float>(30, 50));
        // Clip bounds are relative to the canvas origin, so the screen's corner is minus the
        // origin and its far edge the screen size less the origin. Without a reference the screen
        // counts as 480 by 320.
        EXPECT_EQ(clip->GetClipMin(), GVec2<float>(-30, -50));
        EXPECT_EQ(clip->GetClipMax(), GVec2<float>(s.width - 30, s.height - 50));
    }
    mContext.mReference = nullptr;
}

TEST_F(CreditsView, ALanguageChangeRebuildsTheLinesWhereTheyAre)
{
    auto view = MakeCredits(".height 40 .prefix 'cr' .first_number 1 .last_number 3");
    ASSERT_TRUE(view);
    Draw(*view);
    Ticks(*view, 45);
    Draw(*view);
    EXPECT_FALSE(view->NeedsRegenerate());
    view->OnTick();
    EXPECT_FALSE(view->NeedsRegenerate());
    mTranslate.SetLanguage(1);
    // The change is noticed by the next tick, and the redraw after it makes the new lines.
    view->OnTick();
    EXPECT_TRUE(view->NeedsRegenerate());
    Draw(*view);
    EXPECT_EQ(view->GetLines()[0].mText, "fr one");
    // -40 + 45 + 2 = 7: unlike a new text, a new language leaves the scroll alone.
    EXPECT_EQ(view->GetScroll(), 7);
}

} // namespace
} // namespace qor::guitest
