// The HUD's configuration and number texts, without graphics: every key of
// "hud.config" read into its value, faulty keys reported and 0, the digit
// conversion of the number displays and of the timer.
#include <string>

#include "game/BrevinarHUD.h"
#include "play_fixture.h"

namespace hud_config_test {

namespace {

using playtest::HStr;
using qor::CBrevinarHUD;
using qor::GVec2;

// A complete layout whose values all differ, so a key read into the wrong
// member shows.
const char* const kConfig = R"({
    .hudTopPos [ 1 2 ] .hudWaveOffset [ 3 4 ] .hudLifeOffset [ 5 6 ] .hudLabelsSize [ 7 8 ]
    .hudNumberSize [ 9 10 ] .hudTimerOffset [ 11 12 ] .hudTimerNumberGap 13 .hudSeparatorOffset [ 14 15 ]
    .hudSeparatorStride 16 .messagesScale 17 .showboatBonusPos [ 18 19 ] .scorePos [ 20 21 ]
    .scoreFinalPos [ 22 23 ] .multiplierPos [ 24 25 ] .multiplierFinalPos [ 26 27 ] .multGainedPos [ 28 29 ]
    .multGainedFinalPos [ 30 31 ] .multGainedSpeed [ 32 33 ] .waveTitlePos [ 34 35 ] .waveTitleSize [ 36 37 ]
    .centeredMessagePos [ 38 39 ] .timeExpiredPos [ 40 41 ] .timeExpiredSize [ 42 43 ] .outOfBoundsPos [ 44 45 ]
    .outOfBoundsSize [ 46 47 ] .gameOverPos [ 48 49 ] .patchMessagePos [ 50 51 ] .patchBonusPos [ 52 53 ]
    .patchBonusSpeed [ 54 55 ] .scoreGainedPos [ 56 57 ] .scoreGainedSpeed [ 58 59 ] .miscScorePos [ 60 61 ]
    .miscScoreSpeed [ 62 63 ] .nearMissLabelSize [ 64 65 ] .actionLabelSize [ 66 67 ]
    .showboatMovement [
        { .endPos [ 70 71 ] .currentPos [ 72 73 ] .speed [ 74 75 ] }
        { .endPos [ 76 77 ] .currentPos [ 78 79 ] .speed [ 80 81 ] }
        { .endPos [ 99 99 ] .currentPos [ 99 99 ] .speed [ 99 99 ] } ]
})";

// Builds broken layouts by editing the text of kConfig, while Doc, inherited from the play
// fixture, turns the text into what ReadHUDConfig and the HUD's constructor take. Because the
// edits search for exact pieces of kConfig, a change to its spacing or numbers also has to be made
// in the tests that search for them.
class HUDConfig : public playtest::CPlayTest {
protected:
    // Makes a key missing without upsetting the rest of the document: ".hudTopPos [ 1 2 ]" becomes
    // ".unusedhudTopPos [ 1 2 ]", so the value still has a name and the text still parses. The dot
    // before and the space after the key make the search match a whole key rather than part of a
    // longer one.
    std::string Without(const std::string& key) const
    {
        std::string text = kConfig;
        const std::size_t at = text.find("." + key + " ");
        EXPECT_NE(at, std::string::npos) << key;
        // The dot stays where it is; at + 1 is the first letter of the key, and just the key's own
        // length is replaced.
        text.replace(at + 1, key.size(), "unused" + key);
        return text;
    }
};

