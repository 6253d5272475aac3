#pragma once
// What the start-up puts in place before the saved game data are read: the
// fifty default settings every screen and module reads by key, the thirteen
// font slots the layouts name by number, and the five language tables.
#include <cstddef>

namespace qor::gui {
class CSettings;
} // namespace qor::gui

namespace qorhockey {

struct TDefaultSetting {
    enum class EKind { Real, Int, Text };
    const char* mKey;
    EKind mKind;
    float mNumber;     // Real and Int
    const char* mText; // Text
};

// The fifty defaults in the order they are written.
[[nodiscard]] const TDefaultSetting* DefaultSettings(std::size_t& count);

// Writes every default into `settings` (a first start's values; a saved
// file read afterwards replaces those it holds).
void WriteDefaultSettings(qor::gui::CSettings& settings);

// "play_sessions", which has no default: one more launch, stored as a real.
void CountPlaySession(qor::gui::CSettings& settings);

// The application configuration for a display `displayWidth` pixels wide:
// the tablet's (kTabletConfigFile) for a display 1024 pixels wide, the
// phone's (appconfig_20.cfg) for any other. IsTabletConfiguration tells the
// tablet's name (without regard to letter case), which also chooses the
// tablet font set.
inline constexpr const char* kPhoneConfigFile = "appconfig_20.cfg";
inline constexpr const char* kTabletConfigFile = "appconfig_ipad.cfg";
inline constexpr unsigned kTabletDisplayWidth = 1024;
[[nodiscard]] const char* ConfigurationFor(unsigned displayWidth);
[[nodiscard]] bool IsTabletConfiguration(const char* file);

// The font file of GUI font slot `slot` (0 to 12) for the tablet set or the
// phone set; on the phone, slot 7 depends on the display's width in pixels
// (wider than 480: the large face). Null past the last slot.
inline constexpr unsigned kFontSlotCount = 13;
[[nodiscard]] const char* FontSlotFile(unsigned slot, bool tablet, float displayWidth);

} // namespace qorhockey
