#pragma once
// The play modules of the game: the customiser "Customizer" (the team
// database), the game module "Game" and the loading module "GameLoader"
// that fills it, all added to the module manager at start-up, with the
// player made once.
namespace qor {
class CGameApp;
class CPlayContext;
} // namespace qor

namespace qorhockey {

struct TOptions;

// The game module is handed a context of play made here: the application's
// services, the engine and one generator seeded from options.mSeed (the
// default seed when none is given), with the wave options.mWave names.
// Returns that context (owned by the module) for the start-up to complete
// with services made later; null, with a line in the log, when a module
// could not be made.
[[nodiscard]] qor::CPlayContext* AddGameModules(qor::CGameApp& app, const TOptions& options);

} // namespace qorhockey
