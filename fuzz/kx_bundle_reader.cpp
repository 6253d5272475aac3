// libFuzzer target: the character bundle reader from untrusted bytes. The
// bundle is copied into a 16-aligned block of exactly its size, so any read
// or step past it is caught. Every record handed out must lie inside the
// block; an animation-file table among them is copied into a block of its
// own size and must be refused by its locate or answer its look-ups; a
// table that locates is laid out again by init from its own entries and must
// answer the same. The records read are written back by the bundle writer
// (the GUIDs through their text form) and must read back as they were.
//
// Coverage: animation-runtime/SDK/core/src/kxSimpleBundle.cpp animation-runtime/SDK/core/src/kxAnimFileLookup.cpp
#include "QVMemory.h"
#include "kxAnimFileLookup.h"
#include "kxManager.h"
#include "kxSimpleBundle.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct AlignedBlock {
    explicit AlignedBlock(size_t n) : p(static_cast<uint8_t*>(std::aligned_alloc(16, n ? (n + 15) / 16 * 16 : 16))) {}
    ~AlignedBlock() { std::free(p); }
    AlignedBlock(const AlignedBlock&) = delete;
    AlignedBlock& operator=(const AlignedBlock&) = delete;
    uint8_t* p;
};

// The table laid out again from its entries (ids of the first table, every
// table's string for each) must give each id the same strings.
void relayFileTable(const KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup& table)
{
    using Lookup = KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup;
    const QVP::StringTable* first = table.getTable(0);
    const uint32_t n = first->getNumEntries();
    std::vector<uint32_t> ids(n);
    std::vector<const char*> texts[Lookup::kNumTables];
    for (uint32_t i = 0; i < n; ++i) {
        ids[i] = first->getID(i);
        for (uint32_t t = 0; t < Lookup::kNumTables; ++t) {
            const char* text = table.getTable(t)->getStringForID(ids[i]);
            if (!text) return; // tables that do not share their ids
            texts[t].push_back(text);
        }
    }
    const QVP::Memory::Format f = Lookup::getMemoryRequirements(n, ids.data(), texts[0].data(), texts[1].data(),
                                                                texts[2].data(), texts[3].data());
    AlignedBlock block(f.size);
    QVP::Memory::Resource r{block.p, {f.size, f.alignment}};
    const Lookup* copy =
        Lookup::init(r, n, ids.data(), texts[0].data(), texts[1].data(), texts[2].data(), texts[3].data());
    if (!copy) std::abort();
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t t = 0; t < Lookup::kNumTables; ++t)
            if (std::strcmp(copy->getTable(t)->getStringForID(ids[i]), table.getTable(t)->getStringForID(ids[i])) != 0)
                std::abort();
}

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
    relayFileTable(*table);
}

struct Record {
    uint32_t type, id;
    uint8_t guid[16];
    std::vector<uint8_t> payload;
};

// The GUID's text form (8-4-4-4-12 hexadecimal digits), in upper or lower
// case.
std::string guidText(const uint8_t* guid, bool upper)
{
    static const char* const kDigits[2] = {"0123456789abcdef", "0123456789ABCDEF"};
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[upper][guid[i] >> 4];
        text += kDigits[upper][guid[i] & 15];
    }
    return text;
}

// The records written by the bundle writer read back unchanged.
void rewrite(const std::vector<Record>& records)
{
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    if (!out) return;
    KX::UTILS::SimpleBundleWriter writer(out);
    bool upper = false;
    for (const Record& r : records) {
        const std::string text = guidText(r.guid, upper = !upper);
        if (!writer.write(r.type, r.id, text.c_str(), r.payload.data(), uint32_t(r.payload.size()))) std::abort();
    }
    std::fclose(out);
    AlignedBlock block(size);
    if (size) std::memcpy(block.p, bytes, size);
    std::free(bytes);
    KX::UTILS::SimpleBundleReader reader(block.p, uint32_t(size));
    uint32_t type = 0, id = 0, dataSize = 0;
    const uint8_t* guid = nullptr;
    void* payload = nullptr;
    size_t i = 0;
    for (; reader.readNextObject(type, id, guid, payload, dataSize); ++i) {
        const Record& r = records.at(i);
        if (type != r.type || id != r.id || std::memcmp(guid, r.guid, 16) != 0 || dataSize != r.payload.size() ||
            (dataSize && std::memcmp(payload, r.payload.data(), dataSize) != 0))
            std::abort();
    }
    if (i != records.size()) std::abort();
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
    std::vector<Record> records;
    while (reader.readNextObject(type, id, guid, payload, dataSize)) {
        const auto* at = static_cast<const uint8_t*>(payload);
        // In order, inside the block, header right before the payload.
        if (guid < lastEnd || at != guid + 24 || at + dataSize > bundle.p + size) std::abort();
        lastEnd = at + dataSize;
        records.push_back(Record{type, id, {}, std::vector<uint8_t>(at, at + dataSize)});
        std::memcpy(records.back().guid, guid, 16);
        if (type == KX::Manager::kAsset_AnimIdToFileNameLookup) probeFileTable(payload, dataSize);
    }
    rewrite(records);
    return 0;
}
