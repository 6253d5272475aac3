// The controls' property store: registration of the base properties,
// handles and masks, typed access with bindings and animations, values from
// resource nodes; and the animation of a real property over time.
#include "gamedata_fixture.h"

#include <cstring>
#include <string>

#include "gui/base/CControl.h"
#include "gui/base/GuiPropAnimation.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "gui/game/Translate.h"
#include "vyn/io/FileId.h"

namespace qor::guitest {
namespace {

using gui::CControl;
using gui::impl::CGuiPropAnimation;

// A widget after the base: a text, a colour, then reals up to handle 33, of
// which 20 and 33 are animated.
class CTestControl : public CControl {
public:
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CTestControl"; }
    void Redraw(gui::CCanvas*) override {}
    // The base takes handles 0 to 12, so a derived widget's own properties start at 13. These
    // constants must match the order of the calls in RegisterProperties.
    static constexpr unsigned kText = 13;
    static constexpr unsigned kTint = 14;
    static constexpr unsigned kKind = 15;
    static constexpr unsigned kLast = 33;

    void RegisterProperties() override
    {
        // The base has to register first. Handles are accepted only in sequence, so handle 13
        // would be refused while the base entries are absent.
        CControl::RegisterProperties();
        RegisterProperty(kText, HStrNS("text"), TextId("Title"));
        RegisterProperty(kTint, HStrNS("tint"), gal::TColor(1.0f, 0.5f, 0.25f, 1.0f));
        RegisterProperty(kKind, HStrNS("kind"), StrId("plain"));
        // Handles 16 to 33 each default to their own number, for instance 20.0 for "p20", so an
        // entry stored in the wrong place is easy to spot.
        for (unsigned h = 16; h <= kLast; ++h) {
            const std::string name = "p" + std::to_string(h);
            RegisterProperty(h, HStrNS(name.c_str()), static_cast<float>(h), h == 20 || h == kLast, gui::eCurveLinear,
                             100);
        }
    }
};

class ControlProperties : public ::testing::Test {
protected:
    // The table must exist before properties are read or set. GoogleTest builds a new fixture for
    // each test, so changes made in one test do not reach the next.
    ControlProperties() { mControl.BuildPropertyTable(); }
    CTestControl mControl;
};

TEST_F(ControlProperties, BaseTableDefaultsAnimationsAndTypes)
{
    ASSERT_EQ(mControl.GetPropertyCount(), CTestControl::kLast + 1);
    EXPECT_EQ(mControl.GetPropertyTReal(CControl::ePropAlpha), 1.0f);
    EXPECT_FALSE(mControl.GetPropertyBool(CControl::ePropFocusable));
    EXPECT_TRUE(mControl.GetPropertyStrId(CControl::ePropName).IsEmpty());
    // One bit per handle: the base animates handles 2, 3, 4, 5 and 8, and the test widget adds 20
    // and 33.
    const unsigned long long base = (1ull << 2) | (1ull << 3) | (1ull << 4) | (1ull << 5) | (1ull << 8);
    EXPECT_EQ(mControl.mAnimatedMask, base | (1ull << 20) | (1ull << 33));
    // There is one animation for each set bit of the mask, five from the base and two from the
    // widget.
    EXPECT_EQ(mControl.mAnimations.size(), 7u);
    EXPECT_GT(mControl.GetPropertiesSize(), 0u);

    // Each row finds a handle by name in whatever case, then checks the type's printed name. A
    // bool such as "focusable" and a colour such as "tint" are both reported as "Unknown".
    struct TCase {
        const char* name;
        unsigned handle;
        const char* type;
    };
    const TCase cases[] = {
        {"Name", 0, "StrId"},   {"x", 2, "TReal"},       {"FOCUSABLE", 9, "Unknown"}, {"center_hotspot", 12, "Unknown"},
        {"text", 13, "TextId"}, {"tint", 14, "Unknown"},
    };
    for (const TCase& c : cases) {
        const unsigned h = mControl.FindPropertyHandle(HStrNS(c.name));
        EXPECT_EQ(h, c.handle) << c.name;
        EXPECT_STREQ(gui::GetPropertyTypeAsStr(mControl.GetProperties().GetDef(h)), c.type) << c.name;
    }
    EXPECT_EQ(mControl.FindPropertyHandle(HStrNS("missing")), CControl::kNoProperty);
}

// A widget of `mLast` + 1 properties: reals after the base, every fifth
// animated, with a registration at a wrong handle in the middle (refused)
// and a repeated one at the end (refused too).
class CWideControl : public CControl {
public:
    // The table's size follows from this argument, which must be set before BuildPropertyTable
    // because RegisterProperties reads it.
    explicit CWideControl(unsigned last) : mLast(last) {}
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CWideControl"; }
    void Redraw(gui::CCanvas*) override {}
    void RegisterProperties() override
    {
        CControl::RegisterProperties();
        for (unsigned h = 13; h <= mLast; ++h) {
            // At this point 20 is the next free handle, so asking for 21 is refused. The loop then
            // registers 20 and 21 as usual, which shows that a refused call does not disturb the
            // sequence. With a last handle of 13 this branch is not reached.
            if (h == 20) RegisterProperty(h + 1, HStrNS("misplaced"), 7.0f);
            const std::string name = "w" + std::to_string(h);
            // Defaults are half the handle, such as 7.5 at handle 15, so a default shifted by one
            // place would differ from the expected value.
            RegisterProperty(h, HStrNS(name.c_str()), static_cast<float>(h) / 2, h % 5 == 0, gui::eCurveLinear, 100);
        }
        // The handle mLast was filled by the loop's last turn, so this call must neither rename it
        // nor add an entry.
        RegisterProperty(mLast, HStrNS("again"), 1.0f);
    }
    unsigned mLast;
};

// Tables small and larger than one building's record come out the same:
// every default in its place, refused handles left out, the animations of
// the animated reals, and a second building adding nothing.
TEST(ControlPropertyTable, EveryRegisteredDefaultLandsAtItsHandleWhateverTheTableSize)
{
    // The sizes sit on both sides of likely limits: 13 adds a single property, 63 gives exactly 64
    // entries, 127 gives 128 and 128 gives one more.
    for (unsigned last : {13u, 40u, 63u, 127u, 128u, 200u}) {
        SCOPED_TRACE(last);
        CWideControl control(last);
        control.BuildPropertyTable();
        ASSERT_EQ(control.GetPropertyCount(), last + 1);
        EXPECT_EQ(control.GetPropertyTReal(CControl::ePropAlpha), 1.0f);
        EXPECT_EQ(control.FindPropertyHandle(HStrNS("misplaced")), CControl::kNoProperty);
        EXPECT_EQ(control.FindPropertyHandle(HStrNS("again")), CControl::kNoProperty);
        unsigned animated = 5; // the base's
        for (unsigned h = 13; h <= last; ++h) {
            EXPECT_EQ(control.GetPropertyTReal(h), static_cast<float>(h) / 2) << h;
            EXPECT_EQ(control.FindPropertyHandle(HStrNS(("w" + std::to_string(h)).c_str())), h);
            // The animated mask has 64 bits, so handles from 64 up get no animation even when
            // their registration asks for one. With a last handle of 40, the six handles 15 to 40
            // make 11 in all; with 200, the ten handles 15 to 60 make 15.
            if (h % 5 == 0 && h < 64) ++animated;
        }
        EXPECT_EQ(control.mAnimations.size(), animated);
        control.BuildPropertyTable();
        EXPECT_EQ(control.GetPropertyCount(), last + 1);
        EXPECT_EQ(control.mAnimations.size(), animated);
    }
}

TEST_F(ControlProperties, MasksMapHandlesToPositions)
{
    const unsigned long long mask = (1ull << 2) | (1ull << 3) | (1ull << 4) | (1ull << 5) | (1ull << 8);
    // A handle's position is the number of set bits below it: under handle 8 lie bits 2, 3, 4 and
    // 5, so it is fourth counting from zero. Per-handle lists that follow a mask are indexed this
    // way.
    EXPECT_EQ(mControl.GetMaskPropertyHandle(8, mask), 4u);
    EXPECT_EQ(mControl.GetMaskPropertyHandle(0, mask), 0u);
    EXPECT_EQ(mControl.GetPropertyHandleFromMask(4, mask), 8u);
    // The mask has five set bits, so position 5 does not exist and the answer is 64, one past the
    // last possible handle.
    EXPECT_EQ(mControl.GetPropertyHandleFromMask(5, mask), 64u);
    EXPECT_EQ(mControl.GetPropertyHandleFromMask(0, 1ull << 63), 63u);
    // Handle 64 lies past the mask, so all 64 bits count. This is an edge worth keeping, as
    // shifting a 64-bit value by 64 is undefined in C++.
    EXPECT_EQ(mControl.GetMaskPropertyHandle(64, ~0ull), 64u);

    // Taking out the animation of 33 leaves the others where the mask says.
    mControl.SetVisiblePropertyTReal(20, 99.0f);
    // Setting the curve to eCurveNone removes the animation and its bit. The 99 shown at handle 20
    // is a marker that proves the right animation survived.
    mControl.SetAnimatedPropertyParameters(33, gui::eCurveNone, 0);
    EXPECT_FALSE(mControl.IsAnimated(33));
    EXPECT_TRUE(mControl.IsAnimated(20));
    EXPECT_EQ(mControl.GetVisiblePropertyTReal(20), 99.0f);
    EXPECT_EQ(mControl.GetVisiblePropertyTReal(8), 1.0f);
    // One added to "vspring" (handle 6) goes in before them.
    mControl.SetAnimatedPropertyParameters(6, gui::eCurveLinear, 10);
    // With bit 6 set, handle 8 moves from position 4 to 5 and handle 20 from 5 to 6. Still reading
    // 99 means that the list and the mask shifted together.
    EXPECT_EQ(mControl.GetVisiblePropertyTReal(20), 99.0f);
    EXPECT_EQ(mControl.GetAnimation(6)->GetDuration(), 10);
    mControl.SetAnimatedPropertyParameters(6, gui::eCurveBezier, 40);
    EXPECT_EQ(mControl.GetAnimation(6)->GetCurveType(), gui::eCurveBezier);
}

TEST_F(ControlProperties, RealSettersCountChangesAndDriveTheAnimation)
{
    const std::uint32_t before = mControl.GetValueCounter();
    mControl.SetPropertyTReal(CControl::ePropX, 0.0f, false);
    EXPECT_EQ(mControl.GetValueCounter(), before) << "an unchanged value is not written";
    // The last argument forces the write, so even an equal value raises the counter.
    mControl.SetPropertyTReal(CControl::ePropX, 0.0f, true);
    EXPECT_EQ(mControl.GetValueCounter(), before + 1);

    // Forcing also moves the shown value at once. The unforced write of 80 that follows changes
    // only the stored value, and the shown one stays at 40 until the animation is updated.
    mControl.SetPropertyTReal(CControl::ePropX, 40.0f, true);
    EXPECT_EQ(mControl.GetVisiblePropertyTReal(CControl::ePropX), 40.0f);
    mControl.SetPropertyTReal(CControl::ePropX, 80.0f, false);
    EXPECT_EQ(mControl.GetPropertyTReal(CControl::ePropX), 80.0f);
    EXPECT_EQ(mControl.GetVisiblePropertyTReal(CControl::ePropX), 40.0f) << "shown value waits for the clock";
    CGuiPropAnimation* x = mControl.GetAnimation(CControl::ePropX);
    ASSERT_NE(x, nullptr);
    // The first update begins the move and the second, a second later, completes it. Both return
    // true because a move was still under way.
    EXPECT_TRUE(x->Update(0));
    EXPECT_TRUE(x->Update(1000));
    EXPECT_EQ(mControl.GetVisiblePropertyTReal(CControl::ePropX), 80.0f);

    // Writing the shown value leaves the stored one alone, so the two can differ until something
    // sets the property again.
    mControl.SetVisiblePropertyTReal(CControl::ePropY, 7.0f);
    EXPECT_EQ(mControl.GetVisiblePropertyTReal(CControl::ePropY), 7.0f);
    EXPECT_EQ(mControl.GetPropertyTReal(CControl::ePropY), 0.0f);

    // Setters refuse entries of another type; getters answer zero values.
    const std::uint32_t counted = mControl.GetValueCounter();
    // Each of the four calls names a property of another type. They are forced where the setter
    // allows it, so an unchanged counter shows that the type check comes before the write.
    mControl.SetPropertyTReal(CControl::ePropName, 3.0f, true);
    mControl.SetPropertyBool(CControl::ePropX, true);
    mControl.SetPropertyStrId(CControl::ePropX, CControl::StrId("a"));
    mControl.SetPropertyTColor(CControl::ePropFocused, gal::TColor(1, 1, 1, 1));
    EXPECT_EQ(mControl.GetValueCounter(), counted);
    EXPECT_EQ(mControl.GetPropertyTReal(CControl::ePropName), 0.0f);
    EXPECT_FALSE(mControl.GetPropertyBool(CControl::ePropX));
    EXPECT_EQ(mControl.GetPropertyTColor(CControl::ePropX), gal::TColor());
    EXPECT_EQ(mControl.GetPropertyTReal(500), 0.0f) << "a handle past the table";
}

TEST_F(ControlProperties, ColoursTakeTheShownAlpha)
{
    mControl.SetPropertyTReal(CControl::ePropAlpha, 0.5f, true);
    // The tint is stored with alpha 1 and the control's alpha was forced to 0.5, so the shown
    // colour keeps its red, green and blue and has alpha 0.5. The stored colour is not altered.
    const gal::TColor shown = mControl.GetVisiblePropertyTColor(CTestControl::kTint);
    EXPECT_EQ(shown, gal::TColor(1.0f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(mControl.GetPropertyTColor(CTestControl::kTint).a, 1.0f);
}

TEST_F(ControlProperties, ValuesFromResourceNodesByKind)
{
    struct TCase {
        const char* node;
        unsigned handle;
        const char* realOrText; // what the property then reads
    };
    // Whole and fractional numbers both fill a real, and the quoted forms fill the text kinds. The
    // last three rows give a value of the wrong kind, which leaves the default: 0 for the height
    // and an empty name.
    const TCase cases[] = {
        {"12", CControl::ePropWidth, "12"},
        {"-3", CControl::ePropWidth, "-3"},
        {"2.5", CControl::ePropWidth, "2.5"},
        {"'Okay'", CControl::ePropName, "Okay"},
        {"\"Hi There\"", CTestControl::kText, "Hi There"},
        {"@\"gui/menu.list\"", CControl::ePropType, "gui/menu.list"},
        {"'Caption_Id'", CTestControl::kText, "Caption_Id"},
        {"[ 1 2 ]", CControl::ePropHeight, "0"},
        {"\"text\"", CControl::ePropHeight, "0"},
        {"7", CControl::ePropName, ""},
    };
    for (const TCase& c : cases) {
        // Every row gets a new control, so a value left by an earlier row cannot make a refused
        // one look accepted.
        CTestControl control;
        control.BuildPropertyTable();
        // The value is wrapped in an entry named "v" so that it goes through the document parser
        // and reaches SetProperty as a real resource node.
        const std::string text = std::string("{ .v ") + c.node + " }";
        CTextDoc doc(text.c_str());
        control.SetProperty(c.handle, doc.Root()(HStrNS("v")), true);
        std::string got;
        if (c.handle == CControl::ePropName || c.handle == CControl::ePropType)
            got = control.GetPropertyStrId(c.handle).c_str();
        else if (c.handle == CTestControl::kText)
            got = control.GetPropertyTextId(c.handle).c_str();
        else {
            char number[32];
            // The %g format drops trailing zeros, so 12.0 prints as "12" and 2.5 as "2.5", and one
            // text column can serve for reals and strings alike.
            std::snprintf(number, sizeof number, "%g", control.GetPropertyTReal(c.handle));
            got = number;
        }
        EXPECT_EQ(got, c.realOrText) << c.node;
    }
    // An empty lock, with no node behind it, reads as zero.
    EXPECT_EQ(gui::AsReal(res::CResLock()), 0.0f);
}

// A text without translation shows as written, even when the name space
// met the same word first in another spelling (a button "PLAY" named
// "play"); a translated one still shows its translation.
TEST_F(ControlProperties, AnUntranslatedTextShowsAsWritten)
{
    CTempFolder folder;
    CDocManager docs;
    gui::CGameDataManager data;
    data.mResManager = docs.Get();
    gui::CTranslate translate(&data);
    ASSERT_TRUE(data.AddProvider(&translate));
    ASSERT_TRUE(WriteLanguageTable(folder.File("en.lang"), {{"Title", "Hockey!"}}));
    translate.AddLanguageTable(0, vyn::io::CFileId(folder.File("en.lang").c_str()));
    mControl.mGameDataManager = &data;

    // Interning "play" first sets up the risk being tested: if the text shared that entry, "PLAY"
    // would come back in lower case. The last check confirms that the earlier name keeps its own
    // spelling too.
    const HStrNS first("play");
    for (const char* text : {"PLAY", "Play", "play"}) {
        mControl.SetPropertyTextId(CTestControl::kText, CControl::TextId(text));
        EXPECT_STREQ(mControl.GetVisiblePropertyTextId(CTestControl::kText).c_str(), text);
    }
    // The table holds "Title", so finding it from "TITLE" shows that the lookup ignores case even
    // though the spelling is kept for display.
    mControl.SetPropertyTextId(CTestControl::kText, CControl::TextId("TITLE"));
    EXPECT_STREQ(mControl.GetVisiblePropertyTextId(CTestControl::kText).c_str(), "Hockey!");
    EXPECT_STREQ(first.c_str(), "play");
}

TEST_F(ControlProperties, BoundPropertiesReadAndWriteThroughTheirQuery)
{
    CHandClock clock;
    CTempFolder folder;
    CDocManager docs;
    gui::CGameDataManager data;
    data.mResManager = docs.Get();
    gui::CSettings settings(HStrNS("Option"));
    gui::CTranslate translate(&data);
    EXPECT_TRUE(data.AddProvider(&settings));
    EXPECT_TRUE(data.AddProvider(&translate));
    ASSERT_TRUE(WriteLanguageTable(folder.File("en.lang"), {{"Title", "Hockey!"}}));
    translate.AddLanguageTable(0, vyn::io::CFileId(folder.File("en.lang").c_str()));
    mControl.mGameDataManager = &data;

    // An unbound text is translated when shown; a bound one is shown as it is.
    EXPECT_STREQ(mControl.GetVisiblePropertyTextId(CTestControl::kText).c_str(), "Hockey!");
    // Translation happens only on the way to the screen; the stored text is still the key.
    EXPECT_STREQ(mControl.GetPropertyTextId(CTestControl::kText).c_str(), "Title");

    settings.SetTReal(HStrNS("width"), 120.0f);
    settings.SetString(HStrNS("caption"), "Title");
    // Binding takes two steps: the control adds an empty query for the handle, then the data
    // manager fills it from a description naming the provider and the key. ASSERT_NE leaves only
    // the lambda, not the whole test, and needs it to return void.
    auto bind = [&](unsigned handle, const char* description) {
        gui::CGameDataQuery* query = mControl.AddDataSource(handle);
        ASSERT_NE(query, nullptr);
        CTextDoc doc(description);
        data.CreateQuery(query, doc.Root());
    };
    bind(CControl::ePropWidth, "[ Option width ]");
    bind(CTestControl::kText, "[ Option caption ]");
    bind(CControl::ePropFocused, "[ Option focus ]");
    // Width is handle 4, focused 11 and the text 13; each binding sets the bit of its handle.
    EXPECT_EQ(mControl.mBoundMask, (1ull << 4) | (1ull << 11) | (1ull << 13));
    // The 120 comes from the settings through the query, not from the control's own entry.
    EXPECT_EQ(mControl.GetPropertyTReal(CControl::ePropWidth), 120.0f);
    EXPECT_STREQ(mControl.GetVisiblePropertyTextId(CTestControl::kText).c_str(), "Title");

    // The write goes through to the settings, and because it is forced the shown width follows at
    // once instead of animating from 120.
    mControl.SetPropertyTReal(CControl::ePropWidth, 64.0f, true);
    EXPECT_EQ(settings.GetTReal(HStrNS("width")), 64.0f);
    EXPECT_EQ(mControl.GetVisiblePropertyTReal(CControl::ePropWidth), 64.0f);
    mControl.SetPropertyTextId(CTestControl::kText, CControl::TextId("New"));
    EXPECT_STREQ(settings.GetString(HStrNS("caption")), "New");
    // No value was stored under "focus", so the bound bool reads as false.
    EXPECT_FALSE(mControl.GetPropertyBool(CControl::ePropFocused));

    // An animation added to a bound property rests at the bound value.
    mControl.SetAnimatedPropertyParameters(CControl::ePropVSpring, gui::eCurveLinear, 50);
    bind(CControl::ePropVSpring, "[ Option width ]");
    // The animation was added while the property was unbound and showed 0. Binding it afterwards
    // to a width of 64 does not move the shown value.
    EXPECT_EQ(mControl.GetVisiblePropertyTReal(CControl::ePropVSpring), 0.0f);
    mControl.SetAnimatedPropertyParameters(CControl::ePropHSpring, gui::eCurveLinear, 50);
    // Handle 64 is beyond both the 34 registered properties and the 64 bits of the bound mask, so
    // no query is given.
    EXPECT_EQ(mControl.AddDataSource(64), nullptr);
    // Binding a property again gives back its query emptied.
    gui::CGameDataQuery* again = mControl.AddDataSource(CControl::ePropWidth);
    EXPECT_EQ(again->mProvider, nullptr);
    // Until CreateQuery fills it again, the emptied query has no provider and the property reads
    // as zero, although the settings still hold 64.
    EXPECT_EQ(mControl.GetPropertyTReal(CControl::ePropWidth), 0.0f);
    // The control belongs to the fixture and outlives the settings and the translator, which are
    // locals of this test. Its queries refer to those providers, so they have to be dropped here.
    mControl.mDataSources.clear(); // before the providers go
    // The mask is cleared along with the list; a bit left set would claim a query that is gone.
    mControl.mBoundMask = 0;
}

// The animation's own table of moves.
TEST(GuiPropAnimation, MovesAlongTheirCurves)
{
    CGuiPropAnimation linear(0.0f, gui::eCurveLinear, 100);
    // With false the target is set but the shown value stays, and updates carry it there. Value
    // without arguments reads what is shown.
    linear.Value(10.0f, false);
    const struct {
        int now;
        float shown;
    } steps[] = {{0, 0.0f}, {25, 2.5f}, {50, 5.0f}, {100, 10.0f}};
    // Progress is elapsed time over duration: at 25 of 100 the value is a quarter of the way to
    // 10, or 2.5. The update that reaches the target still returns true; only the next one, at
    // 120, returns false.
    for (const auto& s : steps) {
        EXPECT_TRUE(linear.Update(s.now)) << s.now;
        EXPECT_FLOAT_EQ(linear.Value(), s.shown) << s.now;
    }
    EXPECT_FALSE(linear.Update(120));
    EXPECT_TRUE(linear.IsFinished());

    CGuiPropAnimation bezier(0.0f, gui::eCurveBezier, 100);
    bezier.Value(10.0f, false);
    EXPECT_TRUE(bezier.Update(0));
    EXPECT_TRUE(bezier.Update(50));
    // Half way through, the curve is already at 6.75, where a linear move would be at 5.
    EXPECT_FLOAT_EQ(bezier.Value(), 6.75f);
    // Interrupted on its way: it bends towards the old target first.
    bezier.Value(20.0f, false);
    EXPECT_TRUE(bezier.Update(100));
    // The new move runs from the last update at 50, so 100 is half way and the weights are a
    // quarter, a half and a quarter. The middle point lies between the old target 10 and the new
    // 20, at 15: 1.6875 + 7.5 + 5 = 14.1875.
    EXPECT_FLOAT_EQ(bezier.Value(), 0.25f * 6.75f + 0.25f * (10.0f + 20.0f) + 0.25f * 20.0f);

    CGuiPropAnimation jump(5.0f, gui::eCurveBezier, 100);
    jump.Value(5.0f, true);
    // A forced set is reported by one update even though the value was already 5, then the
    // animation is at rest.
    EXPECT_TRUE(jump.Update(0));
    EXPECT_FALSE(jump.Update(10));

    CGuiPropAnimation instant(0.0f, gui::eCurveLinear, 0);
    instant.Value(3.0f, false);
    // With a duration of 0 the first update lands on the target, whatever the clock says.
    EXPECT_TRUE(instant.Update(7));
    EXPECT_EQ(instant.Value(), 3.0f);

    CGuiPropAnimation late(0.0f, gui::eCurveLinear, 300);
    EXPECT_FALSE(late.Update(0));
    late.Value(1.0f, false);
    // The move is timed from the idle update at 0, so 500 has passed and a duration of 300 is
    // over.
    EXPECT_TRUE(late.Update(500));
    EXPECT_EQ(late.Value(), 1.0f);
    late.Value(2.0f, false);
    // The second move counts from 500: 150 of 300 is half way from 1 to 2. Had the 200 left over
    // from the first move been added, it would already have ended at 2.
    EXPECT_TRUE(late.Update(650));
    EXPECT_FLOAT_EQ(late.Value(), 1.5f) << "the time of the last move is not carried over";

    // A duration cut below the time left of a move under way, or a clock
    // that steps back, never moves past the target.
    CGuiPropAnimation cut(0.0f, gui::eCurveLinear, 1000);
    EXPECT_FALSE(cut.Update(100));
    cut.Value(10.0f, false);
    // The move still has its full 1000 to run when the duration drops to 10. Progress worked out
    // directly from those two numbers would fall far outside the range 0 to 1.
    cut.SetParameters(gui::eCurveLinear, 10);
    // The clock also goes back here, from 100 to 50. The checks set only the bounds, start and
    // target, and leave open where between them the value lands.
    EXPECT_TRUE(cut.Update(50));
    EXPECT_GE(cut.Value(), 0.0f);
    EXPECT_LE(cut.Value(), 10.0f);
}

} // namespace
} // namespace qor::guitest
