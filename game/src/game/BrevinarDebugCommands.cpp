/*
 * Carries out the console commands that switch the game between two cameras and turn its debug
 * drawings on or off. Construction registers the command names with the console and destruction
 * removes them. A command first looks up the game module, then is matched by name against the
 * fixed commands and a table of drawings; help text comes from the same table. When the game
 * module is not found, commands change nothing but help is still written.
 */
#include "game/BrevinarDebugCommands.h"

#include "game/BrevinarCamera.h"
#include "game/BrevinarGame.h"
#include "gut/app/GameModuleManager.h"
#include "res/CResLock.h"
#include "vyn/writer/CTextWriter.h"

namespace qor {

namespace {

using EDraw = CBrevinarGame::EDebugDraw;

struct TDrawCommand {
    const char* mName;
    EDraw mDraw;
    const char* mHelp;
};

// This table serves the single commands, ShowAllDebug and the help. A new row also needs its name
// in kCommands, or the console is not told of it.
constexpr TDrawCommand kDraws[] = {
    {"RenderAwareness", EDraw::Awareness,
     "RenderAwareness bool:     Sets if render awareness area. Parameter must be 0 or 1"},
    {"RenderInterception", EDraw::Interception,
     "RenderInterception bool:     Sets if render interception area. Parameter must be 0 or 1"},
    {"RenderAxis", EDraw::Axis,
     "RenderAxis bool:     Sets if render the axes of the entities. Parameter must be 0 or 1"},
    {"ShowDefenderMoveIntention", EDraw::DefenderIntention,
     "ShowDefenderMoveIntention bool:     Sets it show the move intention of the defender. Parameter must be 0 or 1"},
    {"ShowPlayerMoveIntention", EDraw::PlayerIntention,
     "ShowPlayerMoveIntention bool:     Sets it show the move intention of the player. Parameter must be 0 or 1"},
    {"ShowDefendersPath", EDraw::DefendersPath,
     "ShowDefendersPath bool:     Sets it show the path followrd by the defenders. Parameter must be 0 or 1"},
};

constexpr const char* kTopViewHelp = "SetTopViewCamera:     Sets the top view camera";
constexpr const char* kRunningHelp = "SetRunningCamera:     Sets the normal running camera";

bool Is(const vyn::HashString<vyn::CHStrMgrNS>& command, const char* name)
{
    return command == vyn::HashString<vyn::CHStrMgrNS>(name);
}

// On only for the integer 1, as the argument or its list's first element.
bool SwitchOf(const res::CResLock& arguments)
{
    const res::CResLock value = arguments.GetType() == res::eArray ? arguments.ArrayVal(0) : arguments;
    // Text documents write a whole number as unsigned, binary ones as either.
    const bool whole = value.GetType() == res::eInt || value.GetType() == res::eUnsigned;
    // The type is tested before the value, so a node of another type leaves the drawing off
    // whatever it holds, and so does an integer such as 2.
    return whole && value.AsInt(0) == 1;
}

// The new camera takes over the current one's target. With no game or no current camera there is
// no target to hand on, and nothing is switched.
void SwitchCamera(CBrevinarGame* game, const char* camera, bool force)
{
    if (!game) return;
    CBrevinarCameraManager& cameras = game->GetCameraManager();
    const CBrevinarCamera* current = cameras.GetCurrentCamera();
    if (!current) return;
    (void)cameras.SetCurrentCamera(CBrevinarCameraManager::HStrNS(camera), current->Target, nullptr, force);
}

} // namespace

CBrevinarDebugCommands::CBrevinarDebugCommands(CGameModuleManager* modules) : mModules(modules)
{
    for (const char* name : kCommands) (void)vynDebugCommand_Add(HStrNS(name), this);
}

CBrevinarDebugCommands::~CBrevinarDebugCommands() { (void)vynDebugCommand_Remove(this); }

CBrevinarGame* CBrevinarDebugCommands::Game() const
{
    const int id = mModules ? mModules->GetGameModuleIDFromName(HStrNS("Game")) : CGameModuleManager::kInvalidId;
    IGameModule* module = id == CGameModuleManager::kInvalidId ? nullptr : mModules->GetGameModule(id);
    // A module is found by name alone, so its type is compared before the cast; a different module
    // called "Game" gives null.
    return module && module->GetType() == CBrevinarGame::GetClassType() ? static_cast<CBrevinarGame*>(module) : nullptr;
}

void CBrevinarDebugCommands::CommandExecute(const HStrNS& command, const res::CResLock& arguments,
                                            vyn::CTextWriter* out)
{
    CBrevinarGame* game = Game();
    // Answered before anything needs the game, so the help works while no game module is loaded.
    if (Is(command, "help_game")) {
        CommandHelp(command, out);
        return;
    }
    if (Is(command, "SetTopViewCamera")) {
        SwitchCamera(game, "TopViewCamera", false);
        return;
    }
    if (Is(command, "SetRunningCamera")) {
        SwitchCamera(game, "RunningCamera", true);
        return;
    }
    for (const TDrawCommand& d : kDraws)
        if (Is(command, d.mName)) {
            if (game) game->SetDebugDraw(d.mDraw, SwitchOf(arguments));
            return;
        }
    // Switches to the top view and turns the whole table on. The argument is not read, so 0 does
    // not turn the drawings off; their own commands do that.
    if (Is(command, "ShowAllDebug")) {
        SwitchCamera(game, "TopViewCamera", false);
        if (game)
            for (const TDrawCommand& d : kDraws) game->SetDebugDraw(d.mDraw, true);
    }
}

void CBrevinarDebugCommands::CommandHelp(const HStrNS& command, vyn::CTextWriter* out)
{
    if (!out) return;
    out->WriteTitle("> %s Help", command.c_str());
    if (Is(command, "help_game")) {
        out->WriteNormal("%s", kTopViewHelp);
        out->WriteNormal("%s", kRunningHelp);
        return;
    }
    // A name that matches none of these, ShowAllDebug among them, gets the title line alone.
    if (Is(command, "SetTopViewCamera")) out->WriteNormal("%s", kTopViewHelp);
    if (Is(command, "SetRunningCamera")) out->WriteNormal("%s", kRunningHelp);
    for (const TDrawCommand& d : kDraws)
        if (Is(command, d.mName)) out->WriteNormal("%s", d.mHelp);
}

} // namespace qor
