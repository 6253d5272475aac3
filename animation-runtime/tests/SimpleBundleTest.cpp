// Bundle records: the writer's layout, the reader's stride and end rules,
// GUID text to bytes, the animation-file table, and a writer-to-reader round
// trip. Buffers handed to the reader are heap blocks of exactly the bundle's
// size, so a step past the end shows under the address sanitizer.
#include "kxAnimFileLookup.h"
#include "kxAssetRecords.h"
#include "kxSimpleBundle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace simple_bundle_test {

namespace {

using KX::UTILS::SimpleAnimRuntimeIDtoFilenameLookup;
using KX::UTILS::SimpleBundleReader;
using KX::UTILS::SimpleBundleWriter;
using Bytes = std::vector<uint8_t>;

// Mixes upper and lower case digits, as both are accepted.
constexpr const char* kGuid = "0123abcd-4567-89ef-ABCD-0011223344ff";

// Everything written to a temporary stream, read back.
struct WrittenBundle {
    WrittenBundle() : file(std::tmpfile()), writer(file) {}
    // Closing a tmpfile stream also deletes its file, so nothing is left on disk.
    ~WrittenBundle()
    {
        if (file)
            std::fclose(file);
    }
    // Relies on the stream standing at its end after the writes, so ftell gives the full size. A
    // failed ftell returns -1 and yields an empty result.
    Bytes bytes()
    {
        std::fflush(file);
        const long n = std::ftell(file);
        Bytes out(size_t(n > 0 ? n : 0));
        std::rewind(file);
        if (!out.empty())
            EXPECT_EQ(std::fread(out.data(), 1, out.size(), file), out.size());
        // Goes back to the end so that later writes append. A stream open for update also needs a
        // positioning call between a read and the next write.
        std::fseek(file, 0, SEEK_END);
        return out;
    }
    // Must stay declared before writer: members are initialised in declaration order, and writer
    // is constructed from this handle.
    std::FILE* file;
    SimpleBundleWriter writer;
};

// Copies the bytes because the offset need not be aligned for a uint32_t. The caller must keep at
// + 4 within the buffer.
uint32_t u32At(const Bytes& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The payload is kept as an offset from the start of the bundle, since walk frees its block on
// return and a pointer would dangle.
struct ReadRecord {
    uint32_t type, id, size;
    size_t payloadAt;
};

// Walks a bundle held in a block of exactly its size; the records read and
// whether the walk ended corrupt.
struct Walk {
    std::vector<ReadRecord> records;
    bool corrupt;
};
Walk walk(const Bytes& bundle)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bundle.size() ? bundle.size() : 1]);
    if (!bundle.empty())
        std::memcpy(exact.get(), bundle.data(), bundle.size());
    SimpleBundleReader reader(exact.get(), uint32_t(bundle.size()));
    Walk w;
    uint32_t type, id, size;
    const uint8_t* guid;
    void* payload;
    while (reader.readNextObject(type, id, guid, payload, size)) {
        // The GUID starts at byte 8 of the header and the payload at byte 32. The 24 bytes between
        // are 16 of GUID, 4 of size and 4 of marker.
        EXPECT_EQ(guid + 24, static_cast<uint8_t*>(payload));
        w.records.push_back({type, id, size, size_t(static_cast<uint8_t*>(payload) - exact.get())});
    }
    // Once ended, it stays ended.
    EXPECT_FALSE(reader.readNextObject(type, id, guid, payload, size));
    w.corrupt = reader.isCorrupt();
    return w;
}

