// Windows on runs of property-table entries.
#include "vyn/ptable/CPropRange.h"

namespace qor {

namespace {

// Presents part of a property table as a window for searching, flagging and adding entries. A
// range stores a pointer to the table handle, which must outlive it, and a counted reference to
// the table behind that handle. Its bounds are table indexes, cut to the current table size
// whenever they are read, so they stay usable as the table grows or shrinks. An end of kToEnd
// makes the window follow the table's end.
std::uint32_t Min(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

// begin + n without wrapping past "to the end".
std::uint32_t EndOf(std::uint32_t begin, std::uint32_t n)
{
    // Compares n with the room left before adding, so the sum cannot pass kToEnd. A begin of 4 and
    // n of 3 give 7.
    return n > CPropRange::kToEnd - begin ? CPropRange::kToEnd : begin + n;
}

} // namespace

CPropRange::CPropRange(CPropTable& table, std::uint32_t start) : mTable(&table)
{
    if (table.IsEmpty()) return;
    // A start past the last entry gives an empty window at the table's end: start 9 on five
    // entries becomes 5. Entries appended later fall inside it.
    mBegin = Min(start, table.GetSize());
    mEnd = kToEnd;
    mRef = table.GetImp();
}

CPropRange::CPropRange(CPropTable& table, std::uint32_t start, std::uint32_t n) : mTable(&table)
{
    if (table.IsEmpty()) return;
    mBegin = Min(start, table.GetSize());
    // The end is not cut to the table size here. On five entries, start 3 and n 4 store 7; GetEnd
    // reads 5 now and 6 once an entry is appended.
    mEnd = EndOf(mBegin, n);
    mRef = table.GetImp();
}

CPropRange::CPropRange(const CPropRange& parent, std::uint32_t start) : mTable(parent.mTable)
{
    if (!mTable || mTable->IsEmpty()) return;
    // The start counts from the parent's begin: parent begin 2 and start 3 give table index 5, if
    // the table is that long.
    mBegin = Min(EndOf(parent.mBegin, start), mTable->GetSize());
    mEnd = kToEnd;
    mRef = mTable->GetImp();
}

CPropRange::CPropRange(const CPropRange& parent, std::uint32_t start, std::uint32_t n) : mTable(parent.mTable)
{
    if (!mTable || mTable->IsEmpty()) return;
    mBegin = Min(EndOf(parent.mBegin, start), mTable->GetSize());
    mEnd = EndOf(mBegin, n);
    mRef = mTable->GetImp();
}

CPropRange::CPropRange(const CPropRange& other)
    : mTable(other.mTable), mBegin(other.mBegin), mEnd(other.mEnd), mRef(other.mRef)
{}

CPropRange& CPropRange::operator=(const CPropRange& other)
{
    if (this != &other) {
        mRef = other.mRef;
        mTable = other.mTable;
        mBegin = other.mBegin;
        mEnd = other.mEnd;
    }
    return *this;
}

CPropRange::~CPropRange()
{
    mRef.reset();
    mBegin = 0;
    mEnd = 0;
}

std::uint32_t CPropRange::GetBegin() const { return mTable ? Min(mBegin, mTable->GetSize()) : 0u; }

std::uint32_t CPropRange::GetEnd() const { return mTable ? Min(mEnd, mTable->GetSize()) : 0u; }

std::uint32_t CPropRange::FindNext(CPropDef def, std::uint32_t index) const
{
    const std::uint32_t begin = GetBegin();
    const std::uint32_t end = GetEnd();
    // Both bounds are cut to the same size and begin never exceeds end, so the subtraction cannot
    // wrap. An index equal to the window's length passes and searches nothing.
    if (index > end - begin) return INVALID_PROPERTY;
    // The result counts from the first entry searched, not from the table's start: begin 2, index
    // 1 and a match at table entry 5 give 2.
    for (std::uint32_t i = begin + index; i < end; ++i)
        if (mTable->GetDef(i) == def) return i - (begin + index);
    return INVALID_PROPERTY;
}

std::uint32_t CPropRange::FindNext(const TPropName& name, const CPropType* type, std::uint32_t index) const
{
    const std::uint32_t begin = GetBegin();
    const std::uint32_t end = GetEnd();
    if (index > end - begin) return INVALID_PROPERTY;
    for (std::uint32_t i = begin + index; i < end; ++i)
        if (mTable->IsMatch(i, name, type)) return i - (begin + index);
    return INVALID_PROPERTY;
}

void CPropRange::SetFlags(std::uint16_t flags)
{
    const std::uint32_t end = GetEnd();
    ptable* table = mTable ? mTable->GetPTable() : nullptr;
    // Without a table the end is 0, so the null pointer is never used.
    for (std::uint32_t i = GetBegin(); i < end; ++i) table->mRaw.entry(i)->mFlags = flags;
}

void CPropRange::SetModified() { SetFlags(1); }

void CPropRange::ClearModified() { SetFlags(0); }

bool CPropRange::IsModified() const
{
    const std::uint32_t end = GetEnd();
    for (std::uint32_t i = GetBegin(); i < end; ++i)
        if (mTable->GetFlags(i) != 0) return true;
    return false;
}

bool CPropRange::UpdateModified()
{
    // Must be read before the flags are cleared, or the answer would be lost.
    const bool any = IsModified();
    ClearModified();
    return any;
}

bool CPropRange::Assign(const CPropRange& range)
{
    if (!range.mTable) return true;
    return Assign(*range.mTable);
}

bool CPropRange::Assign(const CPropTableConst& table) { return mTable ? mTable->Assign(table) : true; }

std::uint32_t CPropRange::Add(CPropDef def, const void* value)
{
    if (!mTable || def.IsEmpty()) return INVALID_PROPERTY;
    // Has to be noted before MakeImp, which gives an empty handle its table.
    const bool hadTable = !mTable->IsEmpty();
    if (!mTable->MakeImp()) return INVALID_PROPERTY;
    if (!hadTable) {
        // A range made on an empty handle holds nothing yet: it takes the new
        // table and starts as an empty window at its start.
        // Only the reference this range took goes back: the handle may have
        // got a table since (or another one), which this range never held.
        mRef = mTable->GetImp();
        mBegin = 0;
        mEnd = 0;
    }
    // The entry goes in at the window's end, ahead of table entries that lie behind the window.
    const std::uint32_t at = GetEnd();
    if (!mTable->GetPTable()->insert(at, def, value)) return INVALID_PROPERTY;
    // A bounded window grows to take in its new entry: 2 to 4 inserts at 4 and becomes 2 to 5. An
    // open end already covers it.
    if (mEnd != kToEnd) ++mEnd;
    return at;
}

} // namespace qor
