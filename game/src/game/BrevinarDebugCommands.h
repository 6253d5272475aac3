#pragma once
// The game's own commands of the debug console: the top view and the
// running camera, six debug drawings of the game module switched on or off,
// all of them at once, and their help. Registered with the console from
// construction to destruction.
#include "vyn/app/AppService.h"
#include "vyn/dbg/CommandService.h"

namespace qor {

class CBrevinarGame;
class CGameModuleManager;

class CBrevinarDebugCommands final : public CAppService<CBrevinarDebugCommands>, public vyn::dbg::IDbgCommand {
public:
    // `modules`: where the game module "Game" is looked up at every command
    // (null: the commands change nothing). Not owned.
    explicit CBrevinarDebugCommands(CGameModuleManager* modules);
    ~CBrevinarDebugCommands() override;
    CBrevinarDebugCommands(const CBrevinarDebugCommands&) = delete;
    CBrevinarDebugCommands& operator=(const CBrevinarDebugCommands&) = delete;

    HStrNS GetName() const override { return HStrNS("CVrelDebugCommands"); }

    // A drawing command takes its list's first element (or the node itself):
    // the integer 1 switches on, anything else (none included) off. A name
    // of none of the ten does nothing.
    void CommandExecute(const HStrNS& command, const res::CResLock& arguments, vyn::CTextWriter* out) override;
    void CommandHelp(const HStrNS& command, vyn::CTextWriter* out) override;

    // The command names in registration order.
    static constexpr const char* kCommands[] = {
        "help_game",  "SetTopViewCamera",          "SetRunningCamera",        "RenderAwareness",   "RenderInterception",
        "RenderAxis", "ShowDefenderMoveIntention", "ShowPlayerMoveIntention", "ShowDefendersPath", "ShowAllDebug",
    };

private:
    // The module named "Game" when it is the game module; null otherwise.
    [[nodiscard]] CBrevinarGame* Game() const;
    CGameModuleManager* mModules;
};

} // namespace qor
