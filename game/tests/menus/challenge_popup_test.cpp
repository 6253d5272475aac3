// The pop-up over the results: labels by their texts, the trophy or team
// emblem in the big icon, the label's place for an emblem, the keys it
// marks shown, and the ranking buttons over a fake community module.
#include "challenge_fixture.h"
#include "game/menus/ZFChallengePopUp.h"
#include "gui/MultiPicture.h"

namespace menutest {
namespace {

// Runs CZFChallengePopUp over the challenge fixture's mode list and settings. A test writes the
// announcement texts into the settings and steps the pop-up, which reads them again on each step,
// lights the matching labels and picks the pictures. Mode, skate levels and team number are
// settings too, so one entered pop-up can serve several cases; the team cases build their own
// because the display width is fixed at construction. What was announced is recorded partly during
// the step and partly in OnLeave.
class CTypes final : public ICommunityUsers {
public:
    std::uint32_t GetCommunityCount() const override { return static_cast<std::uint32_t>(mTypes.size()); }
    HStrNS GetCommunityType(std::uint32_t i) const override { return HStrNS(mTypes[i].c_str()); }
    bool GetMyUserNick(std::uint32_t, HStrNS&) const override { return false; }
    std::vector<std::string> mTypes;
};

class ChallengePopUpTest : public ChallengeScreenTest {
protected:
    ChallengePopUpTest()
    {
        std::string slides;
        // Eight slides give teams 0 to 7 an emblem; the team cases use numbers outside that range
        // on purpose.
        for (int i = 0; i < 8; ++i) slides += "@\"p" + std::to_string(i) + ".tex\" ";
        Add("multipicture", "UnlockBigSkateIcon", ".multi_pics [ " + slides + "]");
        Add("multipicture", "SkateTrophy");
        for (const char* l : {"UnlockLabelAlt", "UnlockLabel", "ScoreLabel", "CongratsLabel"}) Add("picture", l);
        Add("touchbutton", "PlayButton");
        for (const char* r :
             {"FriendRankingIcon", "GCNotAvailablePicture", "WorldRankingButton", "LeaderboardNotAvailablePicture"})
            Add("picture", r);
        // Entered last, once the controls it works on have been added.
        mPopUp.OnEnter();
    }
    // A single space counts as no text, and its label is then hidden with alpha 0.
    void Announce(const char* alt, const char* score, const char* congrats, const char* unlock)
    {
        mSettings.SetString(HStr("unlock_text_alternative"), alt);
        mSettings.SetString(HStr("score_data"), score);
        mSettings.SetString(HStr("congrats_label"), congrats);
        mSettings.SetString(HStr("unlock_text"), unlock);
    }
    unsigned Big() { return As<gui::CMultiPicture>("UnlockBigSkateIcon")->GetShownSlide(); }

    // Must stay ahead of mPopUp, which is given its address.
    CTypes mTypes;
    CZFChallengePopUp mPopUp{mHost, false, &mTypes};
};

TEST_F(ChallengePopUpTest, LabelsPicturesAndPlaces)
{
    ASSERT_EQ(As<gui::CMultiPicture>("UnlockBigSkateIcon")->GetSlideCount(), 8u);
    struct TCase {
        const char* mName;
        int mMode;
        const char* mTexts[4];  // alternative, score, congrats, unlock
        float mAlphas[5];       // big icon, alt, unlock, score, congrats
        unsigned mBig, mTrophy; // pictures shown
        float mY;               // "UnlockLabel"'s y, -1: unchanged
    };
    // The two levels differ so that the slide shown tells which key was read: 2 in time attack, 1
    // in challenge mode.
    mSettings.SetInt(HStr("timeattack_skate"), 2);
    mSettings.SetInt(HStr("challenge_skate"), 1);
    for (const TCase& c : {
             TCase{"unlocked challenge", 0, {"CHALLENGE 2 UNLOCKED!", " ", " ", " "}, {0, 1, 0, 0, 0}, 0, 0, -1},
             TCase{"time-attack level", 1, {" ", "x points!", "WELL DONE!", "ONLY"}, {1, 0, 1, 1, 1}, 2, 2, -1},
             TCase{"challenge level", 0, {" ", "x points!", "GREAT WORK!", "ONLY"}, {1, 0, 1, 1, 1}, 1, 1, -1},
         }) {
        Announce(c.mTexts[0], c.mTexts[1], c.mTexts[2], c.mTexts[3]);
        mSettings.SetInt(HStr("mode_id"), c.mMode);
        // Both pictures go back to 0 so that a slide left from the case before cannot pass for a
        // fresh one. The first case expects them to stay there.
        As<gui::CMultiPicture>("UnlockBigSkateIcon")->SetShownSlide(0);
        As<gui::CMultiPicture>("SkateTrophy")->SetShownSlide(0);
        Step(mPopUp);
        SCOPED_TRACE(c.mName);
        const char* names[5] = {"UnlockBigSkateIcon", "UnlockLabelAlt", "UnlockLabel", "ScoreLabel", "CongratsLabel"};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Alpha(names[i]), c.mAlphas[i]) << names[i];
        EXPECT_EQ(Big(), c.mBig);
        EXPECT_EQ(As<gui::CMultiPicture>("SkateTrophy")->GetShownSlide(), c.mTrophy);
        EXPECT_FALSE(mPopUp.HasShownTeam());
    }
    EXPECT_FALSE(Focusable("PlayButton"));
    EXPECT_EQ(Alpha("PlayButton"), 0.3f);

