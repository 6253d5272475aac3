#pragma once
// What the game does when its application ends, in this order: the game
// data are saved to "settings.dat" while everything still runs; the
// textures all score patches share are released; then the analytics
// wrapper, the community outbox (its queued items, held results and stored
// players, already in the save) and the control metrics end; then the
// contacts library and after it the social library shut down.
namespace qor {
class CGameApp;
} // namespace qor

namespace qorhockey {

class IGameExit {
public:
    virtual ~IGameExit() = default;
    virtual void SaveGameData() = 0;
    virtual void UnloadPatchTextures() = 0;
    virtual void EndAnalytics() = 0;
    virtual void EndOutbox() = 0;
    virtual void EndControlMetrics() = 0;
    virtual void ShutdownContacts() = 0;
    virtual void ShutdownSocial() = 0;
};

// Runs the steps of `exit` in the order above.
void RunGameExit(IGameExit& exit);

// The application's exit callback: RunGameExit over `app`'s game data,
// modules and libraries. Nothing for null.
void OnExitCallback(qor::CGameApp* app);

} // namespace qorhockey
