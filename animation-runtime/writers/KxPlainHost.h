// A host for programs that run the runtime on records they build or read:
// aligned blocks from the C library, and the clips they hand it by
// animation id. Free of the test framework.
#pragma once

#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxManager.h"
#include "kxNodeRegistration.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace kxtest {

class PlainHost : public KX::ICharacterControlHost {
public:
    static void* alloc(size_t size) { return alignedAlloc(size, 16); }
    static void* alignedAlloc(size_t size, size_t alignment)
    {
        void* p = nullptr;
        return posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size ? size : 1) == 0
                   ? p
                   : nullptr;
    }
    static void* calloc(size_t size)
    {
        void* p = alignedAlloc(size, 16);
        if (p)
            std::memset(p, 0, size);
        return p;
    }
    static void free(void* p) { std::free(p); }
    static void* copy(void* d, const void* s, size_t n) { return std::memcpy(d, s, n); }

    const QVP::Memory::Config* memoryConfig() const override
    {
        static const QVP::Memory::Config c = {alloc, alignedAlloc, calloc, free, copy, copy};
        return &c;
    }
    KX::AnimSourceBase* loadAnimation(uint32_t animId) override
    {
        const auto it = mClips.find(animId);
        return it == mClips.end() ? nullptr : it->second;
    }
    void unloadAnimation(uint32_t, KX::AnimSourceBase*) override {}

    std::map<uint32_t, KX::AnimSourceBase*> mClips;
};

// Starts the runtime on host with everything stored networks refer to:
// locating a network checks its nodes against the registered functions.
// False when a step failed; the runtime may then need ending all the same.
[[nodiscard]] inline bool startRuntimeWithNodeLibrary(PlainHost& host, bool& started)
{
    started = KX::startRuntimeForHost(host);
    return started && KX::registerNodeLibrary() &&
           KX::CoreTaskIDs::registerQVCoreTasks(KX::DispatcherBasic::registerTask);
}

} // namespace kxtest
