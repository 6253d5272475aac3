// The online settings screen: the metrics texts, the signed-in nick, and
// the way out when nobody is signed in.
#include "game/menus/ZFOnlineMenu.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

// Feeds the online screen with made-up communities and checks the texts it writes to the settings,
// the state it asks for and the advice picture. The screen gets the community list by pointer,
// possibly null, and the fake answers by index from two lists. The state it asks for is stored by
// the fake host as well as logged, so a test that runs several rows has to put the starting state
// back.
class CFakeCommunities final : public ICommunityUsers {
public:
    std::uint32_t GetCommunityCount() const override { return static_cast<std::uint32_t>(mTypes.size()); }
    HStrNS GetCommunityType(std::uint32_t index) const override { return HStrNS(mTypes[index].c_str()); }
    bool GetMyUserNick(std::uint32_t index, HStrNS& nick) const override
    {
        // An empty nick stands for nobody signed in: the answer is false and the caller's nick
        // stays untouched.
        if (mNicks[index].empty()) return false;
        nick = HStrNS(mNicks[index].c_str());
        return true;
    }
    // Runs parallel to mNicks. The count comes from this list alone and the lookups are unchecked,
    // so both must have the same length.
    std::vector<std::string> mTypes;
    std::vector<std::string> mNicks;
};

class OnlineTest : public MenuTest {
protected:
    OnlineTest()
    {
        Add("picture", "GamecenterAdvise", ".alpha 0");
        mHost.mState = "OnlineMenu";
    }
    std::string Text(const char* key) { return mSettings.GetString(HStr(key)); }
    CFakeCommunities mCommunities;
};

TEST_F(OnlineTest, EnteringWritesTheMetricsSwitchAndItsTexts)
{
    struct TCase {
        int mStored, mAfter;
        const char* mButton;
        const char* mMessage;
    };
    // Any stored value other than 0 is written back as 1, so 5 and -1 both end as enabled.
    const TCase cases[] = {
        {0, 0, "METRICS DISABLED", "Metrics will not be uploaded"},
        {1, 1, "METRICS ENABLED", "Metrics will be uploaded when online"},
        {5, 1, "METRICS ENABLED", "Metrics will be uploaded when online"},
        {-1, 1, "METRICS ENABLED", "Metrics will be uploaded when online"},
    };
    CZFOnlineMenu menu(mHost, &mCommunities);
    for (const TCase& c : cases) {
        mSettings.SetInt(HStr("metrics_enabled"), c.mStored);
        menu.OnEnter();
        EXPECT_EQ(mSettings.GetInt(HStr("metrics_enabled")), c.mAfter);
        EXPECT_EQ(Text("metrics_button_text"), c.mButton);
        EXPECT_EQ(Text("metrics_message"), c.mMessage);
    }
}

TEST_F(OnlineTest, NobodySignedIntoTheLastGameServiceCommunityLeavesForTheNotSignedInState)
{
    struct TCase {
        const char* mWhat;
        std::vector<std::string> mTypes, mNicks;
        bool mToNotLogged;
    };
    // A nick in a community of another type does not count, so "ann" still leads to the
    // not-signed-in state. In the last row the second GCenter has no nick and overrules the "Bo"
    // of the first.
    const TCase cases[] = {
        {"no community module", {}, {}, true},
        {"no game service", {"Wyndell"}, {"ann"}, true},
        {"nobody signed in", {"GCenter"}, {""}, true},
        {"signed in", {"Wyndell", "GCenter"}, {"", "Bo"}, false},
        {"the last of the type decides", {"GCenter", "GCenter"}, {"Bo", ""}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        mCommunities.mTypes = c.mTypes;
        mCommunities.mNicks = c.mNicks;
        // The row before may have moved the host to the not-signed-in state, so state, log and
        // picture are all put back.
        mHost.mState = "OnlineMenu";
        mHost.mLog.clear();
        SetAlpha("GamecenterAdvise", 0.0f);
        // A row without types passes a null pointer, which tests the missing module and not an
        // empty list.
        CZFOnlineMenu menu(mHost, c.mTypes.empty() ? nullptr : &mCommunities);
        menu.OnEnter();
        Step(menu);
        EXPECT_EQ(mHost.Count("state onlinesettingsnotlogged"), c.mToNotLogged ? 1u : 0u);
        if (c.mToNotLogged) {
            EXPECT_EQ(Text("community_not_logged"), "CURRENTLY NOT SIGNED INTO GAME CENTER");
            EXPECT_EQ(Alpha("GamecenterAdvise"), 0.0f);
        } else {
            EXPECT_EQ(Text("community_text"), "SIGNED INTO GAME CENTER AS");
            EXPECT_STRCASEEQ(Text("logged_user_name").c_str(), "Bo");
            EXPECT_EQ(Alpha("GamecenterAdvise"), 1.0f);
        }
    }
}

} // namespace
} // namespace menutest
