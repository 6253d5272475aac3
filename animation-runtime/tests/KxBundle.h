// The test host's bundle reader: records held in 128-aligned blocks,
// located by asset type, registered under their object ids with a reference
// count, and released in the reverse way.
#pragma once

#include "kxAssetRecords.h"
#include "kxManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kxtest {

struct AlignedBlock {
    AlignedBlock() = default;
    AlignedBlock(const void* bytes, size_t n) { assign(bytes, n); }
    void assign(const void* bytes, size_t n)
    {
        size = n;
        const size_t rounded = (n + 127) / 128 * 128 + 128;
        p.reset(static_cast<uint8_t*>(std::aligned_alloc(128, rounded)));
        std::memset(p.get(), 0, rounded);
        if (n && bytes)
            std::memcpy(p.get(), bytes, n);
    }
    uint8_t* data() const { return p.get(); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(p.get(), p.get() + size); }

    struct Free {
        void operator()(uint8_t* q) const { std::free(q); }
    };
    std::unique_ptr<uint8_t, Free> p;
    size_t size = 0;
};

struct BundleRecord {
    int32_t objectId;
    uint32_t assetType;
    AlignedBlock block;
};

// Locates and registers each record in order; stops at the first that does
// not locate or register, and returns how many were taken.
inline size_t loadBundle(std::vector<BundleRecord>& records)
{
    size_t taken = 0;
    for (BundleRecord& r : records) {
        if (!KX::Manager::objectIsRegistered(r.objectId)) {
            if (!KX::locateAssetRecord(r.assetType, r.block.data(), uint32_t(r.block.size)))
                break;
            if (!KX::Manager::registerObject(r.block.data(), r.assetType, r.objectId))
                break;
        }
        KX::Manager::incObjectRefCount(r.objectId);
        ++taken;
    }
    return taken;
}

// Whether n bytes at a and b are the same bits.
inline bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

inline void releaseBundle(std::vector<BundleRecord>& records, size_t taken)
{
    for (size_t i = 0; i < taken; ++i) {
        BundleRecord& r = records[i];
        if (KX::Manager::decObjectRefCount(r.objectId) == 0) {
            EXPECT_TRUE(KX::dislocateAssetRecord(r.assetType, r.block.data()));
            EXPECT_TRUE(KX::Manager::unregisterObject(r.objectId));
        }
    }
}

} // namespace kxtest
