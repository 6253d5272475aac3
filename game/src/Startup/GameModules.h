#pragma once
// The game's module table, added to the module manager in this order after
// the graphics debug module the application adds itself (id 0), so a
// module's id is its row:
//    1 "Game"                    8 "TitleMenu"         15 "OnlineMenu"
//    2 "GameLoader"              9 "ChallengeSkates"   16 "ChallengePopUp"
//    3 "ChallengeMenu"          10 "HelpMenu"          17 "DummyModule"
//    4 "AchievementsMenu"       11 "ContinueGameModes" 18 "PopUpModule"
//    5 "GameModesMenu"          12 "WaveStats"         19 "SettingsMenu"
//    6 "MainMenu"               13 "CStuffToBeSentManager" (the outbox,
//    7 "GamePreviewMenu"            its provider registered first)
//                                                      20 "FacebookModule"
// then, later in the start-up, the customiser "Customizer" (21) and the
// community controller (22). Every module is added disabled; the game
// states enable them by name.
namespace qor {
class CGameApp;
class CBrevinarGame;
class CPlayContext;
class CStuffToBeSentManager;
class CZFAchievements;
class CZFCustomizer;
class CZFGameLoader;
class CZFGameModes;
} // namespace qor

namespace qorhockey {

struct TOptions;

// What the table's modules are made with, made before it and not yet
// registered (the start-up registers each service in its own place), and
// what the table makes for later steps. None is owned here.
struct TGameParts {
    qor::CZFGameModes* mModes = nullptr;
    qor::CStuffToBeSentManager* mOutbox = nullptr;
    qor::CZFAchievements* mKeeper = nullptr;
    // Made with the table (the game and its loader use it); added as module
    // 21 by AddCustomizer.
    qor::CZFCustomizer* mCustomizer = nullptr;
    qor::CBrevinarGame* mGame = nullptr;
    qor::CZFGameLoader* mLoader = nullptr;
    // The game module's context of play: the engine, one generator seeded
    // from options.mSeed (the default seed without one), the wave
    // options.mWave names; completed by CompletePlay.
    qor::CPlayContext* mPlay = nullptr;
};

// Adds the twenty modules of the table in its order, the screens over the
// host of the last MakeMenuHost (MenuScreens.h), each made over what
// `parts` holds (a module that could not be made is logged and left out,
// and those after it take lower ids). Fills mCustomizer, mGame, mLoader and
// mPlay; mOutbox is owned by the manager once added. Nothing without a
// module manager.
void AddGameModuleTable(qor::CGameApp& app, const TOptions& options, TGameParts& parts);

// Hands play and the loader the services registered after the table: the
// settings, the sound, the state-machine service, the text provider.
void CompletePlay(qor::CGameApp& app, TGameParts& parts);

// Adds the customiser made with the table (module 21).
void AddCustomizer(qor::CGameApp& app, TGameParts& parts);

// Adds the slow camera move behind the title and the menus, one of the
// game's own modules after the table's; nothing without an engine.
void AddTitleCamera(qor::CGameApp& app);

} // namespace qorhockey
