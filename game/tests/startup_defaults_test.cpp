// What the start-up writes before the saved game data are read: the fifty
// defaults with their kinds, the launches counted, and the font slots by
// set and display width.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>

#include "Startup/GameDefaults.h"
#include "gui/game/Settings.h"
#include "res/TEditCell.h"
#include "vyn/vyn.h"

namespace {

using HStr = qor::gui::CSettings::HStrNS;

// The library is brought up and shut down around each test. The settings are locals of the test
// bodies, so they are gone before End runs.
class StartupDefaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::Init(nullptr)); }
    void TearDown() override { qor::vyn::End(); }
};

TEST_F(StartupDefaults, FiftyDistinctKeysEachStoredAsItsKind)
{
    qor::gui::CSettings settings(HStr("Option"));
    qorhockey::WriteDefaultSettings(settings);
    std::size_t count = 0;
    const qorhockey::TDefaultSetting* defaults = qorhockey::DefaultSettings(count);
    // Fatal, so that the loop below does not run over a table of unexpected size.
    ASSERT_EQ(count, 50u);
    // A set drops repeats, so its size matches the count at the end only if no key occurs twice.
    std::set<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
        const qorhockey::TDefaultSetting& d = defaults[i];
        keys.insert(d.mKey);
        const HStr key(d.mKey);
        switch (d.mKind) {
        case qorhockey::TDefaultSetting::EKind::Real:
            // A real reads back as one: an integer would read 0 here.
            EXPECT_EQ(settings.GetTReal(key), d.mNumber) << d.mKey;
            EXPECT_EQ(settings.GetInt(key), 0) << d.mKey;
            break;
        case qorhockey::TDefaultSetting::EKind::Int:
            // The table keeps whole numbers in the same field as reals, hence the cast. The stored
            // kind is what separates them: asked for as a real, an integer reads 0.
            EXPECT_EQ(settings.GetInt(key), static_cast<int>(d.mNumber)) << d.mKey;
            EXPECT_EQ(settings.GetTReal(key), 0.0f) << d.mKey;
            break;
        case qorhockey::TDefaultSetting::EKind::Text: EXPECT_STREQ(settings.GetString(key), d.mText) << d.mKey; break;
        }
    }
    EXPECT_EQ(keys.size(), 50u);
    // The first launch's values the screens rely on.
    EXPECT_EQ(settings.GetInt(HStr("metrics_enabled")), 1);
    EXPECT_STREQ(settings.GetString(HStr("player_name")), "PLAYER");
    EXPECT_STREQ(settings.GetString(HStr("player_number")), "99");
    EXPECT_EQ(settings.GetInt(HStr("challenge_skate")), 4);
    EXPECT_EQ(settings.GetTReal(HStr("selected_volume")), 0.5f);
    EXPECT_STREQ(settings.GetString(HStr("wave_current_score")), " ");
    // Whole in value but stored as a real, so it must be read with GetTReal; GetInt would give 0.
    // The same goes for selected_skin.
    EXPECT_EQ(settings.GetTReal(HStr("selected_team")), 2.0f);
    EXPECT_EQ(settings.GetTReal(HStr("selected_skin")), 1.0f);
}

TEST_F(StartupDefaults, EveryLaunchCountsOnePlaySession)
{
    qor::gui::CSettings settings(HStr("Option"));
    qorhockey::WriteDefaultSettings(settings);
    // A key that was not stored reads as 0, which lets the first launch count to 1 without a
    // default. The counter is kept as a real.
    EXPECT_EQ(settings.GetTReal(HStr("play_sessions")), 0.0f) << "no default";
    qorhockey::CountPlaySession(settings);
    qorhockey::CountPlaySession(settings);
    EXPECT_EQ(settings.GetTReal(HStr("play_sessions")), 2.0f);
}

