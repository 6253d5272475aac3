// The game's widget types named by a layout: made through the factory the
// start-up fills, in any letter case; an entry of a type nobody registered
// is skipped and the entries after it keep their order.
#include <string>

#include "gui/GameWidgets.h"
#include "gui/PictureFX.h"
#include "gui/SliderBar.h"
#include "gui/StaticRect.h"
#include "gui/widgets/StockWidgets.h"
#include "layout_fixture.h"

namespace qor::guitest {
namespace {

class GameWidgetLayout : public LayoutTest {
protected:
    GameWidgetLayout()
    {
        EXPECT_TRUE(gui::RegisterStockWidgets(mHost.mFactory));
        EXPECT_TRUE(gui::RegisterGameWidgets(mHost.mFactory, &mServices));
    }
    gui::TGameWidgetServices mServices; // no sound, no settings
};

TEST_F(GameWidgetLayout, UnknownTypesAreSkippedAndTheFollowingKeptInOrder)
{
    ASSERT_TRUE(Open("{ .configurations [ phone ]"
                     "  .phone { .layout [ { .type StaticRect .name a .width 10 .height 10 }"
                     "                     { .type scoreview .name lost }"
                     "                     { .type SLIDERBAR .name b .width 10 .height 10 }"
                     "                     { .type sprocket .name lost2 }"
                     "                     { .type PictureFx .name c .width 10 .height 10 }"
                     "                     { .type label .name d .width 10 .height 10 } ]"
                     "           .no_auto_springs TRUE } }"));
    ASSERT_EQ(mLayout->GetControlCount(), 4u);
    std::string names;
    for (std::uint32_t i = 0; i < mLayout->GetControlCount(); ++i) names += At(i)->GetName().c_str();
    EXPECT_EQ(names, "abcd");
    EXPECT_TRUE(dynamic_cast<gui::CStaticRect*>(At(0)));
    EXPECT_TRUE(dynamic_cast<gui::CSliderBar*>(At(1)));
    // A picture with effects reports the picture's class name.
    EXPECT_TRUE(dynamic_cast<gui::CPictureFX*>(At(2)));
    EXPECT_STREQ(At(3)->GetClassName(), "CTextLabel");
}

} // namespace
} // namespace qor::guitest
