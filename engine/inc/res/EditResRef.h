#pragma once
// Handle on one cell of an editable resource (res/EditRes.h).
//
// A handle is a resource pointer and a cell index; it owns nothing and does
// not keep the resource alive. Every handle whose mBase is set counts once in
// that resource's mRefCount, from construction or assignment to destruction
// or reassignment. Old indices name nothing after the resource's Clear; the
// operations below then refuse or answer defaults.
//
// The target. When the handle's cell is a reference with a path, every
// operation (except the walks) works on the cell the reference names, with
// references reached through references followed too; otherwise on the cell
// itself (a reference without a path is its own target). A reference whose
// path names nothing (or loops) has no target: edits through it refuse,
// lookups answer the empty handle and getters the caller's default.
//
// Attached / detached: a cell hangs under at most one container (its mParent).
// New cells are detached; Add, Insert, AddPair and InsertPair attach, Erase,
// ErasePair and Clear detach. Detached cells stay in the resource's table.
// Every check is made before anything changes: a false result leaves the
// containers and their cells as they were. Attaching a cell under itself or
// under one of its own descendants is refused, so the cells stay a tree.

#include <cstdint>

#include "numeric/vector.h"
#include "res/CResContext.h"
#include "res/TEditCell.h"
#include "res/resFileId.h"
#include "vyn/strings/HashString.h"

namespace qor::res {

class EditRes;
class CResLock;
class CRes;

// Empty tags that select what EditRes::Create and SetVal make.
struct Ref {};
struct Array {};
struct Dict {};

class EditResRef {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    // Results of the typed shortcuts (defined below the class).
    struct CAddResult;
    struct CAddPairResult;

    // Callbacks of the walks. Each answers true to go on; the defaults do
    // nothing and answer true. The handle passed is valid during the call.
    class IEnumerate {
    public:
        virtual ~IEnumerate();
        virtual bool OnOpen(const EditResRef& cell);
        virtual bool OnDictOpen(const EditResRef& cell);
        virtual bool OnDictClose(const EditResRef& cell);
        virtual bool OnArrayOpen(const EditResRef& cell);
        virtual bool OnArrayClose(const EditResRef& cell);
        virtual bool OnRefOpen(const EditResRef& cell);
        virtual bool OnRefClose(const EditResRef& cell);
        virtual bool OnKey(const EditResRef& cell);
        virtual bool OnVal(const EditResRef& cell);
        virtual bool OnFnOpen(const EditResRef& cell);
        virtual bool OnFnClose(const EditResRef& cell);
        virtual bool OnClose();
    };

    EditResRef() = default;
    inline EditResRef(EditRes* base, std::uint32_t offset);
    inline EditResRef(const EditResRef& other);
    inline ~EditResRef();
    inline EditResRef& operator=(const EditResRef& other);

    bool IsEmpty() const { return mBase == nullptr; }
    explicit operator bool() const { return mBase != nullptr; }
    EditRes* GetBase() const { return mBase; }
    std::uint32_t GetOffset() const { return mOffset; }
    // The handle's cell as stored (null for the empty handle or a stale index).
    inline TEditCell* GetCell() const;
    // The target cell (see above), or null when there is none.
    const TEditCell* GetTargetCell() const;

    // ---- Editing (all refuse with false and change nothing) ---------------
    // Appends `elem` to a plain array or function target. On a reference
    // without a path, an array `elem` becomes the reference's path instead.
    // Refused for a cell of another resource, an attached cell, or a
    // container of another kind.
    [[nodiscard]] bool Add(const EditResRef& elem);
    // As Add, before child `pos` (pos 0 for a reference's path). Refused when
    // pos is past the last child.
    [[nodiscard]] bool Insert(unsigned pos, const EditResRef& elem);
    // Adds a pair to a plain dictionary target. When a key equal to `key` is
    // already there nothing is added and the result is whether the stored
    // value equals `value` (deep comparison). Keys are unsigned, int, float,
    // string, id or file-id cells; only unsigned scalars, ids and file ids are
    // ever found again (Find), so equal int, float or string keys add twice.
    [[nodiscard]] bool AddPair(const EditResRef& key, const EditResRef& value);
    // As AddPair for a key the caller knows no key of the dictionary equals
    // (a writer that tracks the keys it added): the search for an equal key
    // is skipped, every other check of AddPair is made. A key that is in
    // fact present is then listed twice.
    [[nodiscard]] bool AppendNewPair(const EditResRef& key, const EditResRef& value);
    // As AddPair at pair position `pos`. An equal key already present fails,
    // except when `key` and `value` are that pair's own cells: the pair then
    // moves to `pos` (counted after taking it out).
    [[nodiscard]] bool InsertPair(unsigned pos, const EditResRef& key, const EditResRef& value);
    // Takes `elem` out of a plain array or function target and detaches it.
    [[nodiscard]] bool Erase(const EditResRef& elem);
    // `key` is a key cell of the dictionary target: removes its pair and
    // detaches key and value. Refused when Find(key) finds nothing (int,
    // float and string keys cannot be erased this way).
    [[nodiscard]] bool ErasePair(const EditResRef& key);
    // Detaches every child of a plain dictionary, plain array or function
    // target and empties it (storage kept); false for any other cell.
    [[nodiscard]] bool Clear();

