// The settings screen hands the mixer the volume its bar stores.
#include <limits>

#include "game/menus/ZFSettingsMenu.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

// Stores a volume, runs the settings screen for a few updates and reads from the host's log what
// was handed to the mixer. Each update must hand over a value limited to the range 0 to 1, except
// that a NaN hands over nothing.
class SettingsMenuTest : public MenuTest {};

TEST_F(SettingsMenuTest, TheSettingsScreenHandsTheMixerAVolumeWithinZeroToOneInEveryUpdate)
{
    struct TCase {
        const char* mWhat;
        float mStored;
        bool mSet;
        const char* mHanded; // each update; empty: nothing handed
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TCase cases[] = {
        {"in range", 0.4f, true, "volume 0.400000"},
        {"missing", 0.0f, false, "volume 0.000000"},
        {"above", 7.5f, true, "volume 1.000000"},
        {"below", -2.0f, true, "volume 0.000000"},
        {"infinite", std::numeric_limits<float>::infinity(), true, "volume 1.000000"},
        {"not a number", nan, true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        // New settings for each row, so that the "missing" row finds no volume left by the row
        // before.
        gui::CSettings settings{HStr("Settings")};
        if (c.mSet) settings.SetTReal(HStr("selected_volume"), c.mStored);
        mHost.mSettings = &settings;
        mHost.mLog.clear();
        CZFSettingsMenu menu(mHost);
        menu.OnEnter();
        // Three updates end before the fifth, in which the menu sound would add a log line that is
        // not a volume.
        Step(menu, 3);
        EXPECT_EQ(mHost.Count("volume"), *c.mHanded ? 3u : 0u);
        for (const std::string& line : mHost.mLog) EXPECT_EQ(line, c.mHanded);
    }
    // The host still points at the last row's settings, which are gone by now.
    mHost.mSettings = &mSettings;
}

} // namespace
} // namespace menutest
