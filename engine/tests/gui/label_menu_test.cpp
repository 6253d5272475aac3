// The label menu: options read from the description (texts, ids, numbers,
// [ text action ] lists) and translated, retranslated after a language
// change, cell sizes from the measured texts and the backgrounds,
// upper-casing, and selection by keys and touches raising each option's own
// action, also when a bound selection lies past the options.
#include "font_fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/ControlFactory.h"
#include "RecordingLayout.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CCanvas.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Translate.h"
#include "gui/widgets/CLabelMenu.h"
#include "vyn/io/FileId.h"
#include "gui/widgets/StockWidgets.h"

namespace qor::guitest {
namespace {

using gui::CControl;
using gui::CLabelMenu;
using StrId = CControl::StrId;
using Vec = GVec2<float>;
using Key = vyn::input::EKeyCode;

// A label menu on the test's recording layout.
class COnLayout : public CLabelMenu {
public:
    // Assigns the inherited layout pointer directly, before Make calls Init, so the actions the
    // menu raises land in the recording layout's list. The menu does not own the layout, which has
    // to outlive it.
    explicit COnLayout(gui::IControlLayout* layout) { mLayout = layout; }
};

// Holds what a menu needs around it: fonts, a text provider, an asset manager, a context tying
// these together, and game data. Tests build menus through Make and call UseTranslations first
// when they need the language tables. A member that is handed another's address is declared after
// it, as mTranslate is after mData, so the other is built earlier and destroyed later.
class LabelMenu : public ::testing::Test {
protected:
    // Failures here are reported with EXPECT, because a fatal ASSERT returns from the function and
    // cannot be used in a constructor.
    LabelMenu()
    {
        mText.SetFontManager(&mFonts.mFonts);
        mContext.mTextProvider = &mText;
        mContext.mAssetManager = &mAssets; // no graphics manager: pictures keep their described size
        mData.mResManager = mFonts.mDocs.Get();
        for (const char* lang : {"en", "de"}) {
            // The translations carry the language as a prefix, so "hello" becomes "en:hello" or
            // "de:hello" and the shown text tells which table answered. "AV" is left out of both
            // tables on purpose: tests use it as the text without a translation.
            const std::string l(lang);
            EXPECT_TRUE(WriteLanguageTable(mFonts.File((l + ".lang").c_str()),
                                           {{"hello", (l + ":hello").c_str()}, {"Play", (l + ":Play").c_str()}}));
        }
        mCanvas.Init(nullptr, gfxGuiLayer(), Vec(0.0f, 0.0f), Vec(0.0f, 0.0f), Vec(1000.0f, 1000.0f));
    }
    // Call this before Make: an option read without a provider gets an empty key, which leaves
    // nothing to look up after a language change. The tables are added in the order en, de, which
    // is why SetLanguage(1) later selects de.
    void UseTranslations()
    {
        ASSERT_TRUE(mData.AddProvider(&mTranslate));
        for (const char* lang : {"en", "de"})
            mTranslate.AddLanguageTable(0,
                                        vyn::io::CFileId(mFonts.File((std::string(lang) + ".lang").c_str()).c_str()));
    }
    // The parsed description lives only until the return, so what the tests read from the menu
    // comes from after the document is gone. The menu has been through Init and one OnRender when
    // the caller gets it, so cell sizes can be read straight away.
    std::unique_ptr<CLabelMenu> Make(const std::string& description)
    {
        std::unique_ptr<CLabelMenu> menu = std::make_unique<COnLayout>(&mLayout);
        CTextDoc doc(description.c_str());
        menu->Init(doc.Root(), &mContext, &mData);
        menu->OnRender(0);
        return menu;
    }
    static Key K(unsigned code) { return static_cast<Key>(code); }

