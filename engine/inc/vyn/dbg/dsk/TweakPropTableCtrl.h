#pragma once
// The tweak panel: an editing row for every property of a table whose value
// type it knows (int, unsigned int, float, double, numbers in a range,
// bool, enumerations, flag masks, three-float vectors, quaternions and
// position-plus-rotation records), laid out by the table's sequence tags
// into collapsible groups and separator lines. Other properties get no row.
//
// The rows change the values in the table's storage and mark the changed
// entry modified. At every update the panel hands the table to its owner's
// delegate (which carries the modified values over to what the table
// describes), clears every modified flag, points the rows at their values
// again (the owner may have grown the table and moved its storage; a row
// whose entry no longer holds its type shows "invalid") and refreshes the
// value texts. Controls come from vyn::mem::New; main thread only.
#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "vyn/dbg/dsk/Layout.h"
#include "vyn/dbg/dsk/TextCtrl.h"
#include "vyn/dbg/dsk/TweakVarCtrl.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropType.h"

namespace qor {
class CPropTable;
} // namespace qor

namespace qor::vyn {

// The type switch over property values: the visitor's call for the first of
// Ts that the definition's type is (direct or pointer variant) applied to
// the value seen as that type; `otherwise` when none is.
template <class R, class... Ts> struct property_visitor {
    template <class V> static R DoVisit(V visitor, void* value, const CPropDef& def, R otherwise)
    {
        const CPropType* type = def.GetType();
        R result = otherwise;
        (void)((IsPropTypeOf<Ts>(type) ? (result = visitor(*static_cast<Ts*>(value)), true) : false) || ...);
        return result;
    }
};

} // namespace qor::vyn

namespace qor::vyn::dbg::dsk {

// A group of rows under a header button: rolled up at first (black name on
// white), unrolled (white on black) shows the body indented by 20. The
// body's controls belong to the group.
class CTweakVarGroupCtrl : public CVerticalLayoutCtrl {
public:
    explicit CTweakVarGroupCtrl(const char* name);
    ~CTweakVarGroupCtrl() override;

    void ToggleRoll(void*);

    bool IsRolled() const { return mRolled; }
    CButtonCtrl& GetHeader() { return mHeader; }
    CVerticalLayoutCtrl& GetBody() { return mBody; }

private:
    bool mRolled = true;
    CButtonCtrl mHeader;
    CVerticalLayoutCtrl mBody;
};

class CTweakPropTableCtrl : public CVerticalLayoutCtrl {
public:
    using TUpdate = ::qor::dtl::delegate<bool(::qor::CPropTable&)>;

    // Builds every row at once; a null table gives an empty panel whose
    // delegate is never called. With ownsTable the panel destroys the table
    // (made with vyn::mem::New) when it is destroyed. The building leaves
    // no entry marked modified.
    CTweakPropTableCtrl(::qor::CPropTable* table, const TUpdate& update, bool ownsTable);
    ~CTweakPropTableCtrl() override;

    // The owner's delegate (when bound), the modified flags cleared, the
    // rows pointed at their values again, then the rows' update and the
    // layout; true.
    bool Update(double dt) override;

    // The rows' change delegate: marks entry `index` modified (an index
    // past the table's entries is ignored).
    void NotifySubVarChange(unsigned int index);
    // Into the innermost open group's body, or the panel.
    void AddVar(ICtrl* ctrl);
    void AddSeparator(const char* text);
    void BeginVarGroup(const char* name);
    // Closes the innermost open group; nothing without one.
    void EndVarGroup(const char* name);

    ::qor::CPropTable* GetPropTable() const { return mTable; }

    // How a row finds its value in an entry: the value type's builder and
    // the value's address within the entry's value.
    struct TBinding {
        CTweakVar* mVar;
        unsigned int mIndex;
        const CPropTypeBuilderBase* mBuilder;
        void* (*mAddress)(void* entryValue);
    };
    // A row made from the table: its change delegate set, placed, and
    // pointed at its value again at every update.
    void AddRow(ICtrl* ctrl, CTweakVar* var, const TBinding& binding);

private:
    void Rebind();

    ::qor::CPropTable* mTable;
    bool mOwnsTable;
    TUpdate mUpdate;
    ::qor::dtl::svector<CTweakVarGroupCtrl*> mOpenGroups;
    ::qor::dtl::svector<TBinding> mRows;
};

} // namespace qor::vyn::dbg::dsk
