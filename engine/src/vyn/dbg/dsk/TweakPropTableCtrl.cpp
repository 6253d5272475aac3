/*
 * Builds a panel of editable rows from a property table and keeps the rows attached to it while it
 * changes. The constructor offers each entry's value to three visitors in turn; the one that knows
 * the type creates a row over the value's address, or for a layout tag adds a separator or opens
 * or closes a group. Each row has a binding with the entry's index, its type builder and a
 * function that finds the edited address again. A change in a row marks its entry as modified, and
 * the next Update hands the table to the callback, clears the marks and re-points the rows before
 * they are redrawn.
 */
#include "vyn/dbg/dsk/TweakPropTableCtrl.h"

#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"
#include "vyn/ptable/TweakValues.h"

namespace qor::vyn::dbg::dsk {

namespace {

using Name = HashString<CHStrMgrNS>;

// The property types of every value type the panel shows, built before any
// table is walked.
[[maybe_unused]] const CPropTypeBuilderBase* const kBuilders[] = {
    &CPropTypeBuilder<int>::Get(),
    &CPropTypeBuilder<unsigned int>::Get(),
    &CPropTypeBuilder<float>::Get(),
    &CPropTypeBuilder<double>::Get(),
    &CPropTypeBuilder<GNumberInRange<int>>::Get(),
    &CPropTypeBuilder<GNumberInRange<unsigned int>>::Get(),
    &CPropTypeBuilder<GNumberInRange<float>>::Get(),
    &CPropTypeBuilder<GNumberInRange<double>>::Get(),
    &CPropTypeBuilder<bool>::Get(),
    &CPropTypeBuilder<TEnumerated>::Get(),
    &CPropTypeBuilder<TFlagMask>::Get(),
    &CPropTypeBuilder<TSequenceTag>::Get(),
    &CPropTypeBuilder<GVec3<float>>::Get(),
    &CPropTypeBuilder<numeric::TQuaternion<float>>::Get(),
    &CPropTypeBuilder<GPosQuat<float>>::Get(),
};

// Resolver for rows that edit the entry's value itself, so the address passes through unchanged,
// null included.
void* Whole(void* value) { return value; }
template <class T> void* InRangeValue(void* value)
{
    // Null has to stay null here: Rebind passes it for an entry that no longer fits its row, and a
    // member's address formed from it need not be null.
    return value ? &static_cast<GNumberInRange<T>*>(value)->mValue : nullptr;
}

// The row of a plain number and of a number in a range.
template <class T> struct TNumberRow;
template <> struct TNumberRow<int> {
    using Row = CTweakVarCtrl_int32;
    // The range is symmetric and omits -2147483648, so a click on a plain int row does not store
    // that value.
    static constexpr int kMin = -2147483647, kMax = 2147483647, kStep = 1;
};
template <> struct TNumberRow<unsigned int> {
    using Row = CTweakVarCtrl_uint32;
    static constexpr unsigned int kMin = 0, kMax = 4294967295u, kStep = 1;
};
template <> struct TNumberRow<float> {
    using Row = CTweakVarCtrl_float;
    static constexpr float kMin = -kTweakFloatMax, kMax = kTweakFloatMax, kStep = kTweakFloatStep;
};
template <> struct TNumberRow<double> {
    using Row = CTweakVarCtrl_double;
    // These are the largest finite doubles, so a doubling that overflows to infinity is clamped
    // back to a finite number.
    static constexpr double kMin = -1.7976931348623157e308, kMax = 1.7976931348623157e308, kStep = 0.001;
};

} // namespace

// What every visitor holds: the panel, the property's name and the entry's
// index; a call makes the row of its value's type and adds it.
struct TPT_Visitor_Base {
    CTweakPropTableCtrl* mPanel;
    Name mName;
    unsigned int mIndex;