// Builds a record by hand, without the writer, so the reader is tested against the layout itself.
// The GUID at bytes 8 to 23 stays zero. size must not exceed paddedTo, or the fill loop would
// write past the vector; a caller that wants a false size patches it in afterwards.
Bytes record(uint32_t type, uint32_t id, uint32_t size, uint32_t paddedTo)
{
    Bytes r(32 + paddedTo, 0);
    std::memcpy(r.data(), &type, 4);
    std::memcpy(r.data() + 4, &id, 4);
    std::memcpy(r.data() + 24, &size, 4);
    std::memcpy(r.data() + 28, "????", 4); // the marker is never read
    for (uint32_t i = 0; i < size; ++i)
        r[32 + i] = uint8_t(0xA0 + i);
    return r;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(SimpleBundleWriter, RecordHeaderPayloadAndPaddingFootprint)
{
    // The footprint is the 32-byte header plus the data rounded up to 16. 16 bytes need no padding
    // and give 48; 17 round up to 32 and give 64; 0 adds nothing.
    const struct {
        uint32_t dataSize;
        size_t recordBytes;
    } cases[] = {{0, 32}, {1, 48}, {15, 48}, {16, 48}, {17, 64}, {32, 64}, {33, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataSize);
        Bytes payload(c.dataSize);
        // Starts at 1 so that no data byte looks like the zero padding after it.
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = uint8_t(i + 1);
        WrittenBundle out;
        ASSERT_TRUE(out.writer.write(7, 0x1234, kGuid, payload.data(), c.dataSize));
        const Bytes b = out.bytes();
        ASSERT_EQ(b.size(), c.recordBytes);
        EXPECT_EQ(u32At(b, 0), 7u);
        EXPECT_EQ(u32At(b, 4), 0x1234u);
        EXPECT_EQ(u32At(b, 24), c.dataSize);
        EXPECT_EQ(std::memcmp(b.data() + 28, "++++", 4), 0);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), b.begin() + 32));
        for (size_t i = 32 + c.dataSize; i < b.size(); ++i)
            EXPECT_EQ(b[i], 0) << "padding byte " << i;
    }
}

