#pragma once
// The head registry and the channel binder.
//
// Registry: animations made for one skeleton share one head file. The
// registry holds, per head file, a lock on the file's "AnmHeader" array (so
// the file stays loaded) and the number of animations that registered it.
//
// Binder: turns (head, target property table) into a bind list that names,
// for every bound property, the channel offset and the table entry of each
// bind; builds default target tables from a head; and checks whether a head
// binds to a table. The target table is a run of groups (see
// anm/util/anmTableHeaders.h): a header entry names a head node, its members
// name properties of that node's "Offset" dictionary, or nested groups.
// A member binds only when its entry has the value type that the animatable
// property registry gives its name (either variant); members of other types,
// and names the registry does not know, stay unbound. Member counts that run
// past the table are cut to the entries that follow their header.
//
// Failures are empty locks, empty readers, false and empty bind lists;
// nothing is reported. Main thread only.

#include <cstdint>

#include "anm/util/BindList.h"
#include "dtl/vector.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {

class CPropRegistry;
class IAnimParts;

namespace BindImpl {
// Registry index of `name` among the animatable properties of `registry`;
// the registry's count when absent (0 without a registry).
std::uint32_t GetPropIdByName(const CPropRegistry* registry, const vyn::HashString<vyn::CHStrMgrNS>& name);
} // namespace BindImpl

class CHeadManager {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using CResLock = res::CResLock;
    using TBindList = CBindList<TBindAnim>;

    struct THeadInfo {
        resFileId mFile;          // matched on folder, name and extension
        CResLock mHead;           // the head file's "AnmHeader" array
        std::uint32_t mCount = 0; // animations holding the head
    };

    // The head registry of the module whose parts are `parts`: the property
    // registry and the head files are reached through them (the module makes
    // its registry, which lives no longer than the parts).
    explicit CHeadManager(IAnimParts& parts) : mParts(parts) {}
    // Releases every head (locks and names).
    ~CHeadManager() = default;
    CHeadManager(const CHeadManager&) = delete;
    CHeadManager& operator=(const CHeadManager&) = delete;

    // ---- Registry ---------------------------------------------------------------
    // Registers one more holder of head file `file` and answers the lock on
    // its "AnmHeader". A file not yet registered is read as a plain document
    // through the animation manager; it is registered (count 1) only when its
    // root holds an "AnmHeader" array. Empty on failure (nothing registered).
    CResLock RegisterHeader(const resFileId& file);
    // Drops one holder; the entry goes at 0 (later entries move down one place).
    void UnRegisterHeader(const resFileId& file);
    // Index of `file`'s entry, or GetHeadCount().
    std::uint32_t FindFromFile(const resFileId& file) const;
    std::uint32_t GetHeadCount() const { return mHeads.size(); }
    const THeadInfo* GetHeadInfo(std::uint32_t i) const { return i < mHeads.size() ? &mHeads[i] : nullptr; }

    // The head of the animation `lock` points into, and in `index` the chunk
    // index to start at: 0, or for a lock on a node's info dictionary of an
    // inline head, that node's "NodeId" (an odd or out-of-range "NodeId"
    // answers empty). A head file is found among the registered ones only.
    // Empty when `lock` is not on an animation resource or has no usable
    // head; `index` is then unchanged.
    CResLock GetHeader(std::uint32_t& index, const CResLock& lock) const;

    // ---- Binding ----------------------------------------------------------------
    // GetHeader, then CreateBind on it.
    TBindList CreateBind(const CResLock& anim, const CPropTableConst& table) const;
    // A bind list of `table` against the subtree of `head` at chunk index `a`.
    // Empty when the table is empty or null, the head is empty, or the
    // table's top level holds an entry that is no group header.
    TBindList CreateBind(const CResLock& head, std::uint32_t a, const CPropTableConst& table) const;
    // Binds every group of `entries` into `list`; false at a top-level entry
    // that is no group header (`list` may then hold a partial binding).
    [[nodiscard]] bool DoBinding(TBindList& list, const CResLock& head, std::uint32_t a,
                                 const CPropTableConst& entries) const;
    // Binds the members of the group whose header is entry `h` with member
    // count `m` against `offsets`. `r` is the room given to new bind vectors.
    void BindGroup(TBindList& list, const CResLock& offsets, const CPropTableConst& entries, std::uint32_t h,
                   std::uint32_t m, std::uint32_t r) const;
    // The same for a nested group; answers the member count it covered.
    std::uint32_t BindNestedGroup(TBindList& list, const CResLock& offsets, const CPropTableConst& entries,
                                  std::uint32_t h, std::uint32_t m, std::uint32_t r) const;
    // Appends {offset of `name` in `offsets`, k} to the list entry of `name`
    // (created when missing); nothing when `offsets` has no channel `name`.
    void BindProperty(TBindList& list, const CResLock& offsets, std::uint32_t k, const HStr& name,
                      std::uint32_t r) const;

    // ---- Default tables -----------------------------------------------------------
    // GetHeader, then CreateDefaultTable on it.
    CPropTable CreateDefaultTable(const CResLock& anim) const;
    // A table with, per node of the subtree at `a` in pre-order, an
    // `unsigned int` header named by the node whose value is the number of
    // entries that follow for the node, then one entry per "Offset" key that
    // names a registered property, of the registered type and holding its
    // default value. Empty for an empty head.
    CPropTable CreateDefaultTable(const CResLock& head, std::uint32_t a) const;
    // Bytes that CreateDefaultTable(head, a) stores (entries and value slots).
    std::uint32_t ComputeTableSize(const CResLock& head, std::uint32_t a) const;

    // ---- Binding checks -------------------------------------------------------------
    // Walks the groups as DoBinding does; every group (other than one named
    // "Root") whose node is found replaces the answer with whether it binds
    // anything. True when no group's node is found.
    bool CheckBinding(const CResLock& head, std::uint32_t a, const CPropTableConst& table) const;
    bool CheckBindGroup(const CResLock& offsets, const CPropTableConst& entries, std::uint32_t h,
                        std::uint32_t m) const;
    bool CheckBindNestedGroup(const CResLock& offsets, const CPropTableConst& entries, std::uint32_t h,
                              std::uint32_t m) const;
    bool CheckBindProperty(const CResLock& offsets, const HStr& name) const;
    // The node of the group whose header is entry `i` and in `m` its member
    // count; the head's count (and m = 0) for an entry that is no header or
    // a node that is not found.
    std::uint32_t MatchNode(const CResLock& head, std::uint32_t a, const CPropTableConst& entries, std::uint32_t i,
                            std::uint32_t& m) const;

    dtl::svector<THeadInfo> mHeads;

private:
    // Whether entry k may receive the channel `name`: its value type is the
    // registered type of the name.
    bool MemberMatches(const CPropTableConst& entries, std::uint32_t k, const HStr& name) const;
    const CPropRegistry* Registry() const;

    IAnimParts& mParts;
};

} // namespace qor::anm