    // Team emblems: picture by team number, the label's place by display
    // and team; a number past the pictures still counts as shown.
    struct TTeam {
        bool mWide;
        float mTeam;
        unsigned mBig;
        float mY;
    };
    // The label's y depends on display and team together: team 5 gives 215 on the narrow one and
    // 474 on the wide one. Teams 9 and -3 have no slide, so picture and label stay at 0, yet the
    // team is still reported as shown.
    for (const TTeam& t : {TTeam{false, 5, 5, 215}, TTeam{false, 2, 2, 177}, TTeam{true, 5, 5, 474},
                           TTeam{true, 1, 1, 398}, TTeam{false, 9, 0, 0}, TTeam{false, -3, 0, 0}}) {
        CZFChallengePopUp popUp(mHost, t.mWide, &mTypes);
        popUp.OnEnter();
        Announce(" ", " ", " ", "TOMAHAWKS UNLOCKED!");
        mSettings.SetTReal(HStr("last_unlocked_team"), t.mTeam);
        // No team has the number 0.5, so finding the team's number here after OnLeave proves that
        // it was written.
        mSettings.SetTReal(HStr("last_unlocked_team_backup"), 0.5f);
        As<gui::CMultiPicture>("UnlockBigSkateIcon")->SetShownSlide(0);
        Get("UnlockLabel")->SetPropertyTReal(3, 0.0f, true);
        Step(popUp);
        SCOPED_TRACE(t.mTeam);
        EXPECT_EQ(Big(), t.mBig);
        EXPECT_EQ(Get("UnlockLabel")->GetPropertyTReal(3), t.mY);
        EXPECT_TRUE(popUp.HasShownTeam());
        popUp.OnLeave();
        EXPECT_EQ(mSettings.GetTReal(HStr("last_unlocked_team_backup")), t.mTeam);
    }
    // Announced: nothing moves, and leaving keeps the backup.
    mPopUp.OnEnter();
    Step(mPopUp);
    EXPECT_FALSE(mPopUp.HasShownTeam());
}

TEST_F(ChallengePopUpTest, EnduranceAnnouncementsAreMarkedShown)
{
    mList.StartEndurance();
    for (std::uint32_t d : {0u, 1u}) {
        // Cleared in each round, or the marks of the first would satisfy the second.
        mSettings.SetInt(HStr("pro_popup_state"), 0);
        mSettings.SetInt(HStr("hardcore_popup_state"), 0);
        // The text stays the same in both rounds, so the difficulty alone decides: rookie marks
        // the pro key, pro marks the hardcore key as well.
        mList.mEndurance.mDifficulty = d;
        Announce("PRO DIFFICULTY UNLOCKED!", " ", " ", " ");
        Step(mPopUp);
        EXPECT_EQ(Int("pro_popup_state"), 1) << d;
        EXPECT_EQ(Int("hardcore_popup_state"), d == 1 ? 1 : 0) << d;
    }
}

TEST_F(ChallengePopUpTest, RankingButtonsByTheCommunitiesServed)
{
    struct TCase {
        std::vector<std::string> mTypes;
        float mFriend, mWorld;
    };
    // "GCenter" lights the friends' button and "wyndell" the world's. The last case lists them the
    // other way round, so their order must not matter.
    for (const TCase& c :
         {TCase{{}, 0.3f, 0.3f}, TCase{{"GCenter"}, 1.0f, 0.3f}, TCase{{"wyndell", "GCenter"}, 1, 1}}) {
        mTypes.mTypes = c.mTypes;
        // A step alone has to pick up the changed communities, without entering again.
        Step(mPopUp);
        EXPECT_EQ(ShownAlpha("FriendRankingIcon"), c.mFriend);
        EXPECT_EQ(ShownAlpha("GCNotAvailablePicture"), c.mFriend == 1.0f ? 0.0f : 1.0f);
        EXPECT_EQ(ShownAlpha("WorldRankingButton"), c.mWorld);
        EXPECT_EQ(Focusable("WorldRankingButton"), c.mWorld == 1.0f);
    }
    // Without a community module nothing changes.
    CZFChallengePopUp none(mHost, false, nullptr);
    // 0.7 is neither the lit 1 nor the dimmed 0.3, so any write would show. A null module thus
    // differs from one with an empty list, which dims the button.
    SetAlpha("FriendRankingIcon", 0.7f);
    Step(none);
    EXPECT_EQ(ShownAlpha("FriendRankingIcon"), 0.7f);
}

} // namespace
} // namespace menutest
