#pragma once
// Turns the type name a control carries in a GUI layout into a new control:
// a table of creator functions by name. Names are case-insensitive (hashed
// names of the NS kind); the table is sorted by the names' interned items
// and searched by binary search. The application owns one factory, fills it
// with the stock widget types (gui/widgets/StockWidgets.h) and then the
// game's own widget types, before any UI loads.
// The base control's creation step (CControl::Create) asks the factory for
// every control it reads from a layout.
//
// Main thread only.
#include "dtl/map.h"
#include "dtl/vector.h"
#include "gui/base/ControlDefaults.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CControl;

class CControlFactory {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    // Takes no arguments and returns a new control of a CControl subclass,
    // constructed but not initialised (CControl::Create initialises it), or
    // null for "no control". The object belongs to the caller, who destroys
    // it through its virtual destructor; the factory keeps nothing of it.
    using TCreator = CControl* (*)();
    // A creator that is handed, on every call, the pointer it was
    // registered with: widgets that need the game's services get them when
    // they are made, without a global. The pointer is not owned and must
    // outlive the factory's use.
    using TBoundCreator = CControl* (*)(void* user);

    CControlFactory() = default;
    CControlFactory(const CControlFactory&) = delete;
    CControlFactory& operator=(const CControlFactory&) = delete;

    // Adds the creator under `type`. A name already registered keeps the
    // creator registered first and the call changes nothing; so does a null
    // creator, or a table that could not grow (false only in the last case:
    // the name could not be added).
    [[nodiscard]] bool RegisterControl(HStrNS type, TCreator creator);
    // The same for a creator bound to `user`.
    [[nodiscard]] bool RegisterControl(HStrNS type, TBoundCreator creator, void* user);
    // The creator's new control for `type`; null when the name is not
    // registered (nothing is reported) or the creator answered null.
    [[nodiscard]] CControl* CreateControl(HStrNS type) const;

    bool IsRegistered(const HStrNS& type) const;
    // The registered type names, in the table's order; false when the list
    // could not grow.
    [[nodiscard]] bool GetTypes(dtl::vector<HStrNS>& out) const;
    // The default properties of the control classes this factory made,
    // copied into each later control of a class instead of registered again.
    CControlDefaults& GetDefaults() { return mDefaults; }
    unsigned GetCount() const { return mCreators.size(); }

private:
    struct TEntry {
        TCreator mCreator = nullptr;
        TBoundCreator mBound = nullptr;
        void* mUser = nullptr;
    };
    [[nodiscard]] bool Add(HStrNS type, const TEntry& entry);
    dtl::map<HStrNS, TEntry> mCreators;
    CControlDefaults mDefaults;
};

} // namespace qor::gui
