// The rink scoreboard: the lines of every results page, the time text, the
// blend rule of text into the R8G8B8 bitmap, the background's copy (a short
// one is refused), and a page drawn with the packaged fonts over the
// packaged background.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Startup/FontSlots.h"
#include "game/GameDocs.h"
#include "game/RinkScoreboard.h"
#include "game/ScoreboardBlend.h"
#include "game/ScoreboardPages.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CTextProvider.h"
#include "gui/game/Settings.h"
#include "package_fixture.h"
#include "play_fixture.h"

namespace rink_scoreboard_test {

namespace {

using qor::TScoreboardLine;
using qor::TScoreboardPage;
using qor::TScoreboardValues;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

struct TLine {
    std::string mText;
    unsigned mX, mY;
    int mBox;
    int mAlign;
};

std::vector<TLine> Lines(const TScoreboardPage& page)
{
    std::vector<TLine> out;
    for (unsigned i = 0; i < page.mCount; ++i) {
        const TScoreboardLine& l = page.mLines[i];
        out.push_back({l.mText, l.mX, l.mY, l.mBoxWidth, l.mAlignment});
    }
    return out;
}

bool operator==(const TLine& a, const TLine& b)
{
    return a.mText == b.mText && a.mX == b.mX && a.mY == b.mY && a.mBox == b.mBox && a.mAlign == b.mAlign;
}

std::ostream& operator<<(std::ostream& os, const TLine& l)
{
    return os << "{\"" << l.mText << "\" x " << l.mX << " y " << l.mY << " box " << l.mBox << " align " << l.mAlign
              << "}";
}

// Categories as a won wave leaves them: 1, 2 and 6 score nothing, so the
// total is the sum of the other seven.
TScoreboardValues WonWave()
{
    TScoreboardValues v;
    v.mCategories = {100, 0, 0, 250, 300, 1200, 0, 400, 500, 600};
    v.mTotalScore = 3350;
    v.mWaveClock = 61500;
    v.mLives = 4;
    v.mShowboatBonus = 75;
    v.mChallengeScore = 9000;
    v.mEnduranceScore = 12000;
    v.mTimeAttackTime = 6000000;
    return v;
}

TLine L(const char* t, unsigned y) { return {t, 20, y, 256, 0}; }
TLine V(const char* t, unsigned y) { return {t, 0, y, 236, 2}; }
TLine C(const char* t, unsigned y) { return {t, 0, y, 256, 1}; }

TEST(ScoreboardPages, EveryModeDrawsItsLinesInOrder)
{
    const std::vector<TLine> challenge = {L("TRICKS", 19),      V("100", 19),   L("LIVES", 46),       V("400", 46),
                                          L("ZONE", 75),        V("250", 75),   L("SHOWBOAT", 104),   V("1500", 104),
                                          L("COMPLETION", 133), V("1100", 133), L("WAVE SCORE", 183), V("3350", 183),
                                          L("GAME TOTAL", 217), V("9000", 217)};
    std::vector<TLine> endurance = challenge;
    endurance.back() = V("12000", 217);
    const std::vector<TLine> timeAttack = {C("ATTEMPTS: 1", 20), C("SHOWBOAT BONUS: 75", 80),
                                           C("WAVE TIME: 01:01.50", 140), C("GAME TIME: 100:00.0", 200)};
    const std::vector<TLine> waveTest = {C("MISSES: 0", 20),
                                         C("NEAR MISSES: 0", 45),
                                         C("TRICKS: 100", 70),
                                         C("GOAL BONUS: 1200", 95),
                                         C("TIME BONUS: 600", 120),
                                         C("ATTEMPTS BONUS: 400", 145),
                                         C("COMPLETION BONUS: 500", 170),
                                         C("WAVE SCORE: 3350", 195),
                                         C("WAVE TIME: 01:01.50", 220)};
    const struct {
        std::uint32_t mode;
        std::uint32_t font;
        const std::vector<TLine>& lines;
    } cases[] = {{0, 11, challenge}, {1, 11, endurance}, {2, 8, timeAttack}, {3, 11, waveTest}, {7, 11, waveTest}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const TScoreboardPage page = qor::BuildScoreboardPage(c.mode, WonWave());
        EXPECT_EQ(page.mFont, c.font);
        EXPECT_EQ(Lines(page), c.lines);
    }
    // The five category values of the challenge page add up to its score.
    int sum = 0;
    for (int i = 1; i < 10; i += 2) sum += std::stoi(challenge[i].mText);
    EXPECT_EQ(sum, 3350);
}

TEST(ScoreboardPages, AttemptsCountUpFromFiveLivesAndNeverGoNegative)
{
    const struct {
        std::int32_t lives;
        const char* line;
    } cases[] = {{4, "ATTEMPTS: 1"}, {2, "ATTEMPTS: 3"}, {5, "ATTEMPTS: 0"},
                 {0, "ATTEMPTS: 5"}, {9, "ATTEMPTS: 0"}, {INT32_MAX, "ATTEMPTS: 0"}};
    for (const auto& c : cases) {
        TScoreboardValues v = WonWave();
        v.mLives = c.lives;
        EXPECT_STREQ(qor::BuildScoreboardPage(2, v).mLines[0].mText, c.line) << "lives " << c.lives;
    }
}

TEST(ScoreboardPages, TimeTextTruncatesInSinglePrecision)
{
    const struct {
        std::uint32_t ms;
        const char* text;
    } cases[] = {{61500, "01:01.50"}, {0, "00:00.00"},       {59999, "00:59.99"}, {1290, "00:01.28"},
                 {2300, "00:02.29"},  {6000000, "100:00.0"}, {600000, "10:00.00"}};
    for (const auto& c : cases) {
        char text[9];
        qor::FormatScoreboardTime(static_cast<float>(c.ms) / 1000.0f, text);
        EXPECT_STREQ(text, c.text) << c.ms << " ms";
    }
    for (float odd : {-5.0f, std::nanf("")}) {
        char text[9];
        qor::FormatScoreboardTime(odd, text);
        EXPECT_STREQ(text, "00:00.00");
    }
}

class Scoreboard : public playtest::CPlayTest {};

TEST_F(Scoreboard, TimeTextIsInternedCaseInsensitively)
{
    EXPECT_EQ(qor::CRinkScoreboard::ConvertTimeToStrId(61.5f), HStr("01:01.50"));
    EXPECT_STREQ(qor::CRinkScoreboard::ConvertTimeToStrId(0.0f).c_str(), "00:00.00");
}

TEST(ScoreboardBlend, EachChannelIsWeightedByCoverageOver256)
{
    const struct {
        std::uint32_t texel; // 0xAABBGGRR
        unsigned char dest[3];
        unsigned char want[3];
    } cases[] = {
        {0x00000000, {255, 0, 128}, {254, 0, 127}},   // transparent still darkens by a step
        {0xffffffff, {0, 255, 77}, {254, 254, 254}},  // opaque white reads 254
        {0x80c86432, {100, 100, 100}, {74, 99, 149}}, // half coverage of (50, 100, 200)
        {0xff0000ff, {10, 20, 30}, {254, 0, 0}},      // opaque red: only red
    };
    for (const auto& c : cases) {
        unsigned char px[3] = {c.dest[0], c.dest[1], c.dest[2]};
        qor::BlendTextBlock(&c.texel, 1, 1, px, 0, 0, 1, 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(px[k], c.want[k]) << std::hex << c.texel << " channel " << k;
    }
}

TEST(ScoreboardBlend, BlocksAreClippedToTheBitmap)
{
    // A 256-wide, 16-high opaque white block at (20, 250) of a 256 x 256
    // bitmap: columns from 236 on and rows from 6 on fall outside.
    std::vector<std::uint32_t> block(256 * 16, 0xffffffffu);
    std::vector<unsigned char> bitmap(256 * 256 * 3, 7);
    qor::BlendTextBlock(block.data(), 256, 16, bitmap.data(), 20, 250, 256, 256);
    unsigned touched = 0;
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x) {
            const unsigned char* p = &bitmap[(y * 256 + x) * 3];
            const bool inside = x >= 20 && y >= 250;
            ASSERT_EQ(p[0], inside ? 254 : 7) << x << "," << y;
            touched += inside;
        }
    EXPECT_EQ(touched, 236u * 6u);
    // Entirely outside, or at positions that would wrap: nothing changes.
    const std::vector<unsigned char> before = bitmap;
    qor::BlendTextBlock(block.data(), 256, 16, bitmap.data(), 256, 0, 256, 256);
    qor::BlendTextBlock(block.data(), 256, 16, bitmap.data(), 0xffffff00u, 0xfffffff0u, 256, 256);
    qor::DrawTextGenToBinArray(qor::gui::CTextGen(), bitmap.data(), 0, 0, 256, 256);
    EXPECT_TRUE(bitmap == before);
}

TEST_F(Scoreboard, BackgroundIsCopiedOnlyWhenItsTopLevelIsWhole)
{
    std::string whole = "<";
    for (unsigned i = 0; i < qor::kScoreboardBytes / 4; ++i) whole += i == 0 ? " +16909060" : " +0";
    whole += " >";
    const struct {
        const char* what;
        std::string doc;
        bool ok;
    } cases[] = {
        {"no Mips", "{ .Other 1 }", false},
        {"an empty list", "{ .Mips [ ] }", false},
        {"a short top level", "{ .Mips [ < +1 +2 +3 > ] }", false},
        {"a short level, a whole one after it", "{ .Mips [ < +1 > " + whole + " ] }", false},
        {"the top level in a list", "{ .Mips [ " + whole + " < +1 > ] }", true},
        {"the level in place of the list", "{ .Mips " + whole + " }", true},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> bitmap(qor::kScoreboardBytes, 0xee);
        EXPECT_EQ(qor::CopyScoreboardBackground(Doc(c.doc), bitmap.data()), c.ok) << c.what;
        // The first int is 0x01020304, stored little-endian.
        const unsigned char first[4] = {0x04, 0x03, 0x02, 0x01};
        EXPECT_EQ(std::memcmp(bitmap.data(), c.ok ? first : std::vector<unsigned char>(4, 0xee).data(), 4), 0)
            << c.what;
        EXPECT_EQ(bitmap.back(), c.ok ? 0 : 0xee) << c.what;
    }
}

// The packaged background and fonts, through the graphics root.
class ScoreboardPage : public playtest::CPackageRenderTest, public qor::IRinkScoreSource {
protected:
    void SetUp() override
    {
        CPackageRenderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mFonts.SetResManager(&mResManager);
        qorhockey::CFontManagerSlots slots(mFonts);
        ASSERT_EQ(qorhockey::FillFontSlots(slots, false, 960.0f), 0u);
        mProvider = std::make_unique<qor::gui::CTextProvider>();
        mProvider->SetFontManager(&mFonts);
        mSettings = std::make_unique<qor::gui::CSettings>(HStr("Option"));
        qor::TRinkScoreboardServices s;
        s.mTextProvider = mProvider.get();
        s.mSettings = mSettings.get();
        s.mResManager = &mResManager;
        s.mManager = mGfx.GetManager();
        s.mRender = mApi;
        mBoard.SetServices(s);
        mBoard.SetSource(this);
    }
    void TearDown() override
    {
        // The board's handles go before the graphics root they point into.
        mBoard.mRinkLogoTexture = qor::galTexture();
        mBoard.SetServices(qor::TRinkScoreboardServices());
        mSettings.reset();
        mProvider.reset();
        mFonts.Done();
        CPackageRenderTest::TearDown();
    }
    std::uint32_t GetCurrentMode() const override { return mMode; }
    TScoreboardValues GetScoreboardValues() const override { return WonWave(); }

