// The help pages: the movement icon, the page dots, the glowing icons, each
// on its own pages, with timers that run on across pages.
#include "game/menus/ZFHelpMenu.h"
#include "gui/MultiPicture.h"
#include "gui/SliderChooser.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

// The icon, the chooser, both dots and both glows are present at first; single tests erase one to
// see what the menu then leaves alone.
class HelpMenuTest : public MenuTest {
protected:
    HelpMenuTest()
    {
        Add("multipicture", "HelpIconMovement");
        Add("sliderchooser", "HelpContents", ".options [ @\"a.tex\" @\"b.tex\" @\"c.tex\" ]");
        Add("multipicture", "FirstPageDot");
        Add("multipicture", "SecondPageDot");
        Add("picture", "HelpIconMovementGlow");
        Add("picture", "HelpIconMovementGlowSprint");
    }
    unsigned Slide(const char* name) { return As<gui::CMultiPicture>(name)->GetShownSlide(); }
    CZFHelpMenu mHelp{mHost};
};

TEST_F(HelpMenuTest, TheIconSwapsEveryTwentyFirstUpdateOnItsPagesAndTheTimerCarriesAcrossPages)
{
    struct TCase {
        unsigned mFrom, mTo;
    };
    // Slides 0 and 1 trade places, and slide 2 goes to 1.
    for (const TCase& c : {TCase{0, 1}, TCase{1, 0}, TCase{2, 1}}) {
        As<gui::CMultiPicture>("HelpIconMovement")->SetShownSlide(c.mFrom);
        mHost.mState = "MovementMenu";
        mHelp.OnEnter();
        Step(mHelp, 20);
        EXPECT_EQ(Slide("HelpIconMovement"), c.mFrom);
        Step(mHelp);
        EXPECT_EQ(Slide("HelpIconMovement"), c.mTo);
    }
    // Ten updates on the movement page, then the hard stops: the swap comes
    // eleven updates later, not twenty-one; other pages do not move it.
    mHelp.OnEnter();
    // Ten updates here and ten on the hard stops page make twenty, and one more swaps. The thirty
    // shooting updates between them would be enough for a swap, had they counted.
    Step(mHelp, 10);
    mHost.mState = "ShootingMenu";
    Step(mHelp, 30);
    mHost.mState = "HardStopsMenu";
    const unsigned before = Slide("HelpIconMovement");
    Step(mHelp, 10);
    EXPECT_EQ(Slide("HelpIconMovement"), before);
    Step(mHelp);
    EXPECT_NE(Slide("HelpIconMovement"), before);
}

TEST_F(HelpMenuTest, ThePageDotsFollowTheChooserOnlyWhenAllThreeControlsAreThere)
{
    auto* chooser = As<gui::CSliderChooser>("HelpContents");
    ASSERT_NE(chooser, nullptr);
    mHost.mState = "HelpMenu";
    mHelp.OnEnter();
    struct TCase {
        float mOption;
        unsigned mFirst, mSecond;
    };
    // The second dot takes the option number as its slide, and the first shows slide 1 at option 0
    // and slide 0 at the others.
    for (const TCase& c : {TCase{1, 0, 1}, TCase{2, 0, 2}, TCase{0, 1, 0}}) {
        chooser->SetPropertyTReal(gui::CSliderChooser::ePropSelectedOption, c.mOption, true);
        chooser->OnRender(0);
        // Stops here if the chooser did not take the option over, since the dots would then be
        // judged against the wrong page.
        ASSERT_EQ(chooser->GetCurrentOption(), static_cast<int>(c.mOption));
        Step(mHelp);
        EXPECT_EQ(Slide("FirstPageDot"), c.mFirst) << c.mOption;
        EXPECT_EQ(Slide("SecondPageDot"), c.mSecond) << c.mOption;
    }
    mHost.mControls.erase("secondpagedot");
    chooser->SetPropertyTReal(gui::CSliderChooser::ePropSelectedOption, 1, true);
    chooser->OnRender(0);
    Step(mHelp);
    // Option 1 would set this dot to 0; the 1 is left from the loop's last row, option 0.
    EXPECT_EQ(Slide("FirstPageDot"), 1u) << "left as it was";
}

TEST_F(HelpMenuTest, TheGlowsBlinkTogetherOnShootingAndTheShowboatGlowAlone)
{
    mHost.mState = "ShootingMenu";
    mHelp.OnEnter();
    Step(mHelp, 10);
    EXPECT_LT(Alpha("HelpIconMovementGlow"), 1.0f);
    EXPECT_EQ(Alpha("HelpIconMovementGlowSprint"), Alpha("HelpIconMovementGlow"));

    mHost.mControls.erase("helpiconmovementglowsprint");
    // Kept to compare against: three more updates must not move it while the second glow is gone,
    // then one showboat update must lower it.
    const float shooting = Alpha("HelpIconMovementGlow");
    Step(mHelp, 3);
    EXPECT_EQ(Alpha("HelpIconMovementGlow"), shooting) << "shooting needs both glows";
    mHost.mState = "ShowboatMenu";
    Step(mHelp);
    EXPECT_LT(Alpha("HelpIconMovementGlow"), shooting) << "showboat blinks its glow alone";
}

} // namespace
} // namespace menutest
