// The frame every game widget shares: the factory makes each type by name,
// properties sit at their indices with their names and counted sizes, and
// class names are the ones layouts and tools see.
#include <cstring>

#include "gui/CreditsView.h"
#include "gui/MultiPicture.h"
#include "gui/PictureFX.h"
#include "gui/SliderBar.h"
#include "gui/SliderChooser.h"
#include "gui/StatsView.h"
#include "gui/TableView.h"
#include "gui/StaticRect.h"
#include "gui/TextLabelFX.h"
#include "gui/TouchButton.h"
#include "gui/VrelEntryBox.h"
#include "widget_fixture.h"

namespace qor::guitest {
namespace {

using gui::CControl;
using StrId = CControl::StrId;

// The storage the counting pass gives a property of each kind: its value
// and four bytes of entry.
unsigned KindSize(char kind)
{
    // The letter is the first character of a "kind:name" entry in the table below. Any letter
    // other than b, r or c takes the StrId size, so a new kind of another size needs its own case
    // here.
    switch (kind) {
    case 'b': return sizeof(bool) + 4;
    case 'r': return sizeof(float) + 4;
    case 'c': return sizeof(gal::TColor) + 4;
    default: return sizeof(StrId) + 4;
    }
}

// One row of expectations per widget type. A property's place in the row is itself checked, so
// entries must follow the order in which the widget registers them.
struct TWidgetCase {
    const char* type;
    // What GetClassName reports, which need not be the C++ class: a touchbutton reports
    // "CTextLabel" although the object is a CTouchButton.
    const char* className;
    const char* baseType; // the stock type it extends, or null for the bare control
    // Index of the first property the type adds, which equals the number it inherits: 13 from the
    // bare control, 21 from entrybox, 23 from label, 24 from button. A property added to a base
    // moves this number for each row built on it.
    unsigned first;
    // The name starts at the third character, since the kind is one letter followed by a colon;
    // the size and handle checks both rely on that.
    std::vector<const char*> properties; // "kind:name", kinds b r c n
};

const std::vector<TWidgetCase>& WidgetCases()
{
    // Built on the first call and kept, so the references handed out stay valid for the whole run.
    // The staticrect row must stay first, because the size test takes row 0 as its measure of the
    // bare control.
    static const std::vector<TWidgetCase> cases = {
        {"staticrect", "CStaticRect", nullptr, 13, {"c:bgcolor", "r:border", "c:bordercolor"}},
        {"touchbutton",
         "CTextLabel",
         "button",
         24,
         {"b:linerect",        "b:doublelinerect",  "b:alphablend",      "b:backgroundrect", "r:angle",
          "r:test_position_x", "r:test_position_y", "b:force_alignment", "b:alpha_variance", "c:selectedtextcolor",
          "r:real_width",      "b:is_file_x2",      "r:subrect_x",       "r:subrect_y",      "r:subrect_width",
          "r:subrect_height",  "n:swap_file",       "b:fixed_position",  "n:sound",          "n:button_text",
          "b:enabled",         "r:touch_width",     "r:touch_height"}},
        {"labelfx",
         "CTextLabelFX",
         "label",
         23,
         {"c:glow_text_color", "r:offset_x", "r:offset_y", "b:glow_high", "b:show_glow", "r:scale_offset_x",
          "r:scale_offset_y"}},
        {"sliderchooser",
         "CSliderChooser",
         nullptr,
         13,
         {"r:selectedoption",
          "n:onselect",
          "r:font",
          "r:border",
          "r:topborder",
          "c:color",
          "c:bgcolor",
          "b:cycling",
          "r:optionwidth",
          "n:selectedgraphic",
          "n:arrowleft",
          "n:arrowright",
          "r:arrowmarginx",
          "r:arrowmarginy",
          "b:singleclick",
          "b:is_file_x2",
          "b:single_image",
          "c:upper_color",
          "r:upper_width",
          "r:upper_height",
          "c:lower_color",
          "r:lower_width",
          "r:lower_height",
          "b:lower_rect",
          "r:text_offset_x",
          "r:text_offset_y",
          "b:is_vertical",
          "r:optionheight",
          "n:arrowup",
          "n:arrowdown",
          "r:alpha_factor",
          "r:focused_width",
          "r:focused_height",
          "r:not_focused_width",
          "r:not_focused_height",
          "n:lock_icon",
          "r:max_option",
          "n:sound",
          "n:clicksound",
          "b:use_datasource"}},
        {"multipicture",
         "CMultiPicture",
         nullptr,
         13,
         {"b:alphablend", "b:file_x2", "r:scale_x2", "r:scale_y2", "b:use_size", "r:subrect_width", "r:subrect_height",
          "n:pre_selection"}},
        {"sliderbar", "CSliderBar", nullptr, 13, {"r:value",          "n:thumbfile",       "c:bgcolor",
                                                  "c:bordercolor",    "c:thumbcolor",      "r:thumbwidth",
                                                  "r:border",         "r:maxvalue",        "n:slider_file",
                                                  "r:thumb_offset_x", "r:thumb_offset_y",  "r:thumb_width",
                                                  "r:thumb_height",   "r:slider_offset_x", "r:slider_offset_y",
                                                  "r:slider_width",   "r:slider_height",   "n:thin_file",
                                                  "r:thin_offset_x",  "r:thin_offset_y",   "r:thin_width",
                                                  "r:thin_height",    "b:double_draw"}},
        {"vrelentrybox", "CVrelEntryBox", "entrybox", 21, {"b:only_numbers", "n:sound"}},
        {"creditsview",
         "CCreditsView",
         nullptr,
         13,
         {"r:font", "n:prefix", "r:first_number", "r:last_number", "n:text", "r:repeat", "r:speed", "b:limit",
          "b:scrollarrows", "n:arrow_up", "n:arrow_down", "r:version_line"}},
    };
    return cases;
}

// Sums only what the row itself lists, without the inherited share. For vrelentrybox that is one
// bool and one StrId: sizeof(bool) + sizeof(StrId) + 8.
unsigned OwnSize(const TWidgetCase& c)
{
    unsigned size = 0;
    for (const char* p : c.properties) size += KindSize(p[0]);
    return size;
}

class WidgetFrame : public GameWidgetTest {};

TEST_F(WidgetFrame, EveryTypeHasItsPropertiesInOrderWithTheirCountedSizes)
{
    // The bare control's share, from the plainest widget.
    auto rect = Make<CControl>("{ .type staticrect }");
    ASSERT_TRUE(rect);
    // Taking staticrect's three own properties off its measured size leaves the part that every
    // row without a base type starts from. The subtraction is unsigned, so a row listing more than
    // the widget holds would wrap to a huge number.
    const unsigned controlSize = rect->GetPropertiesSize() - OwnSize(WidgetCases()[0]);
    for (const TWidgetCase& c : WidgetCases()) {
        // Adds the type's name to each failure inside this pass of the loop, as most checks below
        // don't print it.
        SCOPED_TRACE(c.type);
        const std::string layout = std::string("{ .type ") + c.type + " }";
        auto widget = Make<CControl>(layout.c_str());
        ASSERT_TRUE(widget);
        EXPECT_STREQ(widget->GetClassName(), c.className);
        // Inherited plus own: labelfx must have 23 + 7 = 30. A mismatch ends the whole test, so
        // later rows go unchecked until it is mended.
        ASSERT_EQ(widget->GetPropertyCount(), c.first + c.properties.size());
        // Adding 2 to the pointer skips the kind and colon, so "r:offset_x" is looked up as
        // "offset_x". Being entry 1 of labelfx, it must have handle 23 + 1 = 24.
        for (unsigned i = 0; i < c.properties.size(); ++i)
            EXPECT_EQ(widget->FindPropertyHandle(StrId(c.properties[i] + 2)), c.first + i) << c.properties[i];
        unsigned baseSize = controlSize;
        // An extending type is measured against a live widget of its base, not a fixed number, so
        // growth of the base's storage alone doesn't break the row. The base's property count must
        // still equal the row's first index.
        if (c.baseType) {
            auto base = Make<CControl>((std::string("{ .type ") + c.baseType + " }").c_str());
            ASSERT_TRUE(base);
            EXPECT_EQ(base->GetPropertyCount(), c.first);
            baseSize = base->GetPropertiesSize();
        }
        EXPECT_EQ(widget->GetPropertiesSize(), baseSize + OwnSize(c));
    }
}

TEST_F(WidgetFrame, TypeNamesAreCaseInsensitiveAndUnknownOnesMakeNothing)
{
    // Make yields null unless the object casts to the class asked for, so each line checks the
    // class made as well as the name lookup.
    EXPECT_TRUE(Make<gui::CStaticRect>("{ .type StaticRect }"));
    EXPECT_TRUE(Make<gui::CTouchButton>("{ .type TOUCHBUTTON }"));
    EXPECT_TRUE(Make<gui::CStatsView>("{ .type StatsView }"));
    EXPECT_TRUE(Make<gui::CTableView>("{ .type TABLEVIEW }"));
    EXPECT_TRUE(Make<gui::CPictureFX>("{ .type PictureFX }"));
    EXPECT_TRUE(Make<gui::CCreditsView>("{ .type CreditsView }"));
    // Asked for as a plain CControl, which any widget would satisfy, so null here means that the
    // factory made nothing at all, not that the class differed.
    EXPECT_FALSE(Make<CControl>("{ .type scoreview }"));
}

TEST_F(WidgetFrame, DefaultsOfTheWidgetsHoldWhereTheLayoutIsSilent)
{
    // The sound is the one property given besides the type; it must arrive at its own index while
    // the others keep their defaults.
    auto button = Make<gui::CTouchButton>("{ .type touchbutton .sound 'click.wav' }");
    ASSERT_TRUE(button);
    // Exact float comparison works in this test because the expected values, such as 0.5, 32 and
    // -1, have exact binary forms.
    EXPECT_EQ(button->GetPropertyTReal(gui::CTextLabel::ePropFont), 1.0f);
    EXPECT_EQ(button->GetPropertyStrId(gui::CTextLabel::ePropEffect), StrId("none"));
    EXPECT_TRUE(button->IsFocusable());
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(button->GetPropertyStrId(gui::CTouchButton::ePropSound), StrId("click.wav"));
    auto chooser = Make<gui::CSliderChooser>("{ .type sliderchooser }");
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->GetPropertyTReal(gui::CSliderChooser::ePropSelectedOption), 0.5f);
    EXPECT_TRUE(chooser->IsFocusable());
    // Whether a property is animated is set for each one separately, so the test takes one of each
    // sort from the same widget.
    EXPECT_TRUE(chooser->IsAnimated(gui::CSliderChooser::ePropSelectedOption));
    EXPECT_FALSE(chooser->IsAnimated(gui::CSliderChooser::ePropTopBorder));
    auto bar = Make<gui::CSliderBar>("{ .type sliderbar }");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetPropertyTReal(gui::CSliderBar::ePropThumbWidth), 32.0f);
    EXPECT_TRUE(bar->IsAnimated(gui::CSliderBar::ePropValue));
    // The height is given because the starting scroll is derived from it: 90 here gives -90 below,
    // and the two numbers must change together.
    auto credits = Make<gui::CCreditsView>("{ .type creditsview .height 90 }");
    ASSERT_TRUE(credits);
    EXPECT_TRUE(credits->IsFocusable());
    EXPECT_EQ(credits->GetScroll(), -90) << "the first line enters at the bottom edge";
    EXPECT_EQ(credits->GetPropertyTReal(gui::CCreditsView::ePropSpeed), 100.0f);
    EXPECT_EQ(credits->GetPropertyTReal(gui::CCreditsView::ePropVersionLine), -1.0f);
    EXPECT_FALSE(credits->IsAnimated(gui::CCreditsView::ePropVersionLine));
    auto box = Make<gui::CVrelEntryBox>("{ .type vrelentrybox }");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->IsFocusable());
    // The layout gives no limit, so 10 is the widget's own default.
    EXPECT_EQ(box->GetMaxCharsGiven(), 10);
}

} // namespace
} // namespace qor::guitest
