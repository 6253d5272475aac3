#pragma once
// Resource nodes: the fixed-size records that every loaded resource packs
// into one node table, node 0 being the root.
//
// A node is two little-endian 32-bit words. The first word holds the type
// (bits 28-31), the size field (bits 21-27, 0 to 127) and the count field
// (bits 0-20, 0 to 2^21 - 1); the second word a value, an index or a signed
// node offset, by type:
//
//   type       size field              count field           second word
//   unsigned   0 single, 4 array       0 single, n elements  value | data-pointer index
//   int        as unsigned             as unsigned           value | data-pointer index
//   float      as unsigned             as unsigned           IEEE bits | data-pointer index
//   dict       0                       pairs                 offset of key 0 (key, value, key, ...)
//   array      0 plain, e binary       elements              offset of child 0 | data-pointer index
//   string     0                       text length           string-pointer index
//   id         0                       0                     context id index
//   file id    0                       0                     context file index
//   function   context function index  arguments             offset of argument 0
//   reference  0                       0                     offset of the target
//   null       0                       0                     0
//
// An offset counts nodes from the node that holds it: child k of the node at
// position p is at p + offset + k. A container's children form one run.
// Codes 8 and 11 to 14 are not used; such a node reads as a plain value.

#include <cstdint>
#include <cstring>

#include "res/CRes.h"

namespace qor::res {

enum EType : std::uint32_t {
    eUnsigned = 0,
    eInt = 1,
    eFloat = 2,
    eDict = 3,
    eArray = 4,
    eString = 5,
    eId = 6,
    eFileId = 7,
    eFunction = 9,
    eRef = 10,
    eNull = 15,
};

class CResData {
public:
    static constexpr std::uint32_t kTypeShift = 28;
    static constexpr std::uint32_t kSizeShift = 21;
    static constexpr std::uint32_t kMaxSize = 0x7F;      // size field
    static constexpr std::uint32_t kMaxCount = 0x1FFFFF; // count field
    // A resource names at most this many functions: the index lives in the size field.
    static constexpr std::uint32_t kMaxFunctions = kMaxSize + 1;

    CResData() = default;
    // Size and count are cut to their fields.
    constexpr CResData(std::uint32_t type, std::uint32_t size, std::uint32_t count, std::uint32_t value)
        : mInfo((type << kTypeShift) | ((size & kMaxSize) << kSizeShift) | (count & kMaxCount)), mValue(value)
    {}

    EType GetType() const { return static_cast<EType>(mInfo >> kTypeShift); }
    std::uint32_t GetSize() const { return (mInfo >> kSizeShift) & kMaxSize; }
    std::uint32_t GetCount() const { return mInfo & kMaxCount; }
    std::uint32_t GetValue() const { return mValue; }
    std::int32_t GetInt() const { return static_cast<std::int32_t>(mValue); }
    float GetFloat() const
    {
        float f;
        std::memcpy(&f, &mValue, sizeof f);
        return f;
    }
    // The second word as a signed node offset.
    std::int32_t GetLink() const { return static_cast<std::int32_t>(mValue); }

    // An unsigned, int or float node.
    bool IsNumber() const { return GetType() <= eFloat; }
    // A number node whose count makes it an array (contents in the data area).
    bool IsNumberArray() const { return IsNumber() && GetCount() > 0; }
    bool IsBinaryArray() const { return GetType() == eArray && GetSize() > 0; }
    // Nodes that the second word links to: the children of dictionaries
    // (keys and values), plain arrays and functions.
    std::uint32_t GetChildCount() const
    {
        switch (GetType()) {
        case eDict: return 2u * GetCount();
        case eArray: return GetSize() == 0 ? GetCount() : 0u;
        case eFunction: return GetCount();
        default: return 0u;
        }
    }
    // Child k (k below GetChildCount()) and a reference's target. Only for
    // nodes inside a resource's checked node table.
    const CResData* GetChild(std::uint32_t k) const { return this + GetLink() + static_cast<std::ptrdiff_t>(k); }
    const CResData* GetTarget() const { return this + GetLink(); }
    // A reference stands for its target, one step only; any other node for itself.
    const CResData* Follow() const { return GetType() == eRef ? GetTarget() : this; }

    // Walks this node and everything below it depth-first, calling `e`
    // (see the walk rules in CResData.cpp). True when the walk ran to its
    // end; false when a callback stopped it or `e` is null.
    [[nodiscard]] bool Enumerate(CRes::IEnumerate* e) const;

    // The value node of the first pair whose key is an id node naming `key`
    // (through `res`'s context), as stored: a reference value is answered as
    // the reference. Null when nothing matches or this is not a dictionary.
    const CResData* DictFind(const CRes& res, const vyn::HashString<vyn::CHStrMgrNS>& key) const;

    std::uint32_t mInfo = 0;
    std::uint32_t mValue = 0;
};

static_assert(sizeof(CResData) == 8, "nodes are stored as two 32-bit words");

} // namespace qor::res
