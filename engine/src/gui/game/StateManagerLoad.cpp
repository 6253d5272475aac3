// Reading UI state descriptions into the state machine's table.
//
// A description comes from a file: it is checked whole first (Validate),
// through the lock's bounded accessors only, and only then added, so a
// refused description leaves the table as it was.
#include <climits>

#include "gui/game/StateManager.h"
#include "gui/game/StateManagerImpl.h"
#include "gui/guiGID.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "sal/DebugLog.h"
#include "sal/libc/stringOps.h"

namespace qor::gui {

namespace {

using HStrNS = CStateManager::HStrNS;

// The match is on the exact type: a string node with the same letters is not a name here, so a
// description that quotes a target or module name is refused.
bool IsId(const res::CResLock& node) { return node.GetType() == res::eId; }

// The reason a state's dictionary is refused, or null.
const char* CheckState(const res::CResLock& state)
{
    // Each reason is a string literal, so callers may keep and print the pointer without owning
    // it.
    if (state.GetType() != res::eDict) return "a state is not a dictionary";
    // Only the items of a list are checked. A "ui" of another type, or none, is let through, and
    // ReadState then gives the state no files unless it is a single file.
    const res::CResLock ui = state.DictFind(gid_ui);
    if (ui.GetType() == res::eArray) {
        for (std::uint32_t i = 0; i < ui.GetCount(); ++i)
            if (ui.ArrayVal(i).GetType() != res::eFileId) return "a \"ui\" list holds something other than files";
    }
    const res::CResLock actions = state.DictFind(gid_Actions);
    if (!actions.IsEmpty()) {
        if (actions.GetType() != res::eDict) return "\"Actions\" is not a dictionary";
        // Row targets are checked but row keys are not: ReadState leaves mAction at its default
        // for a key that is neither a number nor a name.
        for (std::uint32_t i = 0; i < actions.GetCount(); ++i)
            if (!IsId(actions.DictVal(i))) return "an action row's target is not a name";
    }
    const res::CResLock modules = state.DictFind(gid_Modules);
    if (!modules.IsEmpty()) {
        if (modules.GetType() != res::eArray) return "\"Modules\" is not a list";
        for (std::uint32_t i = 0; i < modules.GetCount(); ++i)
            if (!IsId(modules.ArrayVal(i))) return "a module name is not a name";
    }
    return nullptr;
}

// The reason the description is refused, or null.
const char* Validate(const res::CResLock& root, HStrNS& where)
{
    if (root.GetType() != res::eDict) return "its root is not a dictionary";
    for (std::uint32_t i = 0; i < root.GetCount(); ++i) {
        const res::CResLock key = root.DictKey(i);
        if (!IsId(key)) return "a state's key is not a name";
        where = key.AsStrId(HStrNS());
        // `where` is set before the checks on the state, so a refusal names the state at fault.
        // For an empty name LogRefused leaves the state out of its line.
        if (where.IsEmpty()) return "a state has an empty name";
        // This key shares the root with the states but is not one, so CheckState's rules do not
        // apply; Impl::Load hands its value to the GUI system.
        if (where == gid_VirtualUIs) continue;
        if (const char* reason = CheckState(root.DictVal(i))) return reason;
    }
    where = HStrNS();
    return nullptr;
}

// Expects a value that passed CheckState and a freshly made `state`: files and actions are
// appended and module bits are OR-ed in, so old contents would mix with the new.
void ReadState(const res::CResLock& value, const CStateManager::Impl& d, CStateManager::TState& state)
{
    const res::CResLock mode = value.DictFind(gid_mode);
    // Only the id "popup" sets the flag; a missing mode, a string or another id leaves the state
    // an ordinary one.
    state.mPopup = IsId(mode) && mode.AsStrId(HStrNS()) == gid_popup;

    const res::CResLock ui = value.DictFind(gid_ui);
    if (ui.GetType() == res::eFileId) {
        (void)state.mUIFiles.push_back(ui.AsFile(resFileId()));
    } else if (ui.GetType() == res::eArray) {
        (void)state.mUIFiles.reserve(ui.GetCount());
        for (std::uint32_t i = 0; i < ui.GetCount(); ++i)
            (void)state.mUIFiles.push_back(ui.ArrayVal(i).AsFile(resFileId()));
    }

    const res::CResLock actions = value.DictFind(gid_Actions);
    (void)state.mActions.reserve(actions.GetCount());
    for (std::uint32_t i = 0; i < actions.GetCount(); ++i) {
        const res::CResLock key = actions.DictKey(i);
        CStateManager::TAction row;
        // A number as key means a time: the row 5 -> "Next" becomes action "clock" with mSeconds 5
        // and target "Next".
        if (key.GetType() == res::eUnsigned) {
            row.mAction = gid_clock;
            row.mSeconds = key.AsUnsigned(0);
        } else if (IsId(key)) {
            // An id "clock" gives a clock row of second 0.
            row.mAction = key.AsStrId(HStrNS());
        }
        row.mTarget = actions.DictVal(i).AsStrId(HStrNS());
        (void)state.mActions.push_back(row);
    }

    const res::CResLock modules = value.DictFind(gid_Modules);
    // Names become bit positions here, once, so modules must be registered before the description
    // is read. Position 3 adds the bit 8; a position outside the mask's range adds nothing.
    for (std::uint32_t i = 0; i < modules.GetCount(); ++i)
        state.mModuleMask |= CStateManager::Impl::ModuleBit(d.FindModule(modules.ArrayVal(i).AsStrId(HStrNS())));
}

void LogRefused(const char* source, const char* reason, const HStrNS& where)
{
    char line[1200];
    if (where.IsEmpty())
        sal::SPrintf(line, sizeof line, "UI states %s: refused: %s", source, reason);
    else
        sal::SPrintf(line, sizeof line, "UI states %s: refused: %s (state '%s')", source, reason, where.c_str());
    // The text goes through "%s" because file and state names may hold percent signs, which must
    // not be read as a format.
    QOR_LOG(eLibGui, eLogError, "%s", line);
}

} // namespace

bool CStateManager::Impl::Load(const res::CResLock& root, const char* source)
{
    if (!source) source = "(unnamed)";
    HStrNS where;
    // Emptiness is tested first, so a failed load gets its own message instead of a complaint
    // about the root's type.
    if (const char* reason = root.IsEmpty() ? "it could not be loaded" : Validate(root, where)) {
        LogRefused(source, reason, where);
        return false;
    }

    const std::uint32_t count = root.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const HStrNS name = root.DictKey(i).AsStrId(HStrNS());
        const res::CResLock value = root.DictVal(i);
        if (name == gid_VirtualUIs) {
            // A refused table is logged by the GUI system; without one the
            // table is not read, which is no fault of the description.
            if (mGuiSystem) (void)mGuiSystem->ParseVirtualGUIs(value);
            continue;
        }
        // Read into a local entry first: the table moves when it grows.
        TState read;
        read.mName = name;
        ReadState(value, *this, read);
        TState& entry = AddState(name);
        if (entry.mName != name) return false; // no memory; noticed by AddState
        // Copying field by field leaves whatever else AddState set up in the entry untouched.
        entry.mPopup = read.mPopup;
        entry.mUIFiles = read.mUIFiles;
        entry.mActions = read.mActions;
        entry.mModuleMask = read.mModuleMask;
    }
    return true;
}

bool CStateManager::Load(const res::CResLock& root, const char* source) { return mImpl && mImpl->Load(root, source); }

bool CStateManager::Load(const vyn::io::CFileId& file)
{
    if (!mImpl) return false;
    const char* source = file.GetFullNameNoCopy();
    if (!mImpl->mResManager) {
        LogRefused(source, "no resource manager to load it", HStrNS());
        return false;
    }
    resFileId id;
    id.SetFileId(file);
    // `loader` is declared before `root`, so the lock is destroyed before the loader that fetched
    // the resource.
    res::CResIdQDF<res::CBinRes> loader(mImpl->mResManager, id);
    const res::CResLock root(static_cast<const res::CRes*>(loader.Load()));
    return mImpl->Load(root, source);
}

} // namespace qor::gui
