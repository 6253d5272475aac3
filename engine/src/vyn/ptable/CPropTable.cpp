// Property table handles: search, copy, merge and modified flags.
#include "vyn/ptable/CPropTable.h"

#include <new>

#include "vyn/mem/memory.h"

namespace qor {

// ------------------------------------------------------------ CPropTableConst

namespace {

// A new empty implementation without references; null without memory.
TPropTableImp* NewImp()
{
    void* mem = vyn::mem::Alloc(sizeof(TPropTableImp), vyn::mem::kDefaultCategory);
    return mem ? ::new (mem) TPropTableImp() : nullptr;
}

} // namespace

// The counting is CRefPtr's, which takes the new reference before it lets go
// of the old one (the old table may hold the only other reference to the new).
CPropTableConst::CPropTableConst(TPropTableImp* imp) : mImp(imp) {}
// Copying a handle shares the table, so a change through one shows in the other. Clone gives a
// separate table.
CPropTableConst::CPropTableConst(const CPropTableConst& other) = default;
CPropTableConst& CPropTableConst::operator=(const CPropTableConst& other) = default;
CPropTableConst::~CPropTableConst() = default;

bool CPropTableConst::Create(TPropTableImp*& imp)
{
    TPropTableImp* created = NewImp();
    // On failure the caller's pointer is left as it was.
    if (!created) return false;
    created->AddRef(); // the caller's reference
    imp = created;
    return true;
}

bool CPropTableConst::IsMatch(std::uint32_t i, const TPropName& name, const CPropType* type) const
{
    const CPropHolder* holder = CPropDef::mHolder;
    if (!type || !holder || i >= GetSize()) return false;
    const CPropHolder::TPropInfo& info = holder->GetInfo(mImp->mTable.mRaw.entry(i)->mDef);
    // Types match by builder, so two different type objects with the same builder count as equal.
    // CPropHolder::FindByName is stricter and wants the same type pointer.
    return info.mType && info.mType->mBuilder == type->mBuilder && info.mName == name;
}

std::uint32_t CPropTableConst::FindFrom(CPropDef def, std::uint32_t start) const
{
    const std::uint32_t count = GetSize();
    // A start at or past the count searches nothing and falls through to INVALID_PROPERTY.
    for (std::uint32_t i = start; i < count; ++i)
        if (mImp->mTable.mRaw.entry(i)->mDef == def.mIndex) return i;
    return INVALID_PROPERTY;
}

std::uint32_t CPropTableConst::Find(CPropDef def) const { return FindFrom(def, 0); }

std::uint32_t CPropTableConst::FindNext(CPropDef def, std::uint32_t index) const
{
    // The search begins after index, so passing the last match back in walks through the repeats:
    // a match at 2 continues from 3. Testing index before adding 1 keeps the largest value from
    // wrapping to 0 and starting over.
    return index < GetSize() ? FindFrom(def, index + 1) : INVALID_PROPERTY;
}

std::uint32_t CPropTableConst::FindNext(const TPropName& name, const CPropType* type, std::uint32_t index) const
{
    return index < GetSize() ? FindFrom(name, type, index + 1) : INVALID_PROPERTY;
}

CPropTable CPropTableConst::Clone() const
{
    CPropTable copy;
    if (!mImp) return copy;
    // A copy that fails partway is dropped and an empty handle returned, the same result as
    // cloning an empty handle. Callers that need to tell the two apart must check the source
    // first.
    if (!copy.MakeImp() || !copy.GetPTable()->assign(mImp->mTable)) return CPropTable();
    return copy;
}

// ----------------------------------------------------------------- CPropTable

bool CPropTable::MakeImp()
{
    // The table is created on first need, and an existing one is kept. A handle copied while this
    // one was still empty does not share the table made here.
    if (!mImp) mImp = NewImp();
    return bool(mImp);
}

void* CPropTable::GetValuePtr(std::uint32_t i)
{
    if (i >= GetSize()) return nullptr;
    ptable_raw& raw = mImp->mTable.mRaw;
    // The caller can write through the pointer unseen, so the entry is marked modified at once,
    // even if it is then only read. The pointer should not be kept across additions, since the
    // block can move.
    raw.entry(i)->mFlags = 1;
    return raw.value(i);
}

bool CPropTable::Assign(const CPropTableConst& other)
{
    const TPropTableImp* src = other.GetImp();
    // A source without a table changes nothing and counts as success, as does assigning a table to
    // itself.
    if (!src || src == mImp.get()) return true;
    if (!MakeImp()) return false;
    return mImp->mTable.assign(src->mTable);
}

bool CPropTable::Append(const CPropTableConst& other)
{
    const TPropTableImp* src = other.GetImp();
    if (!src) return true;
    if (src == mImp.get()) {
        // Appending a table to itself: copy it first, the block moves as it grows.
        const CPropTable copy = Clone();
        // The copy has a table of its own, so the nested call takes the normal path and goes no
        // deeper. This table exists, so an empty copy means that cloning failed.
        return !copy.IsEmpty() && Append(copy);
    }
    if (!MakeImp()) return false;
    ptable& dst = mImp->mTable;
    const ptable_raw& from = src->mTable.mRaw;
    // Space for both tables is reserved up front, so running out of memory here leaves the entries
    // untouched. If a later push_back fails, those already added stay.
    if (!dst.mRaw.reserve(dst.mRaw.used_bytes() + from.used_bytes())) return false;
    for (std::uint32_t i = 0; i < from.mCount; ++i)
        if (!dst.push_back(CPropDef(from.entry(i)->mDef), from.slot(i))) return false;
    return true;
}

bool CPropTable::Union(const CPropTableConst& other)
{
    const TPropTableImp* src = other.GetImp();
    // A table already holds every definition of its own.
    if (!src || src == mImp.get()) return true;
    if (!MakeImp()) return false;
    ptable& dst = mImp->mTable;
    if (dst.size() == 0) return dst.assign(src->mTable);
    const ptable_raw& from = src->mTable.mRaw;
    if (!dst.mRaw.reserve(dst.mRaw.used_bytes() + from.used_bytes())) return false;
    for (std::uint32_t i = 0; i < from.mCount; ++i) {
        // Definitions already present keep their value. A table of A, B joined with B, C, C
        // becomes A, B, C.
        const CPropDef def(from.entry(i)->mDef);
        // Also sees the entries appended so far, so of equal definitions in
        // the other only the first is taken.
        if (Find(def) != INVALID_PROPERTY) continue;
        if (!dst.push_back(def, from.slot(i))) return false;
    }
    return true;
}

void CPropTable::ClearAllModified()
{
    const std::uint32_t count = GetSize();
    // The flags live in the shared table, so they are cleared for every handle on it.
    for (std::uint32_t i = 0; i < count; ++i) mImp->mTable.mRaw.entry(i)->mFlags = 0;
}

bool CPropTable::IsAnyModified() const
{
    const std::uint32_t count = GetSize();
    for (std::uint32_t i = 0; i < count; ++i)
        if (mImp->mTable.mRaw.entry(i)->mFlags != 0) return true;
    return false;
}

std::uint32_t CPropTable::AddDef(CPropDef def, const void* value)
{
    // The definition is tested before MakeImp, so a refused one does not create a table.
    if (def.IsEmpty() || !def.GetType() || !MakeImp()) return INVALID_PROPERTY;
    ptable& table = mImp->mTable;
    const std::uint32_t index = table.size();
    return table.push_back(def, value) ? index : INVALID_PROPERTY;
}

std::uint32_t CPropTable::AddDefaults(const CPropDef* defs, std::uint32_t n)
{
    if (n == 0 || !defs || !MakeImp()) return INVALID_PROPERTY;
    // The whole batch is checked before anything is inserted, so one empty definition refuses it
    // without adding entries.
    for (std::uint32_t i = 0; i < n; ++i)
        if (defs[i].IsEmpty()) return INVALID_PROPERTY;
    ptable& table = mImp->mTable;
    const std::uint32_t index = table.size();
    // Returns the index of the first new entry, with the others following in order: three
    // definitions added to four entries return 4 and fill 4 to 6.
    return table.insert(index, defs, n) ? index : INVALID_PROPERTY;
}

void CPropTable::Remove(std::uint32_t first, std::uint32_t end)
{
    if (mImp) mImp->mTable.remove(first, end);
}

} // namespace qor