TEST_F(HUDConfig, EveryKeyIntoItsValueAndOnlyTwoMovements)
{
    qor::THUDConfig c;
    // The capture has to exist before the read, since the check for an empty log relies on it. An
    // empty log also shows that the third movement of kConfig, the one of 99s, is passed over
    // without a report.
    playtest::CLogCapture log;
    ASSERT_TRUE(qor::ReadHUDConfig(Doc(kConfig), c));
    EXPECT_TRUE(log.mLines.empty());
    // Each row pairs a key with the member it must reach and the first of its two numbers. The
    // second need not be listed because every pair in kConfig runs on by one: .hudWaveOffset [ 3 4
    // ] has x 3 here and is checked against y 3 + 1 = 4. A new pair in kConfig must keep to this.
    const struct {
        const char* key;
        GVec2<float> qor::THUDConfig::*member;
        float x;
    } pairs[] = {{"hudTopPos", &qor::THUDConfig::mHudTopPos, 1},
                 {"hudWaveOffset", &qor::THUDConfig::mHudWaveOffset, 3},
                 {"hudLifeOffset", &qor::THUDConfig::mHudLifeOffset, 5},
                 {"hudLabelsSize", &qor::THUDConfig::mHudLabelsSize, 7},
                 {"hudNumberSize", &qor::THUDConfig::mHudNumberSize, 9},
                 {"hudTimerOffset", &qor::THUDConfig::mHudTimerOffset, 11},
                 {"hudSeparatorOffset", &qor::THUDConfig::mHudSeparatorOffset, 14},
                 {"showboatBonusPos", &qor::THUDConfig::mShowboatBonusPos, 18},
                 {"scorePos", &qor::THUDConfig::mScorePos, 20},
                 {"scoreFinalPos", &qor::THUDConfig::mScoreFinalPos, 22},
                 {"multiplierPos", &qor::THUDConfig::mMultiplierPos, 24},
                 {"multiplierFinalPos", &qor::THUDConfig::mMultiplierFinalPos, 26},
                 {"multGainedPos", &qor::THUDConfig::mMultGainedPos, 28},
                 {"multGainedFinalPos", &qor::THUDConfig::mMultGainedFinalPos, 30},
                 {"multGainedSpeed", &qor::THUDConfig::mMultGainedSpeed, 32},
                 {"waveTitlePos", &qor::THUDConfig::mWaveTitlePos, 34},
                 {"waveTitleSize", &qor::THUDConfig::mWaveTitleSize, 36},
                 {"centeredMessagePos", &qor::THUDConfig::mCenteredMessagePos, 38},
                 {"timeExpiredPos", &qor::THUDConfig::mTimeExpiredPos, 40},
                 {"timeExpiredSize", &qor::THUDConfig::mTimeExpiredSize, 42},
                 {"outOfBoundsPos", &qor::THUDConfig::mOutOfBoundsPos, 44},
                 {"outOfBoundsSize", &qor::THUDConfig::mOutOfBoundsSize, 46},
                 {"gameOverPos", &qor::THUDConfig::mGameOverPos, 48},
                 {"patchMessagePos", &qor::THUDConfig::mPatchMessagePos, 50},
                 {"patchBonusPos", &qor::THUDConfig::mPatchBonusPos, 52},
                 {"patchBonusSpeed", &qor::THUDConfig::mPatchBonusSpeed, 54},
                 {"scoreGainedPos", &qor::THUDConfig::mScoreGainedPos, 56},
                 {"scoreGainedSpeed", &qor::THUDConfig::mScoreGainedSpeed, 58},
                 {"miscScorePos", &qor::THUDConfig::mMiscScorePos, 60},
                 {"miscScoreSpeed", &qor::THUDConfig::mMiscScoreSpeed, 62},
                 {"nearMissLabelSize", &qor::THUDConfig::mNearMissLabelSize, 64},
                 {"actionLabelSize", &qor::THUDConfig::mActionLabelSize, 66}};
    for (const auto& p : pairs) {
        // Exact comparison is fine here, as small whole numbers have an exact float value.
        EXPECT_EQ((c.*p.member).x, p.x) << p.key;
        EXPECT_EQ((c.*p.member).y, p.x + 1) << p.key;
    }
    EXPECT_EQ(c.mHudTimerNumberGap, 13.0f);
    EXPECT_EQ(c.mHudSeparatorStride, 16.0f);
    EXPECT_EQ(c.mMessagesScale, 17.0f);
    // In the order end, current, speed, x before y, matching the order in which got is filled
    // below. A 99 in any place would mean that the third movement had overwritten one of the two
    // kept.
    const float movement[2][6] = {{70, 71, 72, 73, 74, 75}, {76, 77, 78, 79, 80, 81}};
    for (int i = 0; i < 2; ++i) {
        const qor::THUDShowboatMovement& m = c.mShowboatMovement[i];
        const float got[6] = {m.mEndPos.x, m.mEndPos.y, m.mCurrentPos.x, m.mCurrentPos.y, m.mSpeed.x, m.mSpeed.y};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], movement[i][k]) << i << " " << k;
    }
}

