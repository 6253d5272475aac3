#pragma once
// The play modules of the game: the customiser "Customizer" (the team
// database), the game module "Game" and the loading module "GameLoader"
// that fills it, all added to the module manager at start-up, with the
// player made once.
namespace qor {
class CGameApp;
}

namespace qorhockey {

// False, with a line in the log, when a module could not be made.
[[nodiscard]] bool AddGameModules(qor::CGameApp& app);

} // namespace qorhockey
