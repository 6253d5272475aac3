#pragma once
// The game's start-up: what the platform shell calls to make the one
// application (IApplication::Create, IApplication::GetParams, in
// GameStartup.cpp): the application made on the graphics device and started,
// then the game composed on it; and the exit handler the application runs
// from End.
namespace qor {
class CGameApp;
} // namespace qor

namespace qorhockey {

struct TOptions;

// The configuration file the game starts with.
constexpr const char* kConfigFile = "appconfig_20.cfg";
// The table of the game's screens, and the screen the game starts in.
constexpr const char* kStatesFile = "game.states";
constexpr const char* kFirstState = "start";
// The widgets' pictures: the GUI finds a picture "ui/<sprite>" in the atlas
// "ui" that this document (and its namesake texture) describes.
constexpr const char* kWidgetsAtlasName = "ui";
constexpr const char* kWidgetsAtlasFile = "ui/widgets.atlas";
// The game-data file in the save folder, the version written into it, and
// the id of the settings provider.
constexpr const char* kGameDataFile = "settings.dat";
constexpr float kGameDataVersion = 10000.0f;
constexpr const char* kSettingsProvider = "Option";
// The setting that turns the debug tools on, as --debug-tools does.
constexpr const char* kDebugToolsSetting = "debug_tools";
// A number of 1 or more turns remote debugging on, as --remote-debug does.
constexpr const char* kRemoteDebugSetting = "remote_debug";
// The language tables, by language number: English, Spanish, German,
// Italian, French.
constexpr const char* kLanguageTables[] = {"langenglish.lang", "langspanish.lang", "langgerman.lang",
                                           "langitalian.lang", "langfrench.lang"};
// The size the game's UI files are laid out for (the configuration's
// reference resolution), and the configuration its UI files hold for
// screens wider than that shape.
constexpr unsigned kUIDesignWidth = 960;
constexpr unsigned kUIDesignHeight = 640;
constexpr const char* kWideConfiguration = "wide";
// True when the application read its configuration and mounted the package
// that the configuration names; otherwise false with one message.
[[nodiscard]] bool GameDataIsThere(const qor::CGameApp& app);

// Composes the game on a started application: the exit handler, the
// services, the saved game data, the font, the UI configuration, the screens
// and the first scene; play is handed a context seeded from `options`, and
// plays the wave they name. With options.mScene the name of a scene
// (IsSceneName), the rink and that scene instead of the screens and the
// scenery. False, having added nothing, when the game's data is not there
// (GameDataIsThere), or when options.mWave names no wave file of it (then
// StartOptionError says so).
[[nodiscard]] bool AddGame(qor::CGameApp& app, const TOptions& options);

// The folder of the game's data that holds its wave files.
constexpr const char* kWaveFolder = "waves/";
// True when the game's data (its package, or the plain data folder) holds
// the wave file `name` in kWaveFolder.
[[nodiscard]] bool WaveIsInData(qor::CGameApp& app, const char* name);
// The names of the files in kWaveFolder of the game's data, sorted and
// separated by ", ", into `out` (always terminated; a list too long for it
// ends in "..."); empty when there are none.
void ListDataWaves(qor::CGameApp& app, char* out, unsigned size);
// Why the last AddGame refused its options once the data was there (a
// --wave naming no wave of the data), or the empty text. The program leaves
// with 2 on it, as for any other bad option.
const char* StartOptionError();

// The UI configuration for a screen of that size: kWideConfiguration when
// it is wider than the design shape (3:2) by more than a rounding, else null
// (each UI file's first configuration). Null for an empty size.
const char* UIConfigurationFor(float width, float height);

} // namespace qorhockey