TEST_F(HUDConfig, FaultyKeysAreReportedAndGiveZero)
{
    // The five faults are a missing pair, a missing number, a pair with one number, a pair with a
    // string in it, and a list where a single number belongs. Each row sets one of the two member
    // pointers and leaves the other null. The lengths given to replace (9, 8 and 21) are those of
    // the searched texts, so they must change together with them.
    const struct {
        std::string text;
        const char* reported;
        float qor::THUDConfig::*number;      // the value that must read 0, or null
        GVec2<float> qor::THUDConfig::*pair; // the same for pairs
    } cases[] = {
        {Without("hudTopPos"), "hudTopPos", nullptr, &qor::THUDConfig::mHudTopPos},
        {Without("messagesScale"), "messagesScale", &qor::THUDConfig::mMessagesScale, nullptr},
        {std::string(kConfig).replace(std::string(kConfig).find("[ 56 57 ]"), 9, "[ 56 ]"), "scoreGainedPos", nullptr,
         &qor::THUDConfig::mScoreGainedPos},
        {std::string(kConfig).replace(std::string(kConfig).find("[ 9 10 ]"), 8, "[ 9 \"ten\" ]"), "hudNumberSize",
         nullptr, &qor::THUDConfig::mHudNumberSize},
        {std::string(kConfig).replace(std::string(kConfig).find(".hudTimerNumberGap 13"), 21,
                                      ".hudTimerNumberGap [ 1 2 ]"),
         "hudTimerNumberGap", &qor::THUDConfig::mHudTimerNumberGap, nullptr},
    };
    for (const auto& c : cases) {
        // A new capture and a new result for each case, so that neither a report nor a value left
        // from an earlier case can satisfy the checks.
        playtest::CLogCapture log;
        qor::THUDConfig out;
        EXPECT_FALSE(qor::ReadHUDConfig(Doc(c.text), out)) << c.reported;
        EXPECT_TRUE(log.Has({"hud.config", c.reported})) << c.reported;
        if (c.number) EXPECT_EQ(out.*c.number, 0.0f) << c.reported;
        // The sum is enough because the numbers in kConfig are positive. It also catches a pair
        // read halfway: "[ 56 ]" must not leave x at 56, nor "[ 9 "ten" ]" leave it at 9.
        if (c.pair) EXPECT_EQ((out.*c.pair).x + (out.*c.pair).y, 0.0f) << c.reported;
        EXPECT_EQ(out.mHudWaveOffset.x, 3.0f) << "the other keys are read all the same";
    }
    // One movement only: reported, the second is 0.
    std::string one = kConfig;
    // Cuts the second movement, from its opening brace to the "] }" that closes its speed; the + 3
    // takes in those three characters.
    one.erase(one.find("{ .endPos [ 76 77 ]"),
              one.find("] }", one.find("[ 80 81 ]")) + 3 - one.find("{ .endPos [ 76 77 ]"));
    // The third movement has to go as well, or it would move up into second place and its 99s
    // would be read as a valid second movement. "[ 99 99 ] }" with the brace finds its speed, the
    // last of its three equal pairs.
    one.erase(one.find("{ .endPos [ 99 99 ]"),
              one.find("] }", one.find("[ 99 99 ] }")) + 3 - one.find("{ .endPos [ 99 99 ]"));
    playtest::CLogCapture log;
    qor::THUDConfig out;
    EXPECT_FALSE(qor::ReadHUDConfig(Doc(one), out));
    EXPECT_TRUE(log.Has({"hud.config", "showboatMovement"}));
    // The last number of the first movement, so a short list does not cost the entry that is
    // there.
    EXPECT_EQ(out.mShowboatMovement[0].mSpeed.y, 75.0f);
    EXPECT_EQ(out.mShowboatMovement[1].mEndPos.x, 0.0f);
    // Not a dictionary at all.
    EXPECT_FALSE(qor::ReadHUDConfig(Doc("[ 1 2 ]"), out));
    // The same result object is used again after a read that had found hudTopPos, so this shows
    // that a failed read clears old values instead of leaving them.
    EXPECT_EQ(out.mHudTopPos.x, 0.0f);
}

TEST_F(HUDConfig, HighResolutionOnlyAtExactly960)
{
    // 1024 is the telling row: it is wider than 960 and still not high resolution, so the width is
    // tested for equality and not as a lower limit.
    const struct {
        float width;
        bool high;
    } cases[] = {{960.0f, true}, {959.0f, false}, {1024.0f, false}, {0.0f, false}};
    for (const auto& c : cases) {
        qor::THUDServices services;
        services.mDisplayWidth = c.width;
        // A null first argument and services with nothing but a width set are enough to construct
        // the HUD. The checks below on the fade step, the glow and the timer text therefore
        // describe its state before any frame has run.
        CBrevinarHUD hud(nullptr, services, Doc(kConfig));
        EXPECT_EQ(hud.mHighRes, c.high) << c.width;
        EXPECT_EQ(hud.mHudTopPos.y, 2.0f);
        EXPECT_EQ(hud.mMultFadeStep, CBrevinarHUD::MULT_HIDDEN);
        EXPECT_EQ(hud.GetGlowState(), CBrevinarHUD::GLOW_OFF);
        EXPECT_TRUE(hud.mGlowRising && hud.mMultFadingOut);
        EXPECT_EQ(std::string(hud.mTimerText.c_str()), "00:00");
    }
}