TEST(StartupFonts, SlotsBySetAndDisplayWidth)
{
    // Only the phone's slot 7 depends on the width, and the limit belongs to the smaller font: 480
    // gives MyriadPro42, 481 gives MyriadPro84. The tablet keeps MyriadPro84 even at 480.
    const struct {
        unsigned mSlot;
        bool mTablet;
        float mWidth;
        const char* mFile;
    } cases[] = {
        {0, true, 1024, "fonts/MyriadPro32.font"},  {0, false, 960, "fonts/MyriadPro16.font"},
        {1, true, 1024, "fonts/MyriadPro46.font"},  {12, true, 1024, "fonts/MyriadPro46.font"},
        {11, false, 960, "fonts/MyriadPro16.font"}, {4, false, 960, "fonts/Natid38.font"},
        {5, true, 1024, "fonts/Natid120.font"},     {7, false, 960, "fonts/MyriadPro84.font"},
        {7, false, 480, "fonts/MyriadPro42.font"},  {7, false, 481, "fonts/MyriadPro84.font"},
        {7, true, 480, "fonts/MyriadPro84.font"},   {8, false, 960, "fonts/MyriadPro20.font"},
        {10, true, 1024, "fonts/Natid60.font"},     {6, false, 960, "fonts/MyriadPro12.font"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(qorhockey::FontSlotFile(c.mSlot, c.mTablet, c.mWidth), c.mFile) << c.mSlot << " " << c.mTablet;
    // One past the last slot gives null, not some fallback font, so callers have to check for it
    // or stay below kFontSlotCount.
    EXPECT_EQ(qorhockey::FontSlotFile(qorhockey::kFontSlotCount, false, 960), nullptr);
}

// Every slot's file of both sets is built into the game's data (names match
// without regard to letter case; data files are lower-case).
TEST(StartupFonts, EverySlotsFileIsInTheData)
{
    // Both widths are needed to reach both files of the phone's slot 7. For the tablet the second
    // width merely repeats the first.
    for (bool tablet : {false, true})
        for (float width : {480.0f, 960.0f})
            for (unsigned slot = 0; slot < qorhockey::kFontSlotCount; ++slot) {
                // The loop stays below kFontSlotCount, where the result would be null and could
                // not be made into a string.
                std::string file = qorhockey::FontSlotFile(slot, tablet, width);
                // Passing a negative char to tolower is undefined, so each one goes through
                // unsigned char first.
                for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                EXPECT_TRUE(std::ifstream(std::string(QOR_TEST_DATA_DIR) + "/pak/" + file).good()) << file;
            }
}

// The tablet's configuration on a display exactly 1024 pixels wide, the
// phone's on any other; the tablet's name is told in any letter case.
TEST(StartupConfiguration, ChosenByTheDisplaysWidth)
{
    // The widths 1023 and 2048 show that the match is exact and not a minimum: a display twice as
    // wide still gets the phone's file, and so does a width of 0.
    const struct {
        unsigned mWidth;
        const char* mFile;
    } cases[] = {{1024, "appconfig_ipad.cfg"},
                 {960, "appconfig_20.cfg"},
                 {1023, "appconfig_20.cfg"},
                 {2048, "appconfig_20.cfg"},
                 {0, "appconfig_20.cfg"}};
    for (const auto& c : cases) EXPECT_STREQ(qorhockey::ConfigurationFor(c.mWidth), c.mFile) << c.mWidth;
    EXPECT_TRUE(qorhockey::IsTabletConfiguration("AppConfig_iPad.cfg"));
    EXPECT_FALSE(qorhockey::IsTabletConfiguration("appconfig_20.cfg"));
    // Null is accepted and simply is not the tablet's configuration.
    EXPECT_FALSE(qorhockey::IsTabletConfiguration(nullptr));
    EXPECT_TRUE(std::ifstream(std::string(QOR_TEST_DATA_DIR) + "/appconfig_ipad.cfg").good())
        << "built beside the package";
}

} // namespace
