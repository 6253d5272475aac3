// The generic module's nick and the pop-up module's sound.
#include "game/menus/ZFDummyModule.h"
#include "game/menus/ZFPopUpModule.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

class GenericModulesTest : public MenuTest {};

TEST_F(GenericModulesTest, OnlyAnEmptiedNickOnTheAccountScreenBecomesPlayer)
{
    struct TCase {
        const char* mState;
        const char* mNick;
        const char* mAfter;
    };
    // The state name matches regardless of letter case, as the first two rows show. A single space
    // counts as a nick and stays, and an empty nick in another state stays empty.
    const TCase cases[] = {
        {"CreateAccount_Wyndell", "", "PLAYER"},
        {"createaccount_wyndell", "", "PLAYER"},
        {"CreateAccount_Wyndell", " ", " "},
        {"CreateAccount_Wyndell", "ZED", "ZED"},
        {"MainMenu", "", ""},
    };
    CZFDummyModule dummy(mHost);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.mState) + " '" + c.mNick + "'");
        mHost.mState = c.mState;
        mSettings.SetString(HStr(CZFDummyModule::kNickKey), c.mNick);
        dummy.OnEnter();
        Step(dummy);
        EXPECT_STREQ(mSettings.GetString(HStr(CZFDummyModule::kNickKey)), c.mAfter);
    }
}

TEST_F(GenericModulesTest, EachOpeningOfAPopUpPlaysOneSoundChosenByTheGamesGenerator)
{
    // One draw per opening, and its parity picks the sound: 4 and 0 are even and give 48, 7 and
    // 1000001 are odd and give 49.
    mHost.mDraws = {4, 7, 1000001, 0};
    CZFPopUpModule popup(mHost);
    for (int i = 0; i < 4; ++i) {
        popup.OnEnter();
        // Five updates per opening, yet the log below holds one sound for each.
        Step(popup, 5);
        popup.OnLeave();
    }
    EXPECT_EQ(mHost.mLog, (std::vector<std::string>{"ingame 48 1.000000", "ingame 49 1.000000", "ingame 49 1.000000",
                                                    "ingame 48 1.000000"}));
}

} // namespace
} // namespace menutest
