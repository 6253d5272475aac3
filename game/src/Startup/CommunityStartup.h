#pragma once
// The game's community parts: the community outbox, made before the saved
// game data are read (its pending reports are in them), and the community
// controller, made once the game-state machine stands; the controller makes
// the community module when it is entered.
namespace qor {
class CGameApp;
class CGameStates;
class CStuffToBeSentManager;
class ICommunityUsers;
class IMenuLeaderboards;
} // namespace qor

namespace qorhockey {

// Makes the outbox (not added: AddOutbox adds it in its place), with the
// configuration's community switch and its view of the game; the game
// modes and the settings are handed to it by the start-up. Null, with a
// line in the log, when it could not be made.
[[nodiscard]] qor::CStuffToBeSentManager* MakeOutbox(qor::CGameApp& app);
// Registers `outbox` as the game-data provider "StuffToBeSentManager", then
// adds it as the game module "CStuffToBeSentManager", disabled until
// "StartSendPendingStuffModule". False, logged, when it could not be added;
// false for null.
bool AddOutbox(qor::CGameApp& app, qor::CStuffToBeSentManager* outbox);
// The outbox added by AddOutbox; null when there is none.
[[nodiscard]] qor::CStuffToBeSentManager* FindOutbox(const qor::CGameApp& app);
// Makes the controller (enabled at once, the game-data provider
// "Community"), hands the outbox, the achievement keeper and the set-up
// screen the communities and sets the GUI's press hook to the control
// metrics, which queue the presses' usage metrics in the outbox. False,
// with a line in the log, when the controller could not be made.
bool AddCommunity(qor::CGameApp& app, qor::CGameStates& states);
// The analytics wrapper, a game module enabled at once, which the outbox
// hands the usage metrics (it sends nothing while the configuration names
// no endpoint); then the outbox's answer listener in the game states (the
// game's triggers drive the outbox).
void AddAnalytics(qor::CGameApp& app);
// What the screens read of the communities and of the outbox's held
// leaderboards; each looks the controller or the outbox up when asked, so
// screens made before them read them too. Valid until the next call for
// another application.
[[nodiscard]] qor::ICommunityUsers* ScreenCommunities(qor::CGameApp& app);
[[nodiscard]] qor::IMenuLeaderboards* ScreenLeaderboards(qor::CGameApp& app);

} // namespace qorhockey