    qortest::CRecordingLayout mLayout;
    CFontSetup mFonts;
    gui::CTextProvider mText;
    gui::CAssetManager mAssets;
    gui::CContext mContext;
    gui::CGameDataManager mData;
    gui::CTranslate mTranslate{&mData};
    gui::CCanvas mCanvas;
};

// Handles and names are checked as pairs, because code may address a property by either; inserting
// one in the middle shifts the handles after it and fails here.
TEST_F(LabelMenu, PropertiesDefaultsAndFactoryName)
{
    auto menu = Make("{ .options [ \"A\" ] }");
    EXPECT_STREQ(menu->GetClassName(), "CLabelMenu");
    const std::pair<unsigned, const char*> keys[] = {
        {19, "font"},      {20, "align"},
        {21, "valign"},    {22, "effect"},
        {23, "textcolor"}, {24, "selectedtextcolor"},
        {25, "uppercase"}, {26, "scale_background"},
    };
    for (const auto& [handle, key] : keys) {
        EXPECT_EQ(menu->FindPropertyHandle(StrId(key)), handle) << key;
        EXPECT_FALSE(menu->IsAnimated(handle)) << key;
    }
    // Handles count from 0, so the last one, 26, gives 27 properties. A new property at the end
    // changes this number and needs a row in the table above.
    EXPECT_EQ(menu->GetPropertyCount(), 27u);
    EXPECT_EQ(menu->GetPropertyTReal(CLabelMenu::ePropFont), 0.0f);
    EXPECT_EQ(menu->GetPropertyStrId(CLabelMenu::ePropAlign), StrId("left"));
    EXPECT_EQ(menu->GetPropertyStrId(CLabelMenu::ePropVAlign), StrId("top"));
    EXPECT_EQ(menu->GetPropertyStrId(CLabelMenu::ePropEffect), StrId("none"));
    const gal::TColor text = menu->GetPropertyTColor(CLabelMenu::ePropTextColor);
    const gal::TColor selected = menu->GetPropertyTColor(CLabelMenu::ePropSelectedTextColor);
    EXPECT_EQ(text.r, 0.0f);
    EXPECT_EQ(text.a, 1.0f);
    EXPECT_EQ(selected.r, 1.0f);
    EXPECT_EQ(selected.g, 0.0f);
    EXPECT_FALSE(menu->GetPropertyBool(CLabelMenu::ePropUpperCase));
    EXPECT_FALSE(menu->GetPropertyBool(CLabelMenu::ePropScaleBackground));
    EXPECT_TRUE(menu->IsFocusable());
    EXPECT_EQ(menu->GetBackground(), nullptr);

    gui::CControlFactory factory;
    EXPECT_TRUE(gui::RegisterStockWidgets(factory));
    // The factory's name has no leading C, unlike the class name the made control reports. The
    // caller owns the control, hence the unique_ptr.
    std::unique_ptr<CControl> made(factory.CreateControl(StrId("LabelMenu")));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "CLabelMenu");
}

TEST_F(LabelMenu, OptionsAreReadAndTranslated)
{
    struct TCase {
        const char* entry;
        bool translations;
        const char* text;
        // The key is what a later retranslation looks up. It stays empty for numbers and when no
        // provider is registered.
        const char* key;
        const char* action;
    };
    const TCase cases[] = {
        {"'hello'", true, "en:hello", "hello", ""},
        {"'hello'", false, "hello", "", ""},
        {"\"Play\"", true, "en:Play", "Play", ""},
        {"\"Play\"", false, "Play", "", ""},
        // A text the table lacks translates to itself: kept, and kept as key.
        {"\"AV\"", true, "AV", "AV", ""},
        // An id the table lacks shows what the provider gives: no fallback.
        {"'nothere'", true, "nothere", "nothere", ""},
        {"7", true, "7", "", ""},
        {"-2", true, "-2", "", ""},
        {"1.5", true, "1.5", "", ""},
        {"[ \"Play\" 'start' ]", true, "en:Play", "Play", "start"},
        {"[ 'hello' 'greet' ]", false, "hello", "", "greet"},
        {"[ \"A\" ]", false, "A", "", ""},             // no action
        {"[ \"A\" \"notanid\" ]", false, "A", "", ""}, // the action must be an id
        {"[ ]", true, "", "", ""},
    };
    for (const TCase& c : cases) {
        // Fresh game data for each case: a provider registered by one row would otherwise still
        // translate in the rows that expect none.
        gui::CGameDataManager data;
        data.mResManager = mFonts.mDocs.Get();
        gui::CTranslate translate{&data};
        if (c.translations) {
            ASSERT_TRUE(data.AddProvider(&translate));
            translate.AddLanguageTable(0, vyn::io::CFileId(mFonts.File("en.lang").c_str()));
        }
        // A plain menu without a layout is enough, since no action is raised here. There is no
        // OnRender either: text, key and action have to be in place after Init alone.
        CLabelMenu menu;
        CTextDoc doc((std::string("{ .width 100 .options [ ") + c.entry + " ] }").c_str());
        menu.Init(doc.Root(), &mContext, &data);
        ASSERT_EQ(menu.GetLoadedOptionCount(), 1u) << c.entry;
        // The cast is needed to reach mKey. A null option stays null through it, so the check that
        // follows still catches one.
        auto* option = static_cast<CLabelMenu::COption*>(menu.GetOption(0));
        ASSERT_NE(option, nullptr);
        EXPECT_STREQ(option->GetText(), c.text) << c.entry;
        EXPECT_EQ(option->mKey, StrId(c.key)) << "key (interned without case): " << c.entry;
        EXPECT_EQ(menu.GetAction(0), StrId(c.action)) << c.entry;
        // An option counts as usable when it has text, so of these rows only the empty list gives
        // false.
        EXPECT_EQ(option->IsOk(), *c.text != 0) << c.entry;
    }
}

TEST_F(LabelMenu, LanguageChangeRetranslatesAtTheNextTick)
{
    // Has to come before Make, so that the options are read with a provider present and keep their
    // keys.
    UseTranslations();
    auto menu = Make("{ .width 100 .options [ 'hello' \"Play\" \"AV\" ] }");
    EXPECT_STREQ(menu->GetOption(0)->GetText(), "en:hello");
    mTranslate.SetLanguage(1);
    EXPECT_STREQ(menu->GetOption(0)->GetText(), "en:hello") << "nothing changes before the tick";
    menu->OnTick();
    EXPECT_STREQ(menu->GetOption(0)->GetText(), "de:hello");
    EXPECT_STREQ(menu->GetOption(1)->GetText(), "de:Play");
    EXPECT_STREQ(menu->GetOption(2)->GetText(), "AV");
}

TEST_F(LabelMenu, CellSizes)
{
    // The column's cells take the menu's full width, but their height comes from the text: 10
    // each, not 100 / 2 = 50.
    auto column = Make("{ .width 300 .height 100 .options [ \"AV\" \"A\" ] }");
    EXPECT_EQ(column->GetOption(0)->GetTextHeight(), 10) << "the font's height";
    EXPECT_EQ(column->GetOption(0)->GetTextWidth(), 7) << "A and V kerned";
    EXPECT_EQ(column->GetLabelHeight(), 10);
    for (std::uint32_t i = 0; i < 2; ++i) {
        const Vec cell = column->GetOptionSize(i);
        EXPECT_EQ(cell.x, 300.0f);
        EXPECT_EQ(cell.y, 10.0f);
    }
    // A row divides the width evenly whatever the texts measure: 400 / 4 options = 100. The height
    // is again the text's 10, not the menu's 20.
    auto row = Make("{ .width 400 .height 20 .horizontal true .options [ \"A\" \"V\" \"AV\" \"W\" ] }");
    const Vec cell = row->GetOptionSize(3);
    EXPECT_EQ(cell.x, 100.0f);
    EXPECT_EQ(cell.y, 10.0f);

    auto none = Make("{ .width 400 .horizontal true .options [ ] }");
    EXPECT_EQ(none->GetOptionSize(0).x, 400.0f) << "no options: no division by zero";
    EXPECT_EQ(none->GetLabelHeight(), 0);
}

TEST_F(LabelMenu, BackgroundsSizeTheCellsUnlessScaled)
{
    // "scale" keeps the described size although no image loads here.
    const std::string background = " .backgroundimage { .file \"gui/row.png\" .scale 1 .width 150 .height 30 } ";
    const std::string options = " .options [ \"A\" \"V\" \"AV\" \"W\" ] ";
    struct TCase {
        const char* name;
        const char* extra;
        Vec cell;
    };
    // Four options in 300 leave 300 / 4 = 75 each, narrower than the 150 wide background, so the
    // unscaled row widens to 150. With scaling on, the background no longer counts: the width
    // falls back to 75 and the height to the text's 10.
    const TCase cases[] = {
        {"a column keeps the width, the background sets the row height", "", Vec(300, 30)},
        {"a row widens to the background", " .horizontal true", Vec(150, 30)},
        {"scaled: a column of text rows", " .scale_background true", Vec(300, 10)},
        {"scaled: a row shares the width out", " .horizontal true .scale_background true", Vec(75, 10)},
    };
    for (const TCase& c : cases) {
        auto menu = Make("{ .width 300 .height 200" + background + options + c.extra + " }");
        ASSERT_NE(menu->GetBackground(), nullptr) << c.name;
        EXPECT_EQ(menu->GetSelectedBackground(), nullptr);
        const Vec cell = menu->GetOptionSize(0);
        EXPECT_EQ(cell.x, c.cell.x) << c.name;
        EXPECT_EQ(cell.y, c.cell.y) << c.name;
        // The size is read after a redraw because a scaled background is fitted to its cell while
        // drawing.
        menu->Redraw(&mCanvas);
        const Vec drawn = menu->GetBackground()->GetSize();
        if (menu->GetPropertyBool(CLabelMenu::ePropScaleBackground))
            EXPECT_EQ(drawn, c.cell) << "resized to the cell before drawing: " << c.name;
        else
            EXPECT_EQ(drawn, Vec(150, 30)) << "keeps its size: " << c.name;
    }
    auto both = Make("{ .width 300" + background +
                     " .selectedbackgroundimage { .file \"gui/on.png\" .width 20 .height 20 } " + options + " }");
    EXPECT_NE(both->GetSelectedBackground(), nullptr);
    // A number where a picture block belongs leaves the menu without a background, and Init still
    // goes through.
    auto notAPicture = Make("{ .width 300 .backgroundimage 5" + options + " }");
    EXPECT_EQ(notAPicture->GetBackground(), nullptr);
}

TEST_F(LabelMenu, UpperCaseRendersTheUpperCasedTextOnly)
{
    auto upper = Make("{ .width 100 .uppercase true .options [ \"av\" ] }");
    auto plain = Make("{ .width 100 .options [ \"AV\" ] }");
    // GetText keeps returning the text as described; the upper-casing shows in the measured width,
    // which equals that of a described "AV", kerning included.
    EXPECT_STREQ(upper->GetOption(0)->GetText(), "av");
    EXPECT_EQ(upper->GetOption(0)->GetTextWidth(), plain->GetOption(0)->GetTextWidth());
    EXPECT_EQ(upper->GetOption(0)->GetTextWidth(), 7);

    // A text longer than the fixed upper-casing buffer (bound data may be
    // any length) is upper-cased whole, never past a buffer.
    const std::string longText(3000, 'a');
    auto big = Make("{ .width 100 .uppercase true .options [ \"" + longText + "\" ] }");
    EXPECT_EQ(std::string(big->GetOption(0)->GetText()), longText);
}

TEST_F(LabelMenu, KeysAndTouchesRaiseTheOptionsOwnActions)
{
    // Rows 10 high in a column: option i lies at y 10 i to 10 i + 9.
    const char* description =
        "{ .width 100 .height 100 .onselect 'never' .options [ [ \"A\" 'first' ] [ \"V\" 'second' ] \"AV\" ] }";
    struct TCase {
        const char* name;
        float selected;
        std::vector<unsigned> keys; // each pressed and released
        int touchY;                 // -1: no touch
        const char* action;
        float after;
    };
    // Key 13 moves down, 16 and 19 select. With three options, three presses of 13 go 0, 1, 2, 2.
    // A touch at y 15 falls in the row from 10 to 19, option 1. In the last row the selection
    // stays 9 while the action is taken from option 2, which has none.
    const TCase cases[] = {
        {"select on the first", 0, {16}, -1, "first", 0},
        {"down then select", 0, {13, 16}, -1, "second", 1},
        {"the other select key", 1, {19}, -1, "second", 1},
        {"an option without action raises the empty one", 2, {16}, -1, "", 2},
        {"down twice stops at the last", 0, {13, 13, 13, 16}, -1, "", 2},
        {"touch on the second row", 0, {}, 15, "second", 1},
        {"touch on the first row", 2, {}, 3, "first", 0},
        {"a bound selection past the options acts on the last", 9, {16}, -1, "", 9},
    };
    for (const TCase& c : cases) {
        auto menu = Make(description);
        menu->SetPropertyTReal(gui::CMenuBase::ePropSelectedOption, c.selected, true);
        // Drops whatever was recorded during set-up, so the list compared below holds just what
        // this case's input raised.
        mLayout.mActions.clear();
        for (unsigned key : c.keys) {
            (void)menu->OnKeyPress(K(key));
            (void)menu->OnKeyRelease(K(key));
        }
        if (c.touchY >= 0) {
            EXPECT_TRUE(menu->OnMouseClick(50, c.touchY)) << c.name;
            EXPECT_TRUE(mLayout.mActions.empty()) << "a touch raises its action at the next redraw: " << c.name;
            menu->Redraw(&mCanvas);
        }
        // Exactly one action is expected. For an option without its own, that is one empty string,
        // neither an empty list nor the menu's 'never'.
        EXPECT_EQ(mLayout.mActions, std::vector<std::string>{c.action}) << c.name;
        EXPECT_EQ(menu->GetPropertyTReal(gui::CMenuBase::ePropSelectedOption), c.after) << c.name;
    }
}

TEST_F(LabelMenu, IndicesPastTheOptionsReadNothingPast)
{
    auto menu = Make("{ .width 100 .options [ [ \"A\" 'one' ] [ \"V\" 'two' ] ] }");
    EXPECT_EQ(menu->GetOption(2), nullptr);
    // An index past the end takes the last option's action, here 5 gives option 1, whereas
    // GetOption returns null for such an index.
    EXPECT_STREQ(menu->GetAction(5).c_str(), "two");
    auto empty = Make("{ .width 100 .onselect 'fallback' }");
    EXPECT_STREQ(empty->GetAction(0).c_str(), "fallback") << "without options the menu's own action";
    EXPECT_EQ(empty->GetOption(0), nullptr);
    // Selection 7 with two options. Nothing is asserted afterwards: the test passes when rendering
    // and drawing get through with it.
    menu->SetPropertyTReal(gui::CMenuBase::ePropSelectedOption, 7.0f, true);
    menu->OnRender(1000);
    menu->Redraw(&mCanvas); // draws, selected or not, only options that exist
}

} // namespace
} // namespace qor::guitest
