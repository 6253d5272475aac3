// Reading "game.states" documents into the game-state machine's table.
//
// The root is a dictionary read in its stored order:
//   .VirtualUIs <any>        handed whole to the GUI system (virtual-UI table)
//   .<state> { ... }         one state, named by the key:
//       .mode popup          the state's UI goes over the current screen
//                            (any other id, or any other value: a screen)
//       .ui @"file" | [ @"file" ... ]   its GUI layout files, in order
//       .Actions { .OK next .3 menu ... }  rows: an unsigned key N is the
//                            clock row for second N, an id key names the
//                            action, any other key gives a row that never
//                            matches; the value is the target's id
//       .Modules [ Game Hud ]  modules enabled while the state is current
//
// The document comes from outside: everything is read through the lock's
// bounded accessors, every count comes from the node the lock checked, and
// what does not fit the format is passed over.
#include <climits>

#include "gut/app/GameModuleManager.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/GameStatesGID.h"
#include "res/CResLock.h"

namespace qor {

using namespace qor::states;

namespace {

using HStrNS = CGameStates::HStrNS;

bool IsId(const res::CResLock& lock) { return lock.GetType() == res::eId; }

void ReadUIFile(const res::CResLock& node, dtl::svector<vyn::io::CFileId>& out)
{
    if (node.GetType() != res::eFileId) return;
    const vyn::io::CFileId file = node.AsFile(resFileId());
    if (!file.IsEmpty()) (void)out.push_back(file);
}

void ReadActions(const res::CResLock& actions, dtl::svector<CGameStates::TAction>& out)
{
    if (actions.GetType() != res::eDict) return;
    const std::uint32_t count = actions.GetCount();
    (void)out.reserve(out.size() + count); // a hint
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = actions.DictKey(i);
        CGameStates::TAction row;
        if (key.GetType() == res::eUnsigned) {
            row.mAction = gid_clock;
            // A second past what an int holds is never reached by the clock.
            const std::uint32_t second = key.AsUnsigned(0);
            row.mSecond = second > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(second);
        } else if (IsId(key)) {
            // An id "clock" gives a clock row for second 0.
            row.mAction = key.AsStrId(HStrNS());
        }
        row.mTarget = actions.DictVal(i).AsStrId(HStrNS());
        (void)out.push_back(row);
    }
}

} // namespace

void CGameStates::Load(const res::CResLock& root)
{
    if (root.GetType() != res::eDict) return;
    const std::uint32_t count = root.GetCount();
    // Loading has no result: entries without room are left out, as module
    // names are below. Reserves are hints.
    (void)mStates.reserve(mStates.size() + count);

    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = root.DictKey(i);
        if (!IsId(key)) continue;
        const HStrNS name = key.AsStrId(HStrNS());
        if (name.IsEmpty()) continue;
        const res::CResLock value = root.DictVal(i);
        if (name == gid_VirtualUIs) {
            // A refused table is logged by the GUI; the states still load.
            if (mGui) (void)mGui->ParseVirtualGUIs(value);
            continue;
        }

        // Everything is read into a local entry first: the table moves when
        // the state is added.
        TState read;
        const res::CResLock mode = value.DictFind(gid_mode);
        read.mPopup = IsId(mode) && mode.AsStrId(HStrNS()) == gid_popup;

        const res::CResLock ui = value.DictFind(gid_ui);
        if (ui.GetType() == res::eArray) {
            const std::uint32_t files = ui.GetCount();
            (void)read.mUI.reserve(files);
            for (std::uint32_t f = 0; f < files; ++f) ReadUIFile(ui.ArrayVal(f), read.mUI);
        } else {
            ReadUIFile(ui, read.mUI);
        }

        ReadActions(value.DictFind(gid_Actions), read.mActions);

        const res::CResLock modules = value.DictFind(gid_Modules);
        if (modules.GetType() == res::eArray) {
            const std::uint32_t names = modules.GetCount();
            for (std::uint32_t m = 0; m < names; ++m) {
                const res::CResLock element = modules.ArrayVal(m);
                if (!IsId(element)) continue;
                const HStrNS moduleName = element.AsStrId(HStrNS());
                int position = FindModule(moduleName);
                if (position < 0) {
                    // Only modules the game has added get a position: the game
                    // adds its modules before it loads its states.
                    if (!mModules || mModules->GetGameModuleIDFromName(moduleName) == CGameModuleManager::kInvalidId)
                        continue;
                    if (!mModuleNames.push_back(moduleName)) continue;
                    position = static_cast<int>(mModuleNames.size() - 1);
                }
                read.mModuleMask |= ModuleBit(static_cast<std::uint32_t>(position));
            }
        }

        TState& state = AddState(name);
        state.mPopup = read.mPopup;
        state.mUI = read.mUI;
        state.mActions = read.mActions;
        for (TAction& row : state.mActions) row.mMachine = this;
        state.mModuleMask = read.mModuleMask;
    }
}

} // namespace qor