    // A row of class Row over a value of type V at `address` (resolve finds
    // that address again in the entry's value).
    template <class V, class Row, class A, class... Args>
    bool Make(A* address, void* (*resolve)(void*), Args... args) const
    {
        // The row is passed twice, once as the control to place and once as the variable to notify
        // and rebind. The builder of V is stored so that Rebind can tell whether the entry still
        // has the type the row was made for.
        if (Row* row = mem::New<Row>(mName.c_str(), mIndex, address, args...))
            mPanel->AddRow(row, row, {row, mIndex, &CPropTypeBuilder<V>::Get(), resolve});
        // True even when the row could not be allocated: the type was recognised, so the remaining
        // visitors need not try it.
        return true;
    }
    // A number: its own row over a plain value, or over a record's value
    // with the record's range and step.
    template <class T> bool Number(T& v) const
    {
        using R = TNumberRow<T>;
        return Make<T, typename R::Row>(&v, &Whole, R::kMin, R::kMax, R::kStep);
    }
    template <class T> bool Number(GNumberInRange<T>& r) const
    {
        // The row edits mValue inside the record, while the binding records the whole record's
        // type. Minimum, maximum and step are copied into the row here; rebinding later passes an
        // address and no range.
        return Make<GNumberInRange<T>, typename TNumberRow<T>::Row>(&r.mValue, &InRangeValue<T>, r.mMin, r.mMax,
                                                                    r.mStep);
    }
};

struct TPT_Visitor_Numeric : TPT_Visitor_Base {
    bool operator()(int& v) const { return Number(v); }
    bool operator()(unsigned int& v) const { return Number(v); }
    bool operator()(float& v) const { return Number(v); }
    bool operator()(double& v) const { return Number(v); }
    bool operator()(GNumberInRange<int>& v) const { return Number(v); }
    bool operator()(GNumberInRange<unsigned int>& v) const { return Number(v); }
    bool operator()(GNumberInRange<float>& v) const { return Number(v); }
    bool operator()(GNumberInRange<double>& v) const { return Number(v); }
};

struct TPT_Visitor_Misc : TPT_Visitor_Base {
    bool operator()(bool& v) const { return Make<bool, CTweakVarCtrl_bool>(&v, &Whole); }
    bool operator()(TEnumerated& v) const { return Make<TEnumerated, CTweakVarCtrl_TEnumerated>(&v, &Whole); }
    bool operator()(TFlagMask& v) const { return Make<TFlagMask, CTweakVarCtrl_TFlagMask>(&v, &Whole); }
    // A layout tag, of whatever kind, counts as handled.
    bool operator()(TSequenceTag& tag) const
    {
        if (tag.mKind == TSequenceTag::eSeparator)
            mPanel->AddSeparator(tag.mName.c_str());
        else if (tag.mKind == TSequenceTag::eBegin)
            mPanel->BeginVarGroup(tag.mName.c_str());
        else if (tag.mKind == TSequenceTag::eEnd)
            mPanel->EndVarGroup(nullptr);
        return true;
    }
};

struct TPT_Visitor_Geom : TPT_Visitor_Base {
    bool operator()(GVec3<float>& v) const { return Make<GVec3<float>, CTweakVarCtrl_TVec3f>(&v, &Whole); }
    bool operator()(numeric::TQuaternion<float>& v) const
    {
        return Make<numeric::TQuaternion<float>, CTweakVarCtrl_TQuatf>(&v, &Whole);
    }
    bool operator()(GPosQuat<float>& v) const { return Make<GPosQuat<float>, CTweakVarCtrl_TPosQuatf>(&v, &Whole); }
};

// Groups ----------------------------------------------------------------

CTweakVarGroupCtrl::CTweakVarGroupCtrl(const char* name) : mHeader(name, nullptr)
{
    mHeader.SetColor(kTweakWhite);
    mHeader.SetOnClick(dtl::bind_method<&CTweakVarGroupCtrl::ToggleRoll>(this));
    mBody.SetMargins(Vec2{20.f, 0.f}, Vec2{0.f, 0.f});
    (void)AddChild(&mHeader);
}

// The rows in the body are allocated and belong to the group. They are deleted here because the
// body is not a child of the group while it is rolled up.
CTweakVarGroupCtrl::~CTweakVarGroupCtrl() { mBody.RemoveAndDeleteChildren(); }

void CTweakVarGroupCtrl::ToggleRoll(void*)
{
    // Colours are picked from the state before the switch: a rolled group is about to open and
    // gets a black header with white text.
    const Vec4& fill = mRolled ? kTweakBlack : kTweakWhite;
    const Vec4& text = mRolled ? kTweakWhite : kTweakBlack;
    if (mRolled)
        (void)AddChild(&mBody);
    else
        (void)RemoveChild(&mBody);
    mHeader.SetColor(fill);
    mHeader.SetTextColors(text, text);
    mHeader.SetTextColor(text);
    mRolled = !mRolled;
}

// Panel -----------------------------------------------------------------

CTweakPropTableCtrl::CTweakPropTableCtrl(CPropTable* table, const TUpdate& update, bool ownsTable)
    : mTable(table), mOwnsTable(ownsTable), mUpdate(update)
{
    if (!mTable) return;
    for (unsigned int i = 0; i < mTable->GetSize(); ++i) {
        const CPropDef def = mTable->GetDef(i);
        // Writable in place without marking the entry: building marks
        // nothing.
        void* value = const_cast<void*>(static_cast<const CPropTableConst*>(mTable)->GetValuePtr(i));
        if (!value) continue;
        const Name name = def.GetName();
        // The visitors are tried in order, and the false passed as the last argument is the result
        // for a type outside the visitor's list, which sends the value on to the next one.
        if (property_visitor<bool, int, unsigned int, float, double, GNumberInRange<int>, GNumberInRange<unsigned int>,
                             GNumberInRange<float>, GNumberInRange<double>>::DoVisit(TPT_Visitor_Numeric{{this, name,
                                                                                                          i}},
                                                                                     value, def, false))
            continue;
        if (property_visitor<bool, bool, TEnumerated, TFlagMask, TSequenceTag>::DoVisit(
                TPT_Visitor_Misc{{this, name, i}}, value, def, false))
            continue;
        (void)property_visitor<bool, GVec3<float>, numeric::TQuaternion<float>, GPosQuat<float>>::DoVisit(
            TPT_Visitor_Geom{{this, name, i}}, value, def, false);
    }
    mTable->ClearAllModified();
}

CTweakPropTableCtrl::~CTweakPropTableCtrl()
{
    // The rows hold pointers into the table's values, so they go before the table does.
    RemoveAndDeleteChildren();
    if (mOwnsTable) mem::Delete(mTable);
}

void CTweakPropTableCtrl::AddRow(ICtrl* ctrl, CTweakVar* var, const TBinding& binding)
{
    // The binding is stored first. A row without one could not be re-pointed when the table
    // changes, so it is deleted rather than shown.
    if (!mRows.push_back(binding)) {
        mem::Delete(ctrl);
        return;
    }
    var->SetDelegate(dtl::bind_method<&CTweakPropTableCtrl::NotifySubVarChange>(this));
    AddVar(ctrl);
}

void CTweakPropTableCtrl::NotifySubVarChange(unsigned int index)
{
    // Called for its side effect: unlike the const access used while building, this one marks the
    // entry as modified, which is how the update callback learns of the edit.
    if (mTable && index < mTable->GetSize()) (void)mTable->GetValuePtr(index);
}

void CTweakPropTableCtrl::AddVar(ICtrl* ctrl)
{
    if (!ctrl) return;
    // The innermost open group takes the control; outside any group it goes straight into the
    // panel.
    if (mOpenGroups.size() != 0)
        (void)mOpenGroups[mOpenGroups.size() - 1]->GetBody().AddChild(ctrl);
    else
        (void)AddChild(ctrl);
}

void CTweakPropTableCtrl::AddSeparator(const char* text)
{
    if (CStaticTextCtrl* line = mem::New<CStaticTextCtrl>(text)) AddVar(line);
}

void CTweakPropTableCtrl::BeginVarGroup(const char* name)
{
    CTweakVarGroupCtrl* group = mem::New<CTweakVarGroupCtrl>(name);
    if (!group) return;
    // Placed before it is pushed, so that the group lands in the enclosing group and not in
    // itself.
    AddVar(group);
    // Without room on the stack the group stays in place but is not opened.
    (void)mOpenGroups.push_back(group);
}

void CTweakPropTableCtrl::EndVarGroup(const char*)
{
    if (mOpenGroups.size() != 0) mOpenGroups.pop_back();
}

void CTweakPropTableCtrl::Rebind()
{
    const CPropTableConst& table = *mTable;
    for (unsigned int k = 0; k < mRows.size(); ++k) {
        const TBinding& b = mRows[k];
        const CPropType* type = table.GetType(b.mIndex);
        // The callback may have changed the table, so the address is looked up afresh and the type
        // compared. An entry of another type gives null, which detaches the row from a value it
        // would misread.
        void* value = type && type->mBuilder == b.mBuilder ? const_cast<void*>(table.GetValuePtr(b.mIndex)) : nullptr;
        b.mVar->V_Rebind(b.mAddress(value));
    }
}

bool CTweakPropTableCtrl::Update(double dt)
{
    if (mTable) {
        // The order matters: the callback must see the marks left by clicks since the last update,
        // so they are cleared after it. Rebinding follows because the callback may move values,
        // and it precedes the base update, in which the rows read through their pointers.
        if (!mUpdate.empty()) (void)mUpdate(*mTable);
        mTable->ClearAllModified();
        Rebind();
    }
    (void)CComplexCtrl::Update(dt);
    RecomputeLayout();
    return true;
}

} // namespace qor::vyn::dbg::dsk