TEST(SimpleBundleWriter, GuidTextToBytesInTextOrder)
{
    const struct {
        const char* text;
        // Elements left out of an initialiser are zero, so {0xFF} means FF followed by fifteen
        // zeros and {} means sixteen zeros.
        uint8_t bytes[16];
    } cases[] = {
        {"00112233-4455-6677-8899-aabbccddeeff",
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        {"00112233-4455-6677-8899-AABBCCDDEEFF",
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
        // Not a digit counts as 0; the separators are never read.
        {"zz1g2233x4455y6677z8899_AaBbCcDdEeF.",
         {0x00, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0}},
        // A short text ends in zeros instead of reading past it.
        {"ff", {0xFF}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t out[16];
        // The filler shows that all 16 bytes are written: for an empty text, zeros must replace
        // 0x5A rather than happen to be there.
        std::memset(out, 0x5A, sizeof(out));
        SimpleBundleWriter::guidTextToBinary(c.text, out);
        EXPECT_EQ(std::memcmp(out, c.bytes, 16), 0);
    }
    // The first character is the high half: 15 * 16 + 10 = 250, which is 0xFA.
    EXPECT_EQ(SimpleBundleWriter::convertAsciiHexPair('F', 'a'), 0xFA);
    EXPECT_EQ(SimpleBundleWriter::asciiHexToValue('g'), 0);

    WrittenBundle out;
    // A null payload is accepted with size 0, and the record is then the header alone.
    ASSERT_TRUE(out.writer.write(0, 1, cases[0].text, nullptr, 0));
    const Bytes b = out.bytes();
    EXPECT_EQ(std::memcmp(b.data() + 8, cases[0].bytes, 16), 0);
}

TEST(SimpleBundleWriter, ShortWriteReturnsFalse)
{
    // An unbuffered stream over a fixed block takes only what fits.
    for (size_t room : {size_t(20), size_t(40), size_t(60)}) {
        SCOPED_TRACE(room);
        std::vector<char> block(room);
        std::FILE* f = fmemopen(block.data(), block.size(), "w");
        ASSERT_NE(f, nullptr);
        // With buffering, the bytes could wait in memory and the failure would surface only at
        // fclose, after write had returned. The call must come before any other operation on the
        // stream.
        std::setvbuf(f, nullptr, _IONBF, 0);
        const uint8_t payload[20] = {1};
        SimpleBundleWriter writer(f);
        EXPECT_FALSE(writer.write(0, 1, kGuid, payload, sizeof(payload))); // needs 64 bytes
        std::fclose(f);
    }
}

TEST(SimpleBundleReader, StrideAndEndRules)
{
    // Takes 64 bytes: the header, 17 bytes of data and 15 of padding.
    const Bytes a = record(1, 10, 17, 32);
    const Bytes b = record(3, 11, 0, 0);
    // Up to 16 bytes left over count as a normal end, 17 to 31 are corrupt, and from 32 on they
    // are read as a header. The padding belongs to the record: with all 17 data bytes present but
    // the 15 after them missing, the record is still refused.
    const struct {
        const char* name;
        Bytes bundle;
        size_t records;
        bool corrupt;
    } cases[] = {
        {"empty", {}, 0, false},
        {"16 bytes or fewer is empty", Bytes(16, 0xEE), 0, false},
        {"two records", cat({a, b}), 2, false},
        {"16 trailing bytes end normally", cat({a, b, Bytes(16, 0)}), 2, false},
        {"17 trailing bytes cannot hold a header", cat({a, Bytes(17, 0)}), 1, true},
        {"31 trailing bytes cannot hold a header", cat({a, Bytes(31, 0)}), 1, true},
        {"32 trailing zero bytes are one more empty record", cat({a, Bytes(32, 0)}), 2, false},
        {"last padding missing", cat({b, Bytes(a.begin(), a.end() - 1)}), 1, true},
        {"last padding missing, data present", cat({b, Bytes(a.begin(), a.begin() + 32 + 17)}), 1, true},
        {"data cut short",
         cat({b,
              [] {
                  // The header promises 64 bytes, but the cut at 48 leaves only 16 after it.
                  const Bytes r = record(1, 12, 64, 64);
                  return Bytes(r.begin(), r.begin() + 48);
              }()}),
         1, true},
        {"data size far past the end",
         cat({b,
              [] {
                  Bytes r = record(2, 13, 0, 16);
                  // Rounding this up to 16 in 32 bits wraps to 0, which would make the record look
                  // empty and acceptable. The reader must notice that the size exceeds what is
                  // left.
                  const uint32_t huge = 0xFFFFFFF8u;
                  std::memcpy(r.data() + 24, &huge, 4);
                  return r;
              }()}),
         1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Walk w = walk(c.bundle);
        // Records ahead of the damage are still handed out, while the damaged one is not counted.
        EXPECT_EQ(w.records.size(), c.records);
        EXPECT_EQ(w.corrupt, c.corrupt);
    }

    const Walk w = walk(cat({a, b}));
    ASSERT_EQ(w.records.size(), 2u);
    EXPECT_EQ(w.records[0].type, 1u);
    EXPECT_EQ(w.records[0].id, 10u);
    EXPECT_EQ(w.records[0].size, 17u);
    EXPECT_EQ(w.records[0].payloadAt, 32u);
    EXPECT_EQ(w.records[1].type, 3u);
    EXPECT_EQ(w.records[1].payloadAt, 64u + 32u); // 17 bytes of data pad to 32
}

// Four tables over the same ids; table 3 and 4 texts are free-form.
struct FileTableSource {
    // All five vectors run in parallel, one position per file. The ids are deliberately out of
    // order, so a lookup cannot lean on ascending input.
    std::vector<uint32_t> ids{3, 9, 4};
    std::vector<const char*> files{"skate.zna", "idle.znb", "turn.znc"};
    std::vector<const char*> formats{"zna", "znb", "znc"};
    std::vector<const char*> extra3{"a", "bb", "ccc"};
    std::vector<const char*> extra4{"", "x", "yy"};

    // Takes the same arguments as init below. The two must agree, because the size depends on the
    // strings as well as on the count.
    QVP::Memory::Format format() const
    {
        return SimpleAnimRuntimeIDtoFilenameLookup::getMemoryRequirements(
            uint32_t(ids.size()), ids.data(), files.data(), formats.data(), extra3.data(), extra4.data());
    }
    SimpleAnimRuntimeIDtoFilenameLookup* init(QVP::Memory::Resource& r) const
    {
        return SimpleAnimRuntimeIDtoFilenameLookup::init(r, uint32_t(ids.size()), ids.data(), files.data(),
                                                         formats.data(), extra3.data(), extra4.data());
    }
};

// Memory from aligned_alloc has to go back through free; the default deleter of unique_ptr would
// call delete on it.
struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using AlignedBytes = std::unique_ptr<uint8_t, AlignedFree>;
AlignedBytes alignedCopy(const void* src, size_t n)
{
    // The size is rounded up because aligned_alloc expects a multiple of the alignment, and the
    // added 16 keep it above zero for n = 0. For n = 17 this asks for 32 + 16 = 48 bytes.
    AlignedBytes p(static_cast<uint8_t*>(std::aligned_alloc(16, (n + 15) / 16 * 16 + 16)));
    std::memcpy(p.get(), src, n);
    return p;
}

// A table laid out in a block of exactly its requirements; null when init
// refuses it.
AlignedBytes buildFileTable(const FileTableSource& src)
{
    const QVP::Memory::Format f = src.format();
    AlignedBytes block(static_cast<uint8_t*>(std::aligned_alloc(16, (f.size + 15) / 16 * 16)));
    // The resource states the exact size, not the rounded allocation, so init cannot lean on the
    // slack behind it.
    QVP::Memory::Resource r{block.get(), f};
    // On a refusal the block is still owned here and is freed on return.
    return src.init(r) ? std::move(block) : nullptr;
}

TEST(SimpleAnimFileTable, LaysOutInItsRequirementsAndLooksUp)
{
    QVP::Memory::init();
    const FileTableSource src;
    const QVP::Memory::Format f = src.format();
    EXPECT_GE(f.alignment, 4u);
    AlignedBytes block(static_cast<uint8_t*>(std::aligned_alloc(16, (f.size + 15) / 16 * 16)));

    // One byte short is refused and leaves the resource as it was.
    QVP::Memory::Resource tooSmall{block.get(), QVP::Memory::Format(f.size - 1, f.alignment)};
    EXPECT_EQ(src.init(tooSmall), nullptr);
    EXPECT_EQ(tooSmall.ptr, block.get());

    QVP::Memory::Resource r{block.get(), f};
    SimpleAnimRuntimeIDtoFilenameLookup* t = src.init(r);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(t), block.get());
    EXPECT_EQ(r.format.size, 0u); // the requirements are exactly what init uses
    EXPECT_EQ(t->getInstanceMemoryRequirements(), f);
    ASSERT_TRUE(t->locate(f.size));
    for (size_t i = 0; i < src.ids.size(); ++i) {
        EXPECT_STREQ(t->getFilename(src.ids[i]), src.files[i]);
        EXPECT_STREQ(t->getFormatType(src.ids[i]), src.formats[i]);
    }
    // An id missing from the table yields this text, not null.
    EXPECT_STREQ(t->getFilename(77), "Unknown");
    // Each table starts after the 16-byte header and the one before it.
    uint64_t end = SimpleAnimRuntimeIDtoFilenameLookup::kHeaderSize;
    for (uint32_t i = 0; i < SimpleAnimRuntimeIDtoFilenameLookup::kNumTables; ++i) {
        const auto at = uint64_t(reinterpret_cast<const uint8_t*>(t->getTable(i)) - block.get());
        // Rounds the previous end up to a multiple of 4: the first table starts at 16, and one
        // that ended at 45 would put the next at 48.
        EXPECT_EQ(at, (end + 3) / 4 * 4);
        end = at + t->getTable(i)->getExtent();
    }
    // No padding follows the last table, so the record may end at a size that is not a multiple of
    // 4.
    EXPECT_EQ(end, f.size);
}

TEST(SimpleAnimFileTable, LocateRefusesTablesOutsideTheRecord)
{
    QVP::Memory::init();
    const FileTableSource src;
    const QVP::Memory::Format f = src.format();
    const AlignedBytes block = buildFileTable(src);
    ASSERT_NE(block, nullptr);
    const Bytes good(block.get(), block.get() + f.size);

    // patchAt picks one of the four header words, which hold the table offsets. Offset 8 falls
    // inside the 16-byte header, and 17 lies past it but is not a multiple of 4.
    const struct {
        const char* name;
        size_t patchAt;
        uint32_t value;
        uint32_t size;
    } cases[] = {
        {"record shorter than the header", 0, 16, 15}, {"record cut inside the last table", 0, 16, f.size - 1},
        {"offset into the header", 4, 8, f.size},      {"offset past the record", 8, f.size + 4, f.size},
        {"offset not 4-aligned", 12, 17, f.size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        // patchAt 0 with value 16 means no patch: those two cases keep the bytes intact and only
        // pass a smaller size to locate.
        if (c.patchAt || c.value != 16)
            std::memcpy(bad.data() + c.patchAt, &c.value, 4);
        // The patched bytes move to a 16-aligned block before being viewed as a table, as a byte
        // vector promises no such alignment in its type.
        AlignedBytes copy = alignedCopy(bad.data(), bad.size());
        auto* t = reinterpret_cast<SimpleAnimRuntimeIDtoFilenameLookup*>(copy.get());
        EXPECT_FALSE(t->locate(c.size));
    }
}

TEST(SimpleBundle, WriterToReaderRoundTrip)
{
    QVP::Memory::init();
    const FileTableSource src;
    const QVP::Memory::Format f = src.format();
    const AlignedBytes block = buildFileTable(src);
    ASSERT_NE(block, nullptr);
    const uint8_t small[5] = {9, 8, 7, 6, 5};

    WrittenBundle out;
    // Five bytes pad to 16, so this record takes 48 bytes and the next payload starts at 48 + 32 =
    // 80, a multiple of 16.
    ASSERT_TRUE(out.writer.write(2, 40, kGuid, small, sizeof(small)));
    ASSERT_TRUE(out.writer.write(8, 41, "ffffffff-0000-0000-0000-000000000001", block.get(), f.size));
    ASSERT_TRUE(out.writer.write(6, 42, kGuid, nullptr, 0));
    const Bytes bytes = out.bytes();

    // Payloads are aligned only relative to the start of the bundle, so the bundle itself has to
    // sit on a 16-byte boundary for the check below to hold.
    AlignedBytes bundle = alignedCopy(bytes.data(), bytes.size());
    SimpleBundleReader reader(bundle.get(), uint32_t(bytes.size()));
    uint32_t type, id, size;
    const uint8_t* guid;
    void* payload;

    ASSERT_TRUE(reader.readNextObject(type, id, guid, payload, size));
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(id, 40u);
    ASSERT_EQ(size, sizeof(small));
    EXPECT_EQ(std::memcmp(payload, small, sizeof(small)), 0);
    uint8_t expectGuid[16];
    SimpleBundleWriter::guidTextToBinary(kGuid, expectGuid);
    EXPECT_EQ(std::memcmp(guid, expectGuid, 16), 0);

    ASSERT_TRUE(reader.readNextObject(type, id, guid, payload, size));
    EXPECT_EQ(type, 8u);
    EXPECT_EQ(id, 41u);
    EXPECT_EQ(size, f.size);
    EXPECT_TRUE(QVP::isAligned(payload, 16));
    EXPECT_EQ(guid[0], 0xFF);
    EXPECT_EQ(guid[15], 0x01);
    // Located through the same dispatch as every other record type.
    ASSERT_TRUE(KX::locateAssetRecord(type, payload, size));
    // The table is used in place inside the bundle, so it is valid only while the bundle block
    // lives.
    auto* table = static_cast<SimpleAnimRuntimeIDtoFilenameLookup*>(payload);
    EXPECT_STREQ(table->getFilename(9), "idle.znb");
    EXPECT_STREQ(table->getFormatType(4), "znc");
    EXPECT_TRUE(KX::dislocateAssetRecord(type, payload));

    ASSERT_TRUE(reader.readNextObject(type, id, guid, payload, size));
    EXPECT_EQ(type, 6u);
    EXPECT_EQ(size, 0u);
    // Reading past the last record must end without marking the bundle corrupt, with nothing
    // remaining.
    EXPECT_FALSE(reader.readNextObject(type, id, guid, payload, size));
    EXPECT_FALSE(reader.isCorrupt());
    EXPECT_EQ(reader.getRemaining(), 0u);
}

} // namespace

} // namespace simple_bundle_test
