// The skate trophy screen per mode: the earned trophy, the four thresholds
// in level order and the record; nothing for a mode beyond endurance.
#include "challenge_fixture.h"
#include "game/menus/ZFChallengeSkates.h"
#include "gui/MultiPicture.h"

namespace menutest {
namespace {

// The base fixture supplies the host, the settings and the helpers. The test drives the screen
// through Step and reads back the setting texts it publishes and the slide of the trophy control.
class ChallengeSkatesTest : public ChallengeScreenTest {
protected:
    ChallengeSkatesTest()
    {
        // Needed for all output: the last part of the test removes this control, and the texts
        // then stay untouched.
        Add("multipicture", "SkateTrophy");
        mSkates.OnEnter();
    }
    CZFChallengeSkates mSkates{mHost};
};

TEST_F(ChallengeSkatesTest, TrophyThresholdsAndRecordPerMode)
{
    Records("{ .challenge { .records [ [ 8000 500 ] ] } .timeattack { .records [ [ 84000 ] ] }"
            "  .endurance { .records [ 25000 0 0 ] } }");
    struct TCase {
        int mMode, mChallenge;
        unsigned mPicture;
        const char* mTrophy;
        const char* mNeeds[4];
        const char* mRecord;
    };
    // Each row is a mode, a challenge and the level its record earns. 8000 lies between 7000 and
    // 10000, so picture 1 and GOLD; 500 misses the lowest threshold of 1000, so picture 4 and a
    // single space; 84000 ms is 84 s, within the 85 s limit, so picture 0.
    for (const TCase& c : {
             TCase{0, 0, 1, "GOLD", {"10000", "7000", "4000", "1000"}, "current hi-score: 8000"},
             TCase{0, 1, 4, " ", {"10000", "7000", "4000", "1000"}, "current hi-score: 500"},
             TCase{1, 0, 0, "BREVINAR", {"01:25.00", "01:30.00", "01:35.00", "01:40.00"}, "01:24.00"},
             TCase{1, 3, 4, " ", {"01:25.00", "01:30.00", "01:35.00", "01:40.00"}, "02:05.00"}, // no record
             TCase{2, 0, 2, "SILVER", {"50000", "30000", "20000", "10000"}, "current hi-score: 25000"},
         }) {
        SetMode(c.mMode, 0.0f, c.mChallenge);
        Step(mSkates);
        SCOPED_TRACE(testing::Message() << c.mMode << " " << c.mChallenge);
        EXPECT_EQ(As<gui::CMultiPicture>("SkateTrophy")->GetShownSlide(), c.mPicture);
        EXPECT_EQ(Text("skate_trophy"), c.mTrophy);
        EXPECT_EQ(Text("diamond_label_score"), c.mNeeds[0]);
        EXPECT_EQ(Text("gold_label_score"), c.mNeeds[1]);
        EXPECT_EQ(Text("silver_label_score"), c.mNeeds[2]);
        EXPECT_EQ(Text("bronze_label_score"), c.mNeeds[3]);
        EXPECT_EQ(Text("current_challenge_hi_score"), c.mRecord);
    }
    // Beyond endurance nothing is published.
    mSettings.SetString(HStr("skate_trophy"), "x");
    SetMode(3, 0.0f);
    Step(mSkates);
    // Publishing would have overwritten the marker set above, so finding it again proves the
    // screen wrote no trophy text.
    EXPECT_EQ(Text("skate_trophy"), "x");
    // Without the trophy control neither.
    mHost.mControls.clear();
    SetMode(0, 0.0f);
    Step(mSkates);
    EXPECT_EQ(Text("skate_trophy"), "x");
    EXPECT_STREQ(mSkates.GetName().c_str(), "ChallengeSkates");
    EXPECT_STREQ(CZFChallengeSkates::ConvertTimeToStrId(60.0f).c_str(), "01:00.00");
}

} // namespace
} // namespace menutest
