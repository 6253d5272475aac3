// libFuzzer target: the character bundle reader from untrusted bytes. The
// bundle is copied into a 16-aligned block of exactly its size, so any read
// or step past it is caught. Every record handed out must lie inside the
// block; an animation-file table among them is copied into a block of its
// own size and must be refused by its locate or answer its look-ups.
#include "QVMemory.h"
#include "kxAnimFileLookup.h"
#include "kxManager.h"
#include "kxSimpleBundle.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct AlignedBlock {
    explicit AlignedBlock(size_t n) : p(static_cast<uint8_t*>(std::aligned_alloc(16, n ? (n + 15) / 16 * 16 : 16))) {}
    ~AlignedBlock() { std::free(p); }
    AlignedBlock(const AlignedBlock&) = delete;
    AlignedBlock& operator=(const AlignedBlock&) = delete;
    uint8_t* p;
};

void probeFileTable(const void* payload, uint32_t size)
{
    // A block of exactly the record's size, not the rounded allocation, is
    // what locate is told it may use.
    AlignedBlock copy(size);
    if (size) std::memcpy(copy.p, payload, size);
    auto* table = reinterpret_cast<KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup*>(copy.p);
    if (!table->locate(size)) return;
    volatile size_t sink = 0;
    const QVP::StringTable* names = table->getTable(0);
    for (uint32_t i = 0; i < names->getNumEntries(); ++i) {
        const uint32_t id = names->getID(i);
        sink = sink + std::strlen(table->getFilename(id)) + std::strlen(table->getFormatType(id));
    }
    sink = sink + std::strlen(table->getFilename(0xFFFFFFFEu));
    (void)table->getInstanceMemoryRequirements();
    if (!table->dislocate() || !table->locate(size)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QVP::Memory::init();
    // Corrupt bundles are the common case here: keep their message off the
    // console.
    KX::UTILS::g_SBLogger.init(nullptr, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    AlignedBlock bundle(size);
    if (size) std::memcpy(bundle.p, data, size);
    KX::UTILS::SimpleBundleReader reader(bundle.p, uint32_t(size));
    uint32_t type = 0, id = 0, dataSize = 0;
    const uint8_t* guid = nullptr;
    void* payload = nullptr;
    const uint8_t* lastEnd = bundle.p;
    while (reader.readNextObject(type, id, guid, payload, dataSize)) {
        const auto* at = static_cast<const uint8_t*>(payload);
        // In order, inside the block, header right before the payload.
        if (guid < lastEnd || at != guid + 24 || at + dataSize > bundle.p + size) std::abort();
        lastEnd = at + dataSize;
        if (type == KX::Manager::kAsset_AnimIdToFileNameLookup) probeFileTable(payload, dataSize);
    }
    return 0;
}
