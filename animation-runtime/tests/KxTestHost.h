// A small stand-in for the host's character-animation control: memory hooks
// that count what they hand out (and can be told to fail), a clip table the
// runtime's requests are answered from, and a runtime started for each test.
#pragma once

#include "kxCharacterControl.h"
#include "kxManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace kxtest {

struct HostMemory {
    static inline int sLiveBlocks = 0;
    static inline bool sFailAligned = false;

    static void* alloc(size_t size) { return alignedAlloc(size, 16); }
    static void* alignedAlloc(size_t size, size_t alignment)
    {
        if (sFailAligned)
            return nullptr;
        if (alignment < sizeof(void*))
            alignment = sizeof(void*);
        void* p = nullptr;
        if (posix_memalign(&p, alignment, size ? size : 1) != 0)
            return nullptr;
        ++sLiveBlocks;
        return p;
    }
    static void* calloc(size_t size)
    {
        void* p = alignedAlloc(size, 16);
        if (p)
            std::memset(p, 0, size);
        return p;
    }
    static void free(void* p)
    {
        if (p)
            --sLiveBlocks;
        std::free(p);
    }
    static void* copy(void* d, const void* s, size_t n) { return std::memcpy(d, s, n); }

    static const QVP::Memory::Config& config()
    {
        static const QVP::Memory::Config c = {alloc, alignedAlloc, calloc, free, copy, copy};
        return c;
    }
};

class TestHost : public KX::ICharacterControlHost {
public:
    const QVP::Memory::Config* memoryConfig() const override { return &HostMemory::config(); }
    KX::AnimSourceBase* loadAnimation(uint32_t animId) override
    {
        auto it = mClips.find(animId);
        if (it == mClips.end())
            return nullptr;
        ++mRefs[animId];
        return it->second;
    }
    void unloadAnimation(uint32_t animId, KX::AnimSourceBase*) override { --mRefs[animId]; }

    std::map<uint32_t, KX::AnimSourceBase*> mClips;
    std::map<uint32_t, int> mRefs;
};

// Starts the runtime on the test host for each test and ends it afterwards,
// checking that every block the runtime took was given back.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostMemory::sFailAligned = false;
        mBlocksBefore = HostMemory::sLiveBlocks;
        ASSERT_TRUE(KX::startRuntimeForHost(mHost));
    }
    void TearDown() override
    {
        EXPECT_TRUE(KX::Manager::termKalvexLib());
        EXPECT_EQ(HostMemory::sLiveBlocks, mBlocksBefore) << "the runtime leaked host memory";
    }

    TestHost mHost;
    int mBlocksBefore = 0;
};

} // namespace kxtest
