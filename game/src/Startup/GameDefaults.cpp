/*
 * Holds the tables of a first start and the choices that depend on the device.
 * WriteDefaultSettings stores each row of the settings table under its key; run after the saved
 * data were read, it would put the defaults back over them. ConfigurationFor picks the
 * configuration file by display width, and IsTabletConfiguration recognises that name again, which
 * gives FontSlotFile its choice between the two font sets. The tables are constant and nothing
 * here keeps state between calls.
 */
#include "Startup/GameDefaults.h"

#include <strings.h>

#include "gui/game/Settings.h"

namespace qorhockey {

namespace {

using EKind = TDefaultSetting::EKind;
using HStrNS = qor::gui::CSettings::HStrNS;

// The kind decides which setter stores the row, and so the type under the key: selected_team is
// the real 2.0, challenge_skate the int 4. Real and Int rows use the number and leave the text
// null; Text rows use the text and leave the number 0.
constexpr TDefaultSetting kDefaults[] = {
    {"selected_team", EKind::Real, 2.0f, nullptr},
    {"selected_skin", EKind::Real, 1.0f, nullptr},
    {"selected_team_chooser", EKind::Real, 2.0f, nullptr},
    {"selected_volume", EKind::Real, 0.5f, nullptr},
    {"last_unlocked_team", EKind::Real, 2.0f, nullptr},
    {"last_unlocked_team_backup", EKind::Real, 2.0f, nullptr},
    {"Community_LoginName", EKind::Text, 0, ""},
    {"Community_LoginPassword", EKind::Text, 0, ""},
    {"player_name", EKind::Text, 0, "PLAYER"},
    {"player_number", EKind::Text, 0, "99"},
    {"achievement_text", EKind::Text, 0, ""},
    {"team_name", EKind::Text, 0, ""},
    // A single space: a label bound to it keeps its line before the first
    // value arrives.
    {"wave_current_score", EKind::Text, 0, " "},
    {"in_game_messages", EKind::Text, 0, " "},
    {"skate_trophy", EKind::Text, 0, " "},
    {"diamond_label_score", EKind::Text, 0, " "},
    {"gold_label_score", EKind::Text, 0, " "},
    {"silver_label_score", EKind::Text, 0, " "},
    {"bronze_label_score", EKind::Text, 0, " "},
    {"current_challenge_hi_score", EKind::Text, 0, " "},
    {"achievement_name", EKind::Text, 0, " "},
    {"bonus_action_label", EKind::Text, 0, " "},
    {"wave_score_move", EKind::Text, 0, " "},
    {"wave_multiplier_move", EKind::Text, 0, " "},
    // A field not yet touched: only a nick the player emptied becomes "PLAYER".
    {"Community_CreateAccount_Nick", EKind::Text, 0, " "},
    {"challenge_skate", EKind::Int, 4, nullptr},
    {"timeattack_skate", EKind::Int, 4, nullptr},
    {"endurance_skate", EKind::Int, 4, nullptr},
    {"new_challenge_unlocked", EKind::Real, 0.0f, nullptr},
    {"new_timeattack_challenge", EKind::Real, 0.0f, nullptr},
    {"endurance_unlocked", EKind::Int, 0, nullptr},
    {"selected_rookie_challenge", EKind::Real, 0.0f, nullptr},
    {"selected_pro_challenge", EKind::Real, 0.0f, nullptr},
    {"selected_hardcore_challenge", EKind::Real, 0.0f, nullptr},
    {"pro_popup_state", EKind::Int, 0, nullptr},
    {"hardcore_popup_state", EKind::Int, 0, nullptr},
    {"has_changed", EKind::Int, 0, nullptr},
    {"from_game", EKind::Int, 0, nullptr},
    {"last_challenge_stars_achieved_rookie", EKind::Int, 4, nullptr},
    {"last_timeattack_stars_achieved_rookie", EKind::Int, 4, nullptr},
    {"last_endurance_stars_achieved_rookie", EKind::Int, 4, nullptr},
    {"last_challenge_stars_achieved_pro", EKind::Int, 4, nullptr},
    {"last_timeattack_stars_achieved_pro", EKind::Int, 4, nullptr},
    {"last_endurance_stars_achieved_pro", EKind::Int, 4, nullptr},
    {"last_challenge_stars_achieved_hardcore", EKind::Int, 4, nullptr},
    {"last_timeattack_stars_achieved_hardcore", EKind::Int, 4, nullptr},
    {"last_endurance_stars_achieved_hardcore", EKind::Int, 4, nullptr},
    {"metrics_enabled", EKind::Int, 1, nullptr},
    {"metrics_button_text", EKind::Text, 0, "METRICS ENABLED"},
    {"metrics_message", EKind::Text, 0, "Metrics will be uploaded when online"},
};

struct TFontSlot {
    const char* mTablet;
    const char* mPhone;
};

// The position is the slot number, so a row put in the middle would move the later slots to other
// faces. A row too many does not compile, but a row too few leaves null names at the end. Where
// the sets differ, the phone's face has about half the tablet's number: 32 and 16 in slot 0, 23
// and 12 in slot 6.
constexpr TFontSlot kFonts[kFontSlotCount] = {
    {"fonts/MyriadPro32.font", "fonts/MyriadPro16.font"}, {"fonts/MyriadPro46.font", "fonts/MyriadPro23.font"},
    {"fonts/MyriadPro28.font", "fonts/MyriadPro14.font"}, {"fonts/MyriadPro30.font", "fonts/MyriadPro15.font"},
    {"fonts/Natid38.font", "fonts/Natid38.font"},         {"fonts/Natid120.font", "fonts/Natid120.font"},
    {"fonts/MyriadPro23.font", "fonts/MyriadPro12.font"}, {"fonts/MyriadPro84.font", "fonts/MyriadPro84.font"},
    {"fonts/MyriadPro40.font", "fonts/MyriadPro20.font"}, {"fonts/Natid19.font", "fonts/Natid19.font"},
    {"fonts/Natid60.font", "fonts/Natid60.font"},         {"fonts/MyriadPro16.font", "fonts/MyriadPro16.font"},
    {"fonts/MyriadPro46.font", "fonts/MyriadPro46.font"},
};

} // namespace

const TDefaultSetting* DefaultSettings(std::size_t& count)
{
    // Taken from the table itself, so a new row is counted without a change here.
    count = sizeof kDefaults / sizeof kDefaults[0];
    return kDefaults;
}

void WriteDefaultSettings(qor::gui::CSettings& settings)
{
    for (const TDefaultSetting& d : kDefaults) {
        const HStrNS key(d.mKey);
        switch (d.mKind) {
        case EKind::Real: settings.SetTReal(key, d.mNumber); break;
        // The number travels as a float, which holds whole numbers exactly up to 16777216; the
        // cast drops a fraction, so 4.9 would be stored as 4.
        case EKind::Int: settings.SetInt(key, static_cast<int>(d.mNumber)); break;
        case EKind::Text: settings.SetString(key, d.mText); break;
        }
    }
}

void CountPlaySession(qor::gui::CSettings& settings)
{
    const HStrNS key("play_sessions");
    // Each call adds one, so it belongs once in a launch and after the saved data are read: a
    // saved count loaded later would replace the new one.
    settings.SetTReal(key, settings.GetTReal(key) + 1.0f);
}

const char* ConfigurationFor(unsigned displayWidth)
{
    // An exact match, not a threshold: 1024 gives the tablet's file, while 1023 and 2048 both give
    // the phone's.
    return displayWidth == kTabletDisplayWidth ? kTabletConfigFile : kPhoneConfigFile;
}

// The null check has to come first, as strcasecmp needs a real string. The whole string is
// compared, so a name with a folder in front does not match.
bool IsTabletConfiguration(const char* file) { return file && strcasecmp(file, kTabletConfigFile) == 0; }

const char* FontSlotFile(unsigned slot, bool tablet, float displayWidth)
{
    // Keeps the index inside the table: slot 12 is the last, and 13 gives null.
    if (slot >= kFontSlotCount) return nullptr;
    // Has to come before the table lookup, which knows nothing of the width. The test is strict: a
    // display 480 wide gets MyriadPro42, one 960 wide MyriadPro84. The tablet's slot 7 does not
    // depend on the width.
    if (!tablet && slot == 7) return displayWidth > 480.0f ? "fonts/MyriadPro84.font" : "fonts/MyriadPro42.font";
    return tablet ? kFonts[slot].mTablet : kFonts[slot].mPhone;
}

} // namespace qorhockey
