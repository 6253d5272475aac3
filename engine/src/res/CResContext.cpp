/*
 * Holds the tables of names, file ids and functions that a resource's nodes refer to by index.
 * Adding a single value reuses an equal entry, while adding a whole context appends its tables
 * unchanged. Entries keep their positions until the tables are cleared or assigned, so indices
 * already handed out stay good.
 */
#include "res/CResContext.h"

namespace qor::res {

namespace {

// A linear search that gives the first match, or -1.
template <class T> int FindIn(const dtl::vector<T>& table, const T& value)
{
    const std::uint32_t n = table.size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (table[i] == value) return static_cast<int>(i);
    return -1;
}

template <class T> std::uint32_t AddTo(dtl::vector<T>& table, const T& value)
{
    const int found = FindIn(table, value);
    if (found >= 0) return static_cast<std::uint32_t>(found);
    const std::uint32_t index = table.size();
    // When the table cannot grow the caller gets kNoIndex, which must be checked before it is
    // stored in a node.
    return table.push_back(value) ? index : CResContext::kNoIndex;
}

template <class T> bool AppendAll(dtl::vector<T>& table, const dtl::vector<T>& from)
{
    const std::uint32_t n = from.size();
    if (n == 0) return true;
    if (!table.reserve(table.size() + n)) return false;
    for (std::uint32_t i = 0; i < n; ++i)
        if (!table.push_back(from[i])) return false;
    return true;
}

template <class T> bool EqualTables(const dtl::vector<T>& a, const dtl::vector<T>& b)
{
    if (a.size() != b.size()) return false;
    for (std::uint32_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

} // namespace

// The copy starts with a reference count of its own; only the tables are taken from the other
// context.
CResContext::CResContext(const CResContext& other) : dtl::CRefCount() { *this = other; }

CResContext::~CResContext() = default;

CResContext* CResContext::Create() { return dtl::NewRefCounted<CResContext>(); }

int CResContext::FindID(const HStrNS& id) const { return FindIn(mIDHnd, id); }

int CResContext::FindFile(const resFileId& file) const { return FindIn(mFileHnd, file); }

int CResContext::FindFn(const FnHnd& fn) const { return FindIn(mFnHnd, fn); }

std::uint32_t CResContext::AddID(const HStrNS& id) { return AddTo(mIDHnd, id); }

std::uint32_t CResContext::AddFile(const resFileId& file) { return AddTo(mFileHnd, file); }

std::uint32_t CResContext::AddFn(const FnHnd& fn) { return AddTo(mFnHnd, fn); }

// Duplicates are kept on purpose, or the positions would shift. If this table has 5 names, name 2
// of the other context is found at 7. The rule holds for each of the three tables separately, and
// the three maps come back empty.
bool CResContext::AddContext(const CResContext* other, dtl::vector<std::uint32_t>& idMap,
                             dtl::vector<std::uint32_t>& fileMap, dtl::vector<std::uint32_t>& fnMap)
{
    // Callers find entry i of `other` at old size + i, so no map is needed.
    idMap.clear();
    fileMap.clear();
    fnMap.clear();
    if (!other) return false;
    if (other == this) {
        // Appending a table to itself would read what it is writing.
        CResContext copy(*this);
        return AppendAll(mIDHnd, copy.mIDHnd) && AppendAll(mFileHnd, copy.mFileHnd) && AppendAll(mFnHnd, copy.mFnHnd);
    }
    return AppendAll(mIDHnd, other->mIDHnd) && AppendAll(mFileHnd, other->mFileHnd) && AppendAll(mFnHnd, other->mFnHnd);
}

bool CResContext::operator==(const CResContext& other) const
{
    // Order counts as well as content, because nodes store positions: the same names in another
    // order make a different context.
    return EqualTables(mIDHnd, other.mIDHnd) && EqualTables(mFileHnd, other.mFileHnd) &&
           EqualTables(mFnHnd, other.mFnHnd);
}

CResContext& CResContext::operator=(const CResContext& other)
{
    // Without this test, self-assignment would clear the tables before copying them.
    if (this == &other) return *this;
    Clear();
    AppendAll(mIDHnd, other.mIDHnd);
    AppendAll(mFileHnd, other.mFileHnd);
    AppendAll(mFnHnd, other.mFnHnd);
    return *this;
}

void CResContext::Clear()
{
    mIDHnd.clear();
    mFileHnd.clear();
    mFnHnd.clear();
}

} // namespace qor::res