TEST_F(HUDConfig, DigitConversionOfNumberDisplays)
{
    // first is the character at which reading starts, so "x3" from 1 gives {3}. digits is the
    // whole list expected afterwards, whatever its length was before: "x" from 1 has no characters
    // left and empties a list of four.
    const struct {
        const char* text;
        unsigned first;
        unsigned before; // digits held before
        std::vector<unsigned> digits;
    } cases[] = {
        {"x3", 1, 2, {3}},        // the 'x' prefix rebuilds the list, from character 1
        {"120", 0, 3, {1, 2, 0}}, // same length: the list is kept and rewritten
        {"a7", 0, 0, {0, 7}},     // any other character is 0
        {"-9 0", 0, 0, {0, 9, 0, 0}},
        {"x12", 1, 0, {1, 2}},
        {"12345678901234", 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}}, // cut at the ten slots
        {"x", 1, 4, {}},
    };
    for (const auto& c : cases) {
        qor::dtl::vector<CBrevinarHUD::TSpriteEntry> sprites;
        // Ten entries, one for each slot a number display can fill. This size is what cuts the
        // fourteen characters of the long text down to ten digits.
        ASSERT_TRUE(sprites.resize(10, CBrevinarHUD::TSpriteEntry()));
        qor::dtl::vector<unsigned> digits;
        // The old digits are all 5, a value that none of the rows with old digits expects, so a
        // digit that was not rewritten shows.
        ASSERT_TRUE(digits.resize(c.before, 5u));
        CBrevinarHUD::ConvertToIndices(HStr(c.text), sprites, digits, c.first);
        EXPECT_EQ(std::vector<unsigned>(digits.begin(), digits.end()), c.digits) << c.text;
        // The flag of an entry tells that its slot holds a digit to show: "x12" flags slots 0 and
        // 1 and leaves 2 to 9 unflagged.
        for (unsigned i = 0; i < 10; ++i)
            EXPECT_EQ(sprites[i].second.second, i < c.digits.size()) << c.text << " " << i;
    }
    // An empty text changes nothing.
    qor::dtl::vector<CBrevinarHUD::TSpriteEntry> sprites;
    ASSERT_TRUE(sprites.resize(10, CBrevinarHUD::TSpriteEntry()));
    qor::dtl::vector<unsigned> digits;
    ASSERT_TRUE(digits.resize(2, 4u));
    // Unlike "x" read from 1, which empties the list, an empty text returns with the two old
    // digits still held and no slot flagged.
    CBrevinarHUD::ConvertToIndices(HStr(""), sprites, digits, 0);
    EXPECT_EQ(digits.size(), 2u);
    EXPECT_FALSE(sprites[0].second.second);
    // The digit rule.
    EXPECT_EQ(CBrevinarHUD::GetNumber('0'), 0u);
    EXPECT_EQ(CBrevinarHUD::GetNumber('a'), 0u);
    EXPECT_EQ(CBrevinarHUD::GetNumber('9'), 9u);
}

TEST_F(HUDConfig, TimerTextIntoItsFourDigitsOnlyWhenChanged)
{
    CBrevinarHUD hud(nullptr, qor::THUDServices(), Doc(kConfig));
    // The digits come from characters 0, 1, 3 and 4; character 2 is skipped whatever it is. So
    // "a9-x1" gives 0, 9, 0, 1, and "1" gives 1 with zeros for the characters it lacks. Each text
    // must differ from the one before, and the first from the initial "00:00", or the conversion
    // would do nothing.
    const struct {
        const char* text;
        unsigned digits[4];
    } cases[] = {{"04:59", {0, 4, 5, 9}}, {"07:53", {0, 7, 5, 3}}, {"a9-x1", {0, 9, 0, 1}}, {"1", {1, 0, 0, 0}}};
    for (const auto& c : cases) {
        hud.mTimerText = HStr(c.text);
        // Clearing the flags of all entries first means that a flag found set afterwards was set
        // by this conversion.
        for (auto& e : hud.mSprites) e.second.second = false;
        hud.ConvertToIndices();
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(hud.mTimerDigits[k], c.digits[k]) << c.text << " " << k;
            // Entries 18 to 21 are the timer's digits. All four are flagged even where a digit
            // stays the same, as the 0 and the 5 do from "04:59" to "07:53".
            EXPECT_TRUE(hud.mSprites[18 + k].second.second) << c.text;
        }
        for (auto& e : hud.mSprites) e.second.second = false;
        hud.ConvertToIndices();
        EXPECT_FALSE(hud.mSprites[18].second.second) << "the same text again changes nothing";
    }
}

} // namespace

} // namespace hud_config_test
