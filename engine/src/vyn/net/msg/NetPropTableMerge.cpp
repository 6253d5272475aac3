// Merging a received property table into its mirror, and the table's log.
#include <cstring>

#include "NetPropVectors.h"
#include "vyn/mem/memory.h"
#include "sal/libc/stringOps.h"
#include "vyn/net/msg/NetData.h"

namespace qor::vyn {

namespace netimpl {

// Copies differing values from a received property table into a mirror table, flagging changed
// entries, and formats a table as indented text. MergePropTables walks the source entries,
// recursing for nested tables, handing exchanged vectors to MergeVectorsInPropTable and assigning
// other values directly. An entry the mirror lacks is first appended, and for plain values that
// append is a default which the normal comparison then updates. Entries found just in the mirror
// are left alone. The log half is separate and recurses over nested tables in the same way.
std::uint32_t AppendDefault(CPropTable& table, const TPropName& name, const CPropType* direct)
{
    const CPropDef def(name, direct);
    if (def.IsEmpty() || !table.MakeImp()) return CPropTable::INVALID_PROPERTY;
    // Every value type a table holds is small; a larger one takes the heap.
    alignas(16) unsigned char local[64];
    void* value =
        direct->mStorageSize <= sizeof local ? local : mem::Alloc(direct->mStorageSize, mem::kDefaultCategory);
    if (!value) return CPropTable::INVALID_PROPERTY;
    direct->Create(value);
    const std::uint32_t index = table.AddDef(def, value);
    direct->Destroy(value);
    if (value != local) mem::Free(value);
    return index;
}

// Reserving is only an optimisation: the sum is done in 64 bits so it cannot wrap, and a total
// above 0xFFFFFFFF skips the reservation while the merge carries on.
void ReserveEntries(CPropTable& table, std::uint32_t entries)
{
    if (!table.MakeImp()) return;
    ptable_raw& raw = table.GetPTable()->mRaw;
    // An entry word and a typical slot each; vectors and names take no more.
    const std::uint64_t bytes =
        std::uint64_t(raw.used_bytes()) + std::uint64_t(entries) * (ptable_raw::kEntrySize + 32u);
    if (bytes <= 0xFFFFFFFFu) (void)raw.reserve(static_cast<std::uint32_t>(bytes));
}

} // namespace netimpl

// Named, not anonymous: the library builds as one unit with its neighbours.
namespace netimpl::merge {

// Overwrites the whole flag field with 1. The table must already have its implementation and i
// must be a valid entry index.
void SetModified(CPropTable& table, std::uint32_t i) { table.GetPTable()->mRaw.entry(i)->mFlags = 1; }

} // namespace netimpl::merge

bool CNetData::MergePropTables(CPropTable* destination, const CPropTableConst& source)
{
    return MergePropTables(destination, source, 0);
}

// Returns false for a null destination or when nesting goes past kMaxTableDepth; a depth equal to
// the limit is still merged. A false from a nested table stops the whole merge, but entries
// handled before it stay merged. Entries that are skipped or cannot be appended do not make the
// result false.
bool CNetData::MergePropTables(CPropTable* destination, const CPropTableConst& source, int depth)
{
    using namespace netimpl;
    using namespace netimpl::merge;
    if (!destination) return false;
    if (depth > kMaxTableDepth) return false;
    // A table is its own mirror already.
    if (source.GetSize() == 0 || source.GetImp() == destination->GetImp()) return true;

    const std::uint32_t count = source.GetSize();
    if (destination->GetSize() == 0) ReserveEntries(*destination, count);
    for (std::uint32_t s = 0; s < count; ++s) {
        const CPropType* type = source.GetType(s);
        const CPropType* direct = DirectOf(type);
        const void* from = source.GetValuePtr(s);
        if (!direct || !from) continue;           // a pointer entry without its variable
        const TPropName name = source.GetName(s); // a copy: registering a name may move the registry
        std::uint32_t d = destination->Find(name, direct);

        if (IsPropTypeOf<CPropTable>(type)) {
            const CPropTableConst& nested = *static_cast<const CPropTable*>(from);
            if (d != CPropTable::INVALID_PROPERTY) {
                // The cast to the const interface selects the const overload, so fetching the slot
                // is kept apart from the non-const access that flags an entry.
                const void* slot = static_cast<const CPropTableConst*>(destination)->GetValuePtr(d);
                auto* mirror = static_cast<CPropTable*>(const_cast<void*>(slot));
                if (mirror && !MergePropTables(mirror, nested, depth + 1)) return false;
            } else {
                // The new table is filled completely before it is added, so a depth failure inside
                // it returns without leaving a half-merged entry here.
                CPropTable fresh;
                if (!MergePropTables(&fresh, nested, depth + 1)) return false;
                (void)destination->AddDef(CPropDef(name, direct), &fresh);
            }
            continue;
        }

        if (d == CPropTable::INVALID_PROPERTY) {
            // After the append, control falls through to the comparisons below. An incoming value
            // equal to the default therefore needs no copy, while a different one is copied and
            // flagged.
            d = AppendDefault(*destination, name, direct);
            if (d == CPropTable::INVALID_PROPERTY) continue;
        }
        // Fetched only after the append, because appending may move the block that holds the
        // values.
        void* to = const_cast<void*>(static_cast<const CPropTableConst*>(destination)->GetValuePtr(d));
        if (!to) continue;

        // Names are compared by the item they refer to rather than by their raw bytes.
        if (IsPropTypeOf<TStrId>(type)) {
            if (static_cast<TStrId*>(to)->GetItem() != static_cast<const TStrId*>(from)->GetItem()) {
                direct->Copy(to, from);
                SetModified(*destination, d);
            }
        } else if (IsExchangedVector(type)) {
            (void)MergeVectorsInPropTable(source.GetDef(s), destination, source, d, s, nullptr);
        } else if (std::memcmp(to, from, direct->mValueSize) != 0) {
            // Assignment, not a byte copy: values that own memory (vectors
            // the payload cannot carry, case-sensitive names) stay sound.
            direct->Copy(to, from);
            SetModified(*destination, d);
        }
    }
    return true;
}

// Compares the two vectors element by element and replaces the mirror's vector as a whole when
// they differ. The lambda is written once for an element type E, and VisitVectorType picks E from
// the definition's type. With a null destination it returns before writing to differs.
bool CNetData::MergeVectorsInPropTable(const CPropDef& definition, CPropTable* destination,
                                       const CPropTableConst& source, unsigned destinationIndex, unsigned sourceIndex,
                                       bool* differs)
{
    using namespace netimpl;
    const CPropType* type = definition.GetType();
    if (!destination) return false;
    return VisitVectorType(type, [&]<class E>() {
        using V = dtl::vector<E>;
        const V empty;
        const V* src = source.GetValueAs<V>(sourceIndex);
        const V* dst = static_cast<const CPropTableConst*>(destination)->GetValueAs<V>(destinationIndex);
        // A missing vector counts as empty, so missing against empty is no difference and nothing
        // is appended.
        if (!src) src = &empty;
        if (!dst) dst = &empty;

        // Unequal sizes settle the question without reading elements. For [1,2,3] against [1,5,3]
        // the loop stops after i = 1.
        bool differ = src->size() != dst->size();
        for (std::uint32_t i = 0; !differ && i < src->size(); ++i) differ = !SameElement((*src)[i], (*dst)[i]);

        if (differ) {
            const TPropName name = definition.GetName();
            // The entry to write is looked up by name and type; destinationIndex serves only for
            // the comparison above.
            std::uint32_t d = destination->Find(name, PropTypeOf<V>());
            if (d == CPropTable::INVALID_PROPERTY) {
                // A copy first: the source may live in the block the append moves.
                const V copy = *src;
                d = destination->AddUnique(name, copy, true);
                if (d != CPropTable::INVALID_PROPERTY) destination->GetPTable()->mRaw.entry(d)->mFlags = 1;
            } else if (V* target = destination->GetValueAs<V>(d)) { // flags the entry
                if (target != src) *target = *src;
            }
        }
        if (differs) *differs = differ;
    });
}

namespace netimpl::merge {

constexpr std::uint32_t kLogTextSize = 10000;

// Keeps the buffer one null-terminated string: the old terminator is removed, the line added and a
// new terminator written. Depth 2 with name "hp" and text "5" gives four spaces, then "hp: 5" and
// a newline. Both name and text must be non-null.
void AppendLine(dtl::vector<char>* out, int depth, const char* name, const char* text)
{
    if (!out) return;
    if (!out->empty() && out->back() == '\0') out->pop_back();
    for (int i = 0; i < depth * 2; ++i) (void)out->push_back(' ');
    for (const char* p = name; *p; ++p) (void)out->push_back(*p);
    (void)out->push_back(':');
    (void)out->push_back(' ');
    for (const char* p = text; *p; ++p) (void)out->push_back(*p);
    (void)out->push_back('\n');
    (void)out->push_back('\0');
}

void LogTable(const CPropTableConst& table, int depth, dtl::vector<char>* out)
{
    if (depth > CNetData::kMaxTableDepth) return;
    // One buffer is shared by all calls, including recursive ones. A nested call overwrites it,
    // which the outer loop tolerates because it clears the text at the start of each entry and
    // never reads it after recursing.
    static char sText[kLogTextSize];
    const std::uint32_t count = table.GetSize();
    for (std::uint32_t i = 0; i < count; ++i) {
        const CPropType* type = table.GetType(i);
        const void* value = table.GetValuePtr(i);
        const char* name = table.GetName(i).c_str();
        sText[0] = '\0';
        if (!type || !value) {
            AppendLine(out, depth, name, "");
            continue;
        }
        if (IsPropTypeOf<CPropTable>(type)) {
            AppendLine(out, depth, name, "");
            LogTable(*static_cast<const CPropTable*>(value), depth + 1, out);
            continue;
        }
        if (IsPropTypeOf<signed char>(type)) {
            sal::SPrintf(sText, kLogTextSize, "%d", static_cast<int>(*static_cast<const signed char*>(value)));
        } else if (IsPropTypeOf<short>(type)) {
            sal::SPrintf(sText, kLogTextSize, "%d", static_cast<int>(*static_cast<const short*>(value)));
        } else if (IsPropTypeOf<bool>(type)) {
            sal::SPrintf(sText, kLogTextSize, "%s", *static_cast<const bool*>(value) ? "true" : "false");
        } else if (IsPropTypeOf<vynNetInt64>(type)) {
            static_cast<const vynNetInt64*>(value)->ToStr(sText, kLogTextSize);
        } else if (IsPropTypeOf<long long>(type) || IsPropTypeOf<unsigned long long>(type)) {
            long long bits;
            std::memcpy(&bits, value, sizeof bits);
            vynNetInt64(bits).ToStr(sText, kLogTextSize);
        } else if (!type->ToStr(sText, kLogTextSize, value)) {
            // Drops whatever a failed conversion may have left, so the line shows the name with no
            // value.
            sText[0] = '\0';
        }
        AppendLine(out, depth, name, sText);
    }
}

} // namespace netimpl::merge

// The starting depth sets the indentation and also counts towards the nesting limit. With a null
// out the table is still walked, but no text is stored.
void CNetData::GLog_ProgTable(const CPropTableConst& table, int depth, dtl::vector<char>* out)
{
    using namespace netimpl::merge;
    LogTable(table, depth, out);
}

int CNetData::Glog_VectorFromPropTable(const CPropTableConst&, unsigned, char*) { return 0; }

} // namespace qor::vyn