    // ---- Lookup -------------------------------------------------------------
    // Value of the first pair of the dictionary target whose key equals `key`
    // (a cell of any editable resource, its reference followed): ids by
    // interned item, file ids by their three names, unsigned scalars by
    // value. Other key types never match. Empty handle when none.
    EditResRef Find(const EditResRef& key) const;

    // ---- Typed shortcuts (value cells are made by EditRes::Create) ---------
    template <class T> [[nodiscard]] CAddResult Add(const T& value);
    template <class K, class V> [[nodiscard]] CAddPairResult AddPair(const K& key, const V& value);
    template <class K> [[nodiscard]] CAddPairResult AddPair(const K& key, const EditResRef& value);
    template <class K> [[nodiscard]] CAddPairResult InsertPair(unsigned pos, const K& key, const EditResRef& value);
    // Erases the first pair whose key reads as `key` (id keys give their id,
    // every other key the empty name); false when none matches.
    template <class K> [[nodiscard]] bool ErasePair(const K& key);

    // Retypes the handle's cell (EditRes::SetType) and empties it. The
    // function form also names the function (added to the context).
    template <class T> [[nodiscard]] bool SetVal(const T& value);

    // ---- Getters: the default for an empty handle, a reference without a
    // target, or a type the getter does not read. Typed arrays read as their
    // first element wherever a scalar of their type is read. ---------------
    unsigned AsUnsigned(unsigned def) const;
    int AsInt(int def) const;
    float AsFloat(float def) const;
    bool AsBool(bool def) const;
    // Id: its text. String: its text in the resource's character pool, valid
    // until text is next added to the pool. File id: its full name as the
    // context's file id keeps it (resFileId::GetFullText), valid while the
    // context keeps that id.
    const char* AsChar(const char* def) const;
    HStrNS AsStrId(const HStrNS& def) const;
    resFileId AsFile(const resFileId& def) const;
    GVec2<float> AsVec2(const GVec2<float>& def) const;
    GVec3<float> AsVec3(const GVec3<float>& def) const;
    GVec4<float> AsVec4(const GVec4<float>& def) const;

    // ---- Comparison -----------------------------------------------------------
    // Deep comparison within one resource: handles on two resources are never
    // equal; two empty handles are. Float scalars compare as numbers (NaN
    // unequal, 0.0 == -0.0), typed arrays bitwise; null cells are unequal to
    // everything. References met on both sides in a loop compare equal.
    bool operator==(const EditResRef& other) const;
    bool operator!=(const EditResRef& other) const { return !(*this == other); }
    // Deep comparison with a loaded node and its children.
    bool operator==(const CResLock& node) const;
    bool operator!=(const CResLock& node) const { return !(*this == node); }

    // ---- Walks -------------------------------------------------------------------
    // OnOpen(this), the child-first or parent-first walk, then OnClose; false
    // as soon as a callback answers false. The walks report the handle's cell
    // as stored: a reference is reported as a reference.
    [[nodiscard]] bool Enumerate(IEnumerate& e, bool childFirst) const;
    // Every key and value of a container is announced (OnKey / OnVal) before
    // the walk descends into any value.
    [[nodiscard]] bool Enumerate_ParentFirst(IEnumerate& e) const;
    // Each value is walked right after its key; leaf cells are reported by OnVal.
    [[nodiscard]] bool Enumerate_ChildFirst(IEnumerate& e) const;

    // Written with the binarizer: converts the subtree below this cell into `res`.
    [[nodiscard]] bool Binarize(CRes& res, bool resolveRefs) const;

    EditRes* mBase = nullptr;
    std::uint32_t mOffset = 0;

private:
    // Index of the target, or false when there is none.
    bool TargetIndex(std::uint32_t& out) const;
    // Appends the pair to dictionary cell `t` once the key is known to be new.
    bool AppendPairAt(std::uint32_t t, const EditResRef& key, const EditResRef& value);
};

// Result of Add<T>: the new cell attached (mRef) or not (mRef empty).
struct EditResRef::CAddResult {
    bool mSuccess = false;
    EditResRef mRef;

    explicit operator bool() const { return mSuccess; }
};

// Result of the pair shortcuts. On failure mKey is empty, and mVal is empty
// when the shortcut made the value, else a copy of the value handle given.
struct EditResRef::CAddPairResult {
    bool mSuccess = false;
    EditResRef mKey;
    EditResRef mVal;

    explicit operator bool() const { return mSuccess; }
};

} // namespace qor::res

// The resource completes the handle's inline members and templates.
#include "res/EditRes.h"