    // The page of `mode` over the packaged background.
    std::vector<unsigned char> Draw(std::uint32_t mode)
    {
        std::vector<unsigned char> bitmap(qor::kScoreboardBytes);
        const qor::res::CResLock root = qor::LoadGameDocument(&mResManager, qor::kScoreboardBackground);
        EXPECT_TRUE(qor::CopyScoreboardBackground(root, bitmap.data()));
        mBoard.ShowScores(*mProvider, bitmap.data(), qor::GVec2<unsigned>(256, 256), mode);
        return bitmap;
    }
    // Text ink: bright in every channel (the background is dark and blue).
    static bool Ink(const std::vector<unsigned char>& b, unsigned x, unsigned y)
    {
        const unsigned char* p = &b[(y * 256 + x) * 3];
        return p[0] > 150 && p[1] > 150 && p[2] > 150;
    }

    qor::gui::CFontManager mFonts;
    std::unique_ptr<qor::gui::CTextProvider> mProvider;
    std::unique_ptr<qor::gui::CSettings> mSettings;
    qor::CRinkScoreboard mBoard;
    std::uint32_t mMode = 3;
};

TEST_F(ScoreboardPage, WaveTestPageIsCentredTextOverTheBackground)
{
    const std::vector<unsigned char> b = Draw(3);
    unsigned left = 256, right = 0, top = 256, bottom = 0, ink = 0;
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x)
            if (Ink(b, x, y)) {
                ++ink;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GT(ink, 500u) << "nine lines of text show";
    EXPECT_GE(top, 20u) << "nothing above the first line's box";
    EXPECT_LT(bottom, 256u - 5u) << "the frame's bottom edge stays";
    // The layout centres advance widths, and the last glyph's advance ends
    // in blank columns: the right margin is a few pixels wider.
    EXPECT_NEAR(int(left), int(255 - right), 6) << "the widest line is centred";
    EXPECT_GT(left, 8u) << "and not left-aligned";
    // Above the first line the background is as stored: the frame's blue.
    const unsigned char* corner = &b[(2 * 256 + 2) * 3];
    EXPECT_EQ(corner[0], 0x2f);
    EXPECT_EQ(corner[1], 0x5f);
    EXPECT_EQ(corner[2], 0xb8);
    // The provider keeps the page's font and white.
    EXPECT_EQ(mProvider->GetFont(), 11u);
    EXPECT_EQ(mProvider->mColor.a, 1.0f);
}

TEST_F(ScoreboardPage, ChallengeLabelsStartAt20AndValuesEnd20FromTheRight)
{
    const std::vector<unsigned char> b = Draw(0);
    // The rows of the first line ("TRICKS" and "100"): the label's ink
    // starts just right of x = 20, the value's ends just left of x = 236.
    unsigned left = 256, right = 0;
    for (unsigned y = 19; y < 19 + 24; ++y)
        for (unsigned x = 0; x < 256; ++x)
            if (Ink(b, x, y)) left = std::min(left, x), right = std::max(right, x);
    EXPECT_GE(left, 20u);
    EXPECT_LE(left, 24u);
    EXPECT_LE(right, 235u);
    EXPECT_GE(right, 228u);
}

TEST_F(ScoreboardPage, ResultsTextureIsMadeFromThePackagedBackground)
{
    mBoard.LoadLogo();
    EXPECT_FALSE(mBoard.mRinkLogoTexture.IsEmpty()) << "the logo is packaged";
    // No scene manager here: the texture is made and nothing is installed.
    EXPECT_TRUE(mBoard.CreateRinkScoreDisplayTexture());
    mBoard.ResetRinkScoreDisplayTexture();
}

TEST_F(ScoreboardPage, ScoreFeedbackIsStoredAndStampedWithTheWaveClock)
{
    mBoard.ShowScoreFeedback("NICE!");
    EXPECT_STREQ(mSettings->GetString(HStr("score_feedback")), "NICE!");
    EXPECT_EQ(mBoard.mScoreFeedbackTime, 61500u);
    EXPECT_TRUE(mBoard.IsScoreFeedbackShown(63500));
    EXPECT_FALSE(mBoard.IsScoreFeedbackShown(63501));
}

} // namespace

} // namespace rink_scoreboard_test
