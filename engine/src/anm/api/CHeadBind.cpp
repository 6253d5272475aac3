// The binder of CHeadManager: bind lists, default tables and binding checks.
#include "anm/util/anmGID.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/anmAPI.h"
#include "anm/util/CPropRegistry.h"
#include "anm/util/THeadUtils.h"
#include "anm/util/anmTableHeaders.h"
#include "res/CResData.h"

namespace qor::anm {

using res::CResLock;

namespace {

using TInfo = CBindGrp<TBindAnim>::TInfo;
using HStr = CHeadManager::HStr;

// Room reserved in a new bind vector: one bind per node of the subtree, but
// never so much that a head claiming a huge subtree makes every property
// reserve megabytes; the vector grows past it when needed.
constexpr std::uint32_t kMaxBindReserve = 256;

// Whether entry i is a group header, with its member count in m.
bool HeaderCount(const CPropTableConst& entries, std::uint32_t i, std::uint32_t& m)
{
    // Three types act as group headers; a plain unsigned int is itself the count. A header without
    // a value still opens a group, of 0 members, while m keeps its old value when the entry is no
    // header.
    const CPropType* type = entries.GetType(i);
    if (IsPropTypeOf<unsigned int>(type)) {
        const auto* v = static_cast<const unsigned int*>(entries.GetValuePtr(i));
        m = v ? *v : 0u;
        return true;
    }
    if (IsPropTypeOf<anmPropHeader>(type)) {
        const auto* v = static_cast<const anmPropHeader*>(entries.GetValuePtr(i));
        m = v ? v->mCount : 0u;
        return true;
    }
    if (IsPropTypeOf<anmBoneHeader>(type)) {
        const auto* v = static_cast<const anmBoneHeader*>(entries.GetValuePtr(i));
        m = v ? v->mCount : 0u;
        return true;
    }
    return false;
}

// Whether entry k is a nested group marker, with its member count in g.
bool NestedCount(const CPropTableConst& entries, std::uint32_t k, std::uint32_t& g)
{
    // A marker's count covers everything below it, inner markers and their members included, which
    // is what lets a walk step over a whole group.
    if (!IsPropTypeOf<anmPropsGroup>(entries.GetType(k))) return false;
    const auto* v = static_cast<const anmPropsGroup*>(entries.GetValuePtr(k));
    g = v ? v->mCount : 0u;
    return true;
}

// Members of the group whose header is entry h (h inside the table):
// min(m, entries after h).
std::uint32_t MembersOf(const CPropTableConst& entries, std::uint32_t h, std::uint32_t m)
{
    // With h outside the table the unsigned subtraction would wrap. In a table of 10 entries,
    // header 7 claiming 5 members gets 2.
    const std::uint32_t after = entries.GetSize() - h - 1;
    return m < after ? m : after;
}

// The nested "Offset" dictionary that a group marker named `name` matches.
CResLock NestedDict(const CResLock& offsets, const HStr& name)
{
    if (offsets.GetType() != res::eDict) return CResLock();
    CResLock value = offsets.DictFind(name);
    return value.GetType() == res::eDict ? value : CResLock();
}

// Group walks advance by member counts read from the table; 64-bit steps
// cannot wrap back to an entry already walked.
std::uint64_t Step(std::uint64_t at, std::uint32_t members) { return at + std::uint64_t(members) + 1u; }

} // namespace

// Binding needs more than an equal name: the type registered for the name and the type in the
// table must be of one family. A name the registry does not know never matches.
bool CHeadManager::MemberMatches(const CPropTableConst& entries, std::uint32_t k, const HStr& name) const
{
    const CPropRegistry* registry = Registry();
    const CPropType* registered = registry ? registry->GetTypeOf(name) : nullptr;
    const CPropType* type = entries.GetType(k);
    return registered && type && type->IsSameFamily(registered);
}

// An index below the chunk count is a match; an entry that is no header gives the count itself.
// For a header, m is set even when no node is found, because callers need it to step over the
// group.
std::uint32_t CHeadManager::MatchNode(const CResLock& head, std::uint32_t a, const CPropTableConst& entries,
                                      std::uint32_t i, std::uint32_t& m) const
{
    const std::uint32_t count = THeadUtils::GetCount(head);
    m = 0;
    if (!HeaderCount(entries, i, m)) return count;
    const HStr name = entries.GetName(i);
    if (const anmBoneHeader* bone = entries.GetValueAs<anmBoneHeader>(i)) {
        // A bone header without a parent id is looked up from the start of the head, whereas the
        // other lookups start at a.
        if (bone->mId.IsEmpty()) return THeadUtils::FindChunk(head, 0, name);
        return THeadUtils::FindChunkWithParent(head, a, name, bone->mId);
    }
    return THeadUtils::FindChunk(head, a, name);
}

CHeadManager::TBindList CHeadManager::CreateBind(const CResLock& anim, const CPropTableConst& table) const
{
    std::uint32_t a = 0;
    const CResLock head = GetHeader(a, anim);
    return CreateBind(head, a, table);
}

CHeadManager::TBindList CHeadManager::CreateBind(const CResLock& head, std::uint32_t a,
                                                 const CPropTableConst& table) const
{
    TBindList list;
    if (table.GetSize() == 0 || head.IsEmpty()) return list;
    // A table that breaks the header layout gives an empty list, not the binds collected up to the
    // bad entry.
    if (!DoBinding(list, head, a, table)) return TBindList();
    return list;
}

bool CHeadManager::DoBinding(TBindList& list, const CResLock& head, std::uint32_t a,
                             const CPropTableConst& entries) const
{
    const std::uint32_t count = THeadUtils::GetCount(head);
    // A property binds at most once per node of the subtree.
    std::uint32_t r = 0;
    if (a < count) {
        const std::uint32_t size = THeadUtils::GetTreeSize(head, a);
        // Chunks come in pairs, one pair per node, so the real chunk count caps the tree size that
        // the head states. With 12 chunks and a at 4, room is 4 nodes, whatever size is claimed.
        const std::uint32_t room = (count - a) / 2;
        r = size < room ? size : room;
        if (r > kMaxBindReserve) r = kMaxBindReserve;
    }
    const std::uint32_t n = entries.GetSize();
    for (std::uint64_t i = 0; i < n;) {
        const auto at = static_cast<std::uint32_t>(i);
        std::uint32_t m = 0;
        std::uint32_t probe = 0;
        if (!HeaderCount(entries, at, probe)) return false;
        const std::uint32_t node = MatchNode(head, a, entries, at, m);
        if (node < count) BindGroup(list, THeadUtils::GetOffsets(head, node), entries, at, m, r);
        i = Step(i, m);
    }
    return true;
}

// Walks one group's members against the offsets of its node. Plain properties are bound here, and
// a nested marker goes to BindNestedGroup with its own dictionary, after which the walk skips the
// marker and its g members whether they were bound or not.
void CHeadManager::BindGroup(TBindList& list, const CResLock& offsets, const CPropTableConst& entries, std::uint32_t h,
                             std::uint32_t m, std::uint32_t r) const
{
    if (h >= entries.GetSize()) return;
    const std::uint32_t n = MembersOf(entries, h, m);
    for (std::uint64_t j = 0; j < n;) {
        const auto k = static_cast<std::uint32_t>(h + 1 + j);
        std::uint32_t g = 0;
        if (NestedCount(entries, k, g)) {
            const CResLock nested = NestedDict(offsets, entries.GetName(k));
            if (!nested.IsEmpty()) BindNestedGroup(list, nested, entries, k, g, r);
            j = Step(j, g);
        } else {
            const HStr name = entries.GetName(k); // a copy: binding may grow the definition registry
            if (MemberMatches(entries, k, name)) BindProperty(list, offsets, k, name, r);
            ++j;
        }
    }
}

// Does the same for a dictionary inside a dictionary and returns the number of entries the group
// covers, cut to the table's end. A walk that uses the result adds one for the marker: a group of
// 2 moves it on by 3.
std::uint32_t CHeadManager::BindNestedGroup(TBindList& list, const CResLock& offsets, const CPropTableConst& entries,
                                            std::uint32_t h, std::uint32_t m, std::uint32_t r) const
{
    if (h >= entries.GetSize()) return 0;
    const std::uint32_t n = MembersOf(entries, h, m);
    for (std::uint64_t j = 0; j < n;) {
        const auto k = static_cast<std::uint32_t>(h + 1 + j);
        std::uint32_t g = 0;
        if (NestedCount(entries, k, g)) {
            const CResLock nested = NestedDict(offsets, entries.GetName(k));
            // The resource check bounds how deep dictionaries nest, and
            // each level starts further into the table, so this ends.
            if (!nested.IsEmpty())
                j = Step(j, BindNestedGroup(list, nested, entries, k, g, r));
            else
                j = Step(j, g);
        } else {
            const HStr name = entries.GetName(k); // a copy: binding may grow the definition registry
            if (MemberMatches(entries, k, name)) BindProperty(list, offsets, k, name, r);
            ++j;
        }
    }
    return n;
}

// The list is grouped by property, not by node: the first node that offers a property creates its
// group, and later ones append to it. Each bind pairs the offset found in the head with the table
// entry k that matches it.
void CHeadManager::BindProperty(TBindList& list, const CResLock& offsets, std::uint32_t k, const HStr& name,
                                std::uint32_t r) const
{
    std::uint32_t offset = 0;
    if (!THeadUtils::FindOffset(offsets, name, offset)) return;
    std::uint32_t at = list.FindGroup(name);
    if (at == TBindList::INVALID_PROPERTY) {
        TInfo info;
        info.mPropId = static_cast<std::int32_t>(BindImpl::GetPropIdByName(Registry(), name));
        (void)info.mBinds.reserve(r); // a hint: binds grow on demand
        at = list.AddDef(CPropDef(name, PropTypeOf<TInfo>()), &info);
        if (at == TBindList::INVALID_PROPERTY) return;
    }
    // Write access marks the entry modified.
    // A bind without room leaves the property unanimated by this track.
    if (TInfo* group = list.GetGroupForWrite(at)) (void)group->mBinds.push_back(TBindAnim{offset, k});
}

CPropTable CHeadManager::CreateDefaultTable(const CResLock& anim) const
{
    std::uint32_t a = 0;
    const CResLock head = GetHeader(a, anim);
    return CreateDefaultTable(head, a);
}

// Adds up the bytes CreateDefaultTable is going to need, so its range and the pairs it passes over
// should stay in step with that method. The result only feeds a reserve.
std::uint32_t CHeadManager::ComputeTableSize(const CResLock& head, std::uint32_t a) const
{
    const CPropRegistry* registry = Registry();
    const std::uint32_t end = THeadUtils::SubtreeEnd(head, a);
    const std::uint64_t headerBytes = ptable_raw::kEntrySize + PropTypeOf<unsigned int>()->GetSlotSize();
    std::uint64_t total = 0;
    for (std::uint32_t i = a; i < end; i += 2) {
        total += headerBytes;
        const CResLock offsets = THeadUtils::GetOffsets(head, i);
        const std::uint32_t pairs = offsets.GetCount();
        for (std::uint32_t p = 0; p < pairs && registry; ++p) {
            if (offsets.DictVal(p).GetType() == res::eDict) continue;
            const CPropType* type = registry->GetTypeOf(offsets.DictKey(p).AsStrId(HStr()));
            if (type) total += ptable_raw::kEntrySize + type->GetSlotSize();
        }
    }
    // The sum runs in 64 bits; one past the 32-bit range turns into 0, which reserves nothing and
    // leaves growth to the inserts.
    return total > 0xFFFFFFFFull ? 0u : static_cast<std::uint32_t>(total);
}

// Lays out one group per node, a header followed by a member for each property whose type is
// registered, which is the form DoBinding reads back. Nested dictionaries get no entries. An empty
// subtree or a failed MakeImp returns the table as it is, with no groups.
CPropTable CHeadManager::CreateDefaultTable(const CResLock& head, std::uint32_t a) const
{
    CPropTable table;
    const CPropRegistry* registry = Registry();
    const std::uint32_t end = THeadUtils::SubtreeEnd(head, a);
    if (a >= end || !table.MakeImp()) return table;
    table.GetPTable()->mRaw.reserve(ComputeTableSize(head, a));
    for (std::uint32_t i = a; i < end; i += 2) {
        const std::uint32_t header = table.Add<unsigned int>(THeadUtils::GetName(head, i), 0u);
        if (header == CPropTable::INVALID_PROPERTY) break;
        std::uint32_t appended = 0;
        const CResLock offsets = THeadUtils::GetOffsets(head, i);
        const std::uint32_t pairs = offsets.GetCount();
        for (std::uint32_t p = 0; p < pairs && registry; ++p) {
            if (offsets.DictVal(p).GetType() == res::eDict) continue;
            const HStr key = offsets.DictKey(p).AsStrId(HStr());
            const CPropType* type = registry->GetTypeOf(key);
            if (!type) continue;
            const CPropDef def(key, type);
            if (def.IsEmpty() || !table.GetPTable()->insert(table.GetSize(), &def, 1)) continue;
            ++appended;
        }
        // The header went in with 0 and gets its count only now, as pairs may have been skipped: 5
        // pairs with one nested dictionary and one unregistered name leave 3. The pointer is
        // fetched after the inserts because they can move the storage.
        if (unsigned int* value = table.GetValueAs<unsigned int>(header)) *value = appended;
    }
    return table;
}

bool CHeadManager::CheckBindProperty(const CResLock& offsets, const HStr& name) const
{
    std::uint32_t offset = 0;
    return THeadUtils::FindOffset(offsets, name, offset);
}

// One member that binds is enough for the whole group. A group without members passes too, also
// when its header is the table's last entry and claims some.
bool CHeadManager::CheckBindGroup(const CResLock& offsets, const CPropTableConst& entries, std::uint32_t h,
                                  std::uint32_t m) const
{
    if (h >= entries.GetSize()) return false;
    const std::uint32_t n = MembersOf(entries, h, m);
    if (n == 0) return true;
    bool any = false;
    for (std::uint64_t j = 0; j < n;) {
        const auto k = static_cast<std::uint32_t>(h + 1 + j);
        std::uint32_t g = 0;
        if (NestedCount(entries, k, g)) {
            const CResLock nested = NestedDict(offsets, entries.GetName(k));
            if (!nested.IsEmpty() && CheckBindNestedGroup(nested, entries, k, g)) any = true;
            j = Step(j, g);
        } else {
            const HStr name = entries.GetName(k); // a copy: binding may grow the definition registry
            if (MemberMatches(entries, k, name) && CheckBindProperty(offsets, name)) any = true;
            ++j;
        }
    }
    return any;
}

bool CHeadManager::CheckBindNestedGroup(const CResLock& offsets, const CPropTableConst& entries, std::uint32_t h,
                                        std::uint32_t m) const
{
    return CheckBindGroup(offsets, entries, h, m);
}

bool CHeadManager::CheckBinding(const CResLock& head, std::uint32_t a, const CPropTableConst& table) const
{
    const std::uint32_t count = THeadUtils::GetCount(head);
    // With no matching group the answer stays true. After that the order matters: a group that
    // fails followed by one that binds gives true, and the reverse gives false. Groups named
    // gid_Root have no say.
    bool result = true;
    const std::uint32_t n = table.GetSize();
    for (std::uint64_t i = 0; i < n;) {
        const auto at = static_cast<std::uint32_t>(i);
        std::uint32_t m = 0;
        // An entry that is no header gives the count and an m of 0, so it is passed over singly,
        // where DoBinding gives up on the table.
        const std::uint32_t node = MatchNode(head, a, table, at, m);
        // Each group whose node is found replaces the answer with its own.
        if (node < count && table.GetName(at) != gid_Root)
            result = CheckBindGroup(THeadUtils::GetOffsets(head, node), table, at, m);
        i = Step(i, m);
    }
    return result;
}

} // namespace qor::anm
