#pragma once
// Property definitions and the global property registry.
//
// A definition is a (name, property type) pair registered once and known from
// then on by a 16-bit index; property tables store only that index next to
// each value. Index 0 is the empty definition (empty name, no type).
//
// The registry (`CPropDef::mHolder`) exists between the runtime's start and
// end. Definitions are resolved lazily after start-up, never by a static
// initialiser. Names are case-insensitive hash strings; types compare by
// address, so the direct and the pointer variant of one value type under the
// same name are two definitions.
//
// Main thread only: nothing here takes a lock.

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/strings/HashString.h"
#include "vyn/ptable/CPropType.h"

namespace qor {

using TPropName = vyn::HashString<vyn::CHStrMgrNS>;

class CPropHolder {
public:
    struct TPropInfo {
        TPropName mName;        // one reference held
        const CPropType* mType; // not owned: property types are static singletons
    };

    static constexpr std::uint32_t kBucketCount = 512;
    static constexpr std::uint32_t kReservedRecords = 1024;
    // A 16-bit index addresses at most this many records, the empty one included.
    static constexpr std::uint32_t kMaxRecords = 0x10000;

    // 512 empty buckets, room for 1024 records, and the empty definition at 0.
    CPropHolder();
    // Releases every record's name and frees the records and the buckets.
    ~CPropHolder();
    CPropHolder(const CPropHolder&) = delete;
    CPropHolder& operator=(const CPropHolder&) = delete;

    // Appends a record without looking for an equal pair and files it in its
    // name's bucket. Returns its index, or 0 when no index is left (all 65,536
    // are taken) or memory runs out; the failure is notified and nothing
    // changes.
    std::uint16_t Register(const TPropName& name, const CPropType* type);

    // The first record with the same interned name and the same type pointer,
    // or 0 when there is none.
    std::uint16_t FindByName(const TPropName& name, const CPropType* type) const;

    // The record at `index`; an index without a record reads as the empty
    // definition.
    const TPropInfo& GetInfo(std::uint16_t index) const { return index < mInfos.size() ? mInfos[index] : mInfos[0]; }
    std::uint32_t GetCount() const { return mInfos.size(); }

    // (CRC + length) of the interned name, masked to the bucket count.
    static std::uint32_t BucketOf(const TPropName& name);

    // Creates the one registry in `CPropDef::mHolder` (runtime start) and
    // destroys it again (runtime end). Start returns false when the memory
    // cannot be had or a registry exists already; End does nothing without one.
    [[nodiscard]] static bool StartGlobal();
    static void EndGlobal();

    dtl::vector<std::uint16_t> mBuckets[kBucketCount];
    dtl::vector<TPropInfo> mInfos;
};

class CPropDef {
public:
    // The empty definition.
    CPropDef() = default;
    explicit CPropDef(std::uint16_t index) : mIndex(index) {}
    // Resolves (name, type) to its index, registering it when new. Without a
    // registry, with a null type, or with a full registry the failure is
    // notified and this is the empty definition.
    CPropDef(const TPropName& name, const CPropType* type);

    std::uint16_t GetIndex() const { return mIndex; }
    bool IsEmpty() const { return mIndex == 0; }
    // Name and type from the registry; empty name and null type without one.
    const TPropName& GetName() const;
    const CPropType* GetType() const;

    bool operator==(const CPropDef& other) const { return mIndex == other.mIndex; }
    bool operator!=(const CPropDef& other) const { return mIndex != other.mIndex; }

    // The one registry; null before the runtime starts and after it ends.
    static CPropHolder* mHolder;

    std::uint16_t mIndex = 0;
};

} // namespace qor
