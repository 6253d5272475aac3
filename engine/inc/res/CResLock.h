#pragma once
// Resource locks: the handle through which the engine reads resource data.
//
//   CResLock root(res);                        // or CResLock(ref)
//   int w = root(gid_Width).AsInt(640);        // a missing or mistyped value gives 640
//   CResLock list = root(gid_Items);
//   for (std::uint32_t i = 0; i < list.GetCount(); ++i) Use(list.ArrayVal(i));
//
// A lock names one node of one loaded resource, or nothing (an empty lock).
// While it names a node it holds one count on the resource's lock count,
// which keeps the resource from being collected and from dropping or
// replacing its data (a reload into it is refused).
//
// Lifetime: a lock lives as long as its holder reads the node's data in
// place. That is a local for one read, or a member of an object that reads
// the data throughout its own life (a configuration section read on demand,
// an animation being played, geometry whose arrays point into the data):
// such a member pins the resource for the object's life, and the object
// gives it back (Reset, or its destructor) when it lets go of the data. A
// lock must never outlive the resource object itself, which matters only
// for resources that no manager owns (a CUnmanagedRes, a resource of the
// caller's own). An object that only needs the resource to stay, and may
// see it reloaded between uses, keeps a CResRef and locks it for each read.
//
// Reading never fails loudly: navigation answers an empty lock when nothing
// matches, and every conversion of an empty lock, or of a node that does not
// convert, answers the caller's default. Where a node is "followed", a
// reference node stands for its target, one step only.

#include <cstdint>

#include "numeric/vector.h"
#include "res/BinArray.h"
#include "res/CRes.h"
#include "res/CResData.h"
#include "res/CResRef.h"
#include "res/resFileId.h"
#include "vyn/strings/HashString.h"

namespace qor::res {

class CResLock {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    CResLock() = default;
    // `node` of `res`; empty when either is null, when `res` holds no data,
    // or when `node` is not in its node table.
    CResLock(const CRes* res, const CResData* node);
    // The root; empty when `res` is null or holds no context or no nodes.
    explicit CResLock(const CRes* res);
    // The node a reference names; empty for an empty reference, a resource
    // without data, or an index past its node table.
    CResLock(const CResRef& ref);
    CResLock(const CResLock& other) : CResLock(other.mRes, other.mNode) {}
    CResLock& operator=(const CResLock& other);
    ~CResLock() { Reset(); }

    // A counted reference to the same node (empty for an empty lock).
    operator CResRef() const;

    // Gives the count back; the lock is empty afterwards.
    void Reset()
    {
        if (mNode) mRes->ReleaseLock();
        mRes = nullptr;
        mNode = nullptr;
    }

    // ---- The locked node ----------------------------------------------------
    bool IsEmpty() const { return mNode == nullptr; }
    const CRes* GetRes() const { return mRes; }
    const CResData* GetNode() const { return mNode; }
    // Position in the node table (0 for an empty lock).
    std::uint32_t GetIndex() const { return mNode ? mRes->GetOffset(mNode) : 0u; }
    // The node's type; eNull for an empty lock.
    EType GetType() const { return mNode ? mNode->GetType() : eNull; }
    // The count field: pairs, elements, arguments, text length (0 when empty).
    std::uint32_t GetCount() const { return mNode ? mNode->GetCount() : 0u; }
    // The size field: element size of a binary array, 4 for a typed array.
    std::uint32_t GetSize() const { return mNode ? mNode->GetSize() : 0u; }

    // ---- Navigation -----------------------------------------------------------
    // The value of the first pair whose key is an id node naming `key`, followed.
    CResLock DictFind(const HStrNS& key) const;
    CResLock operator()(const HStrNS& key) const { return DictFind(key); }
    // The key of pair i, as stored, and its value, followed. Empty past the
    // pairs or on a node that is not a dictionary.
    CResLock DictKey(std::uint32_t i) const;
    CResLock DictVal(std::uint32_t i) const;
    // The interned item of every pair's key, in pair order, into `items`
    // (room for `capacity`): what DictKey(i).AsStrId(HStrNS()).GetItem()
    // gives for an id key, `other` for a key of any other kind. One pass
    // without a lock per key, for readers that match many keys. False
    // (nothing written) on a node that is not a dictionary or that has more
    // pairs than `capacity`.
    [[nodiscard]] bool DictKeyItems(const void** items, std::uint32_t capacity, const void* other) const;
    // Element i of a plain array, followed. Empty past the elements or on any
    // other node (typed and binary arrays have no element nodes: AsBinArray).
    CResLock ArrayVal(std::uint32_t i) const;

    // ---- Conversions ----------------------------------------------------------
    // Numbers: a number node with count 0 holds its value; one with count
    // n > 0 is an array read through its element 0. Between number types:
    // integer bits are kept, integers convert to float, and floats truncate
    // toward zero with saturation (NaN gives 0, negatives give 0 as unsigned).
    std::uint32_t AsUnsigned(std::uint32_t def) const;
    int AsInt(int def) const;
    float AsFloat(float def) const;
    // Numbers: non-zero (a float below 1.0 is false). Ids: true for "true",
    // false for "false" in any letter case; other ids and nodes: `def`.
    bool AsBool(bool def) const;
    // Texts: an id's text (lives with the id's interned item), a string's
    // text (lives with the resource's data block), or a file id's full name
    // (kept by the context's file id, so it lives with the resource's
    // context; a name too long for resFileId::kFullNameSize gives `def`).
    const char* AsChar(const char* def) const;
    HStrNS AsStrId(const HStrNS& def) const;
    // A file id node's entry; an id's or a string's text taken as a full path.
    resFileId AsFile(const resFileId& def) const;
    // Typed arrays as {contents, 4, n}; binary arrays as {contents, e, n}.
    BinArray AsBinArray(const BinArray& def) const;
    // From the first N elements of a typed array (converted to float), the
    // first 4N bytes of a binary array read as floats, or the first N
    // elements of a plain array (each a number, followed; other elements give
    // the default's component). Shorter arrays and single values: `def`.
    GVec2<float> AsVec2(const GVec2<float>& def) const;
    GVec3<float> AsVec3(const GVec3<float>& def) const;
    GVec4<float> AsVec4(const GVec4<float>& def) const;

    // ---- Other ----------------------------------------------------------------
    // Deep comparison of the two locked subtrees: values by content, pairs
    // and elements by position (values and elements followed, keys not),
    // references and nulls always equal, the unused codes never.
    bool operator==(const CResLock& other) const;
    bool operator!=(const CResLock& other) const { return !(*this == other); }

    // OnOpen with the locked node, its walk, then OnClose; false when empty,
    // for a null `e`, or as soon as a callback answers 0.
    [[nodiscard]] bool Enumerate(CRes::IEnumerate* e) const;

private:
    // `node` known to lie in `res`'s node table (res holds data).
    struct TInTable {};
    CResLock(const CRes* res, const CResData* node, TInTable) : mRes(res), mNode(node) { mRes->AddLock(); }

    const CRes* mRes = nullptr;
    const CResData* mNode = nullptr;
};

} // namespace qor::res
