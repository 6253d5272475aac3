// Package data files: contents stored once by digest and counted, placed in
// holes or at the end of numbered data files, kept pending until flushed, and
// the data-files block read back exactly (or refused when damaged).
#include "vyn/io/CPakDFilesManager.h"

#include "TempFolder.h"
#include "sal/streams/CompressedOutputStream.h"
#include "vyn/io/File.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/CompressedInputStream.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/CMD5.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace qor;
using namespace qor::vyn;
using namespace qor::vyn::io;

namespace {

using TBytes = std::vector<unsigned char>;
using TEntry = CPakDFilesManager::TEntry;

// The same size and seed give the same bytes on each run, because the mt19937 sequence is fixed by
// the standard. About a third of the bytes are random and the rest follow a short pattern, so the
// data shrinks when compressed but not to almost nothing.
TBytes Content(size_t size, unsigned int seed)
{
    std::mt19937 rng(seed);
    TBytes data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = (rng() % 3 == 0) ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>('a' + i % 5);
    return data;
}

// The size of a content's stored form, made the way the package makes it.
unsigned int StoredSize(const TBytes& data)
{
    CDynamicMemOutputStream out;
    {
        // The writer lives in its own scope so that it is destroyed before out.mSize is read;
        // anything it still writes while closing is then part of the size.
        CCompressedOutputStream writer(&out, CPakDFilesManager::kBlockSize, true);
        writer.Write(data.data(), unsigned(data.size()));
    }
    return out.mSize;
}

// A resource document: the magic bytes '1' 'F' 'D' 'Q', a body, then the MD5
// of everything before the digest (or the digest given).
TBytes Document(const std::string& body, const THashValue<4>* trailer = nullptr)
{
    TBytes doc = {'1', 'F', 'D', 'Q'};
    doc.insert(doc.end(), body.begin(), body.end());
    THashValue<4> digest;
    ComputeMD5(doc.data(), unsigned(doc.size()), digest);
    // A given trailer replaces the computed digest, which makes a document whose last 16 bytes do
    // not match its contents.
    if (trailer) digest = *trailer;
    unsigned char bytes[16];
    digest.ToBytes(bytes);
    doc.insert(doc.end(), bytes, bytes + 16);
    return doc;
}

THashValue<4> MD5(const TBytes& data)
{
    THashValue<4> h;
    ComputeMD5(data.data(), unsigned(data.size()), h);
    return h;
}

// Builds the image of a data-files block by hand. The order is size limit, number of data files,
// hole count, the holes as data file, offset and size, then the tag, the entry count and the
// entries. Each number takes 4 bytes, and both methods return the block itself so that calls can
// be chained.
struct TBlock {
    TBytes mBytes;
    // The lowest byte goes first whatever the machine's own byte order is: 1000 is stored as E8 03
    // 00 00.
    TBlock& U32(unsigned int v)
    {
        for (int i = 0; i < 4; ++i) mBytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    // An entry takes 36 bytes: 16 digest bytes and five numbers. The offset comes before the data
    // file here, while a hole has them the other way round.
    TBlock& Entry(const THashValue<4>& hash, unsigned int offset, unsigned int dataFile, unsigned int size,
                  unsigned int stored, unsigned int refs)
    {
        unsigned char bytes[16];
        hash.ToBytes(bytes);
        mBytes.insert(mBytes.end(), bytes, bytes + 16);
        return U32(offset).U32(dataFile).U32(size).U32(stored).U32(refs);
    }
};

// Each test gets its own folder, but Make can be called several times within a test. Data files
// left by an earlier manager stay on disk, so loops that need a known starting state delete or
// rewrite them first.
class PakDFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mTemp.Ok()); }

    CPakDFilesManager* Make(unsigned int maxSize = 0)
    {
        // The old manager is destroyed before the new one is built. A single reset(new ...) would
        // construct the new one first, and for a moment two managers would work on the same data
        // files.
        mManager.reset();
        mManager.reset(new CPakDFilesManager(qor::vyn::io::CFileSystem::GetInstance(),
                                             CPath(mTemp.Path().c_str(), true), HashString<CHStrMgrCS>("pkg"),
                                             maxSize));
        return mManager.get();
    }
    void* Add(const TBytes& data) { return mManager->AddNewEntry(data.data(), unsigned(data.size())); }
    // The manager hands out entries as untyped pointers; this gives the tests read access to the
    // fields behind them.
    static const TEntry* E(void* handle) { return static_cast<const TEntry*>(handle); }
    // The number is padded to three digits, so data file 0 is "pkg.pakd000" in the test's folder.
    std::string DataFile(unsigned int n) const
    {
        char ext[16];
        std::snprintf(ext, sizeof ext, "pkg.pakd%03u", n);
        return mTemp / ext;
    }
    bool Load(const TBlock& block, bool readOnly = false)
    {
        CMemInputStream in(block.mBytes.data(), unsigned(block.mBytes.size()));
        return mManager->Load(&in, readOnly);
    }
    // Reads the entry back through the decompressor until a read returns 0, so the result is the
    // original content whether it is still pending or already in the file.
    TBytes Read(void* entry)
    {
        CCompressedInputStream in(mManager->GetInputStream(entry));
        TBytes out;
        unsigned char buffer[4096];
        while (unsigned int got = in.Read(buffer, sizeof buffer)) out.insert(out.end(), buffer, buffer + got);
        return out;
    }
    // Returns offset and size pairs for one data file, sorted by offset, so that the expected
    // lists do not depend on the order in which the manager keeps its holes.
    std::vector<std::pair<unsigned int, unsigned int>> Holes(unsigned int dataFile = 0) const
    {
        std::vector<std::pair<unsigned int, unsigned int>> holes;
        for (unsigned int i = 0; i < mManager->GetHoleCount(); ++i)
            if (mManager->GetHole(i).first.mDataFile == dataFile)
                holes.emplace_back(mManager->GetHole(i).first.mOffset, mManager->GetHole(i).second);
        std::sort(holes.begin(), holes.end());
        return holes;
    }

    // Declared before mManager, so it is destroyed after it: the folder still exists while the
    // manager closes its data files.
    CTempFolder mTemp;
    std::unique_ptr<CPakDFilesManager> mManager;
};

TEST_F(PakDFiles, EqualContentIsStoredOnceAndCounted)
{
    Make();
    const TBytes data = Content(1000, 1);
    void* first = Add(data);
    void* second = Add(data);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(E(first)->mRefCount, 2u);
    EXPECT_EQ(mManager->GetEntryCount(), 1u);
    // The second Add raised only the count; the pending bytes are those of one stored copy.
    EXPECT_EQ(mManager->GetPendingBytes(), E(first)->mStoredSize);
    EXPECT_EQ(mManager->GetSize(first), 1000u);
    EXPECT_EQ(mManager->GetHash(first), MD5(data));

    const unsigned int stored = E(first)->mStoredSize;
    EXPECT_TRUE(mManager->RemoveEntry(first));
    // The first removal only lowers the count from 2 to 1. The entry keeps its address and its
    // place, so no hole appears yet.
    EXPECT_EQ(mManager->FindEntry(MD5(data)), first);
    EXPECT_EQ(mManager->GetHoleCount(), 0u);
    EXPECT_TRUE(mManager->RemoveEntry(first));
    EXPECT_EQ(mManager->FindEntry(MD5(data)), nullptr);
    EXPECT_EQ(mManager->GetPendingBytes(), 0u);
    // Removing the last reference to a content that was never flushed drops its pending bytes, yet
    // the space reserved for it in the data file still becomes a hole.
    EXPECT_EQ(Holes(), (std::vector<std::pair<unsigned int, unsigned int>>{{0u, stored}}));
}

TEST_F(PakDFiles, DocumentsAreKeyedByTheirDigestOnlyWhenItIsRight)
{
    const TBytes valid = Document("a resource document body");
    // For a valid document the key is the digest in its last 16 bytes, which covers only what
    // comes before it. That is not the MD5 of the whole document.
    const THashValue<4> trailer = THashValue<4>::FromBytes(valid.data() + valid.size() - 16);
    // A different body carrying the same (for it, wrong) digest.
    const TBytes forged = Document("another body, same trailer", &trailer);
    const TBytes magicOnly = {'1', 'F', 'D', 'Q'};
    const TBytes shortest = Document(""); // 20 bytes: the magic and its digest
    // One byte short of the 20 that magic and digest need, so it has to be keyed as plain content
    // by the MD5 of all its bytes.
    const TBytes nineteen(shortest.begin(), shortest.end() - 1);

    struct TCase {
        const char* mName;
        const TBytes& mData;
        // The expected key: the trailer where it matches the document, otherwise the MD5 of the
        // complete data, a wrong trailer included.
        THashValue<4> mKey;
    } cases[] = {
        {"valid document", valid, trailer},
        {"forged trailer", forged, MD5(forged)},
        {"magic alone", magicOnly, MD5(magicOnly)},
        {"shortest document", shortest, THashValue<4>::FromBytes(shortest.data() + 4)},
        {"too short for a digest", nineteen, MD5(nineteen)},
    };
    for (const TCase& c : cases) {
        Make();
        void* entry = Add(c.mData);
        ASSERT_NE(entry, nullptr) << c.mName;
        EXPECT_EQ(mManager->GetHash(entry), c.mKey) << c.mName;
        EXPECT_EQ(Read(entry), c.mData) << c.mName;
    }

    // Two copies of a document share one entry; a document whose trailer
    // only claims that digest is stored on its own and reads back as itself.
    Make();
    void* first = Add(valid);
    void* other = Add(forged);
    EXPECT_EQ(Add(valid), first);
    EXPECT_NE(other, first);
    EXPECT_EQ(E(first)->mRefCount, 2u);
    EXPECT_EQ(Read(other), forged);
    EXPECT_EQ(Read(first), valid);
}

TEST_F(PakDFiles, HolesAreReusedByExactThenBestFit)
{
    const TBytes data = Content(300, 7);
    const unsigned int s = StoredSize(data);
    // The cases use a hole of s - 10 bytes, which must stay well above zero, since an empty hole
    // is refused on loading.
    ASSERT_GT(s, 20u);
    // An exact fit wins and uses up its hole. Otherwise the smallest hole that is large enough is
    // taken from its start, and the rest stays a hole: s bytes put in the hole of s + 10 at 2000
    // leave 10 bytes at 2000 + s. Among holes of equal size the lowest offset is taken.
    struct TCase {
        const char* mName;
        unsigned int mSizes[3]; // holes at offsets 0, 1000, 2000
        unsigned int mOffset;   // where the content goes
        std::vector<std::pair<unsigned int, unsigned int>> mLeft;
    } cases[] = {
        {"best fit", {s + 50, s - 10, s + 10}, 2000, {{0, s + 50}, {1000, s - 10}, {2000 + s, 10}}},
        {"exact fit first", {s + 50, s + 10, s}, 2000, {{0, s + 50}, {1000, s + 10}}},
        {"earliest of equals", {s + 5, s + 50, s + 5}, 0, {{s, 5}, {1000, s + 50}, {2000, s + 5}}},
    };
    for (const TCase& c : cases) {
        // The file must really be long enough to contain the three holes, the last of which starts
        // at 2000.
        CTempFolder::Write(DataFile(0), std::string(3000, 'x'));
        Make();
        TBlock block;
        block.U32(0).U32(1).U32(3);
        for (unsigned int i = 0; i < 3; ++i) block.U32(0).U32(1000 * i).U32(c.mSizes[i]);
        block.U32(CPakDFilesManager::kTag).U32(0);
        ASSERT_TRUE(Load(block)) << c.mName;
        void* entry = Add(data);
        ASSERT_NE(entry, nullptr) << c.mName;
        EXPECT_EQ(mManager->GetOffset(entry), c.mOffset) << c.mName;
        EXPECT_EQ(Holes(), c.mLeft) << c.mName;
        EXPECT_TRUE(mManager->Flush());
        // Reading after the flush shows that the bytes were written at the hole's offset in the
        // file and not at its end.
        EXPECT_EQ(Read(entry), data) << c.mName;
    }
}

TEST_F(PakDFiles, ADataFileTakesContentsOnlyBelowItsLimit)
{
    const TBytes data = Content(200, 3);
    const unsigned int s = StoredSize(data);
    ASSERT_LT(s, 500u);
    // The limit is 1000 and must not be reached. A file of 1000 - s bytes would grow to exactly
    // 1000, so the content goes to offset 0 of data file 1. A file of 999 - s bytes would end at
    // 999, so the content is appended there.
    struct TCase {
        unsigned int mFileSize;
        unsigned int mDataFile;
        unsigned int mOffset;
    } cases[] = {
        {1000 - s, 1, 0},           // end + size reaches the limit: a new data file
        {1000 - s - 1, 0, 999 - s}, // one byte less fits
    };
    // Each round starts by deleting data file 1, because the first case creates it and the next
    // one must start without it.
    for (const TCase& c : cases) {
        ::unlink(DataFile(1).c_str());
        // New contents are appended after the bytes already on disk, so the length of this file
        // decides whether the next content fits.
        CTempFolder::Write(DataFile(0), std::string(c.mFileSize, 'x'));
        Make();
        // The limit of 1000 comes from the loaded block; Make was called without one.
        ASSERT_TRUE(Load(TBlock().U32(1000).U32(1).U32(0).U32(CPakDFilesManager::kTag).U32(0)));
        void* entry = Add(data);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(E(entry)->mDataFile, c.mDataFile);
        EXPECT_EQ(mManager->GetOffset(entry), c.mOffset);
        // A data file made while the package is open is readable once flushed.
        ASSERT_TRUE(mManager->Flush());
        EXPECT_EQ(Read(entry), data);
    }
}

TEST_F(PakDFiles, FreedNeighboursMergeOnlyWhenTheLowerGoesFirst)
{
    const TBytes a = Content(400, 11), b = Content(500, 12);
    // Freeing a space joins it to a hole that ends where it starts, but not to one that begins
    // where it ends. Freeing a and then b gives one hole of sa + sb; freeing b and then a leaves
    // two holes side by side.
    for (bool lowerFirst : {true, false}) {
        ::unlink(DataFile(0).c_str());
        Make();
        void* ea = Add(a);
        void* eb = Add(b);
        const unsigned int sa = E(ea)->mStoredSize, sb = E(eb)->mStoredSize;
        // Both orders need the two contents to be direct neighbours, with b starting where a ends.
        ASSERT_EQ(mManager->GetOffset(eb), sa);
        EXPECT_TRUE(mManager->RemoveEntry(lowerFirst ? ea : eb));
        EXPECT_TRUE(mManager->RemoveEntry(lowerFirst ? eb : ea));
        using TH = std::vector<std::pair<unsigned int, unsigned int>>;
        if (lowerFirst)
            EXPECT_EQ(Holes(), (TH{{0, sa + sb}}));
        else
            EXPECT_EQ(Holes(), (TH{{0, sa}, {sa, sb}}));
    }
}

TEST_F(PakDFiles, BlockReadsBackInKeyOrderWithOrWithoutItsTag)
{
    // The small limit spreads the contents over several data files, so that holes and entries
    // refer to more than one.
    Make(5000);
    std::vector<TBytes> contents;
    // Each content has its own size, from 100 to 1543 bytes, and its own seed, so none of the 40
    // share an entry.
    for (unsigned int i = 0; i < 40; ++i) contents.push_back(Content(100 + 37 * i, 100 + i));
    std::vector<void*> entries;
    for (const TBytes& c : contents) entries.push_back(Add(c));
    // Gives entry 3 a count of 2, which must survive saving and loading. The removals below start
    // at index 10 and do not touch it.
    Add(contents[3]);
    for (unsigned int i = 10; i < 40; i += 3) EXPECT_TRUE(mManager->RemoveEntry(entries[i]));
    // The contents must be in the data files before the manager goes away, as the saved block
    // holds only the table of holes and entries and not the data.
    ASSERT_TRUE(mManager->Flush());
    CDynamicMemOutputStream saved;
    ASSERT_TRUE(mManager->Save(&saved));
    const TBytes bytes(saved.mData, saved.mData + saved.mSize);
    const unsigned int dataFiles = mManager->GetDataFileCount();
    ASSERT_GT(dataFiles, 1u);
    ASSERT_GT(mManager->GetHoleCount(), 1u);

    std::vector<TEntry> before;
    // Entries and holes are copied by value, because the manager that owns them is destroyed
    // before the comparison.
    for (unsigned int i = 0; i < mManager->GetEntryCount(); ++i) before.push_back(*mManager->GetEntry(i));
    std::vector<CPakDFilesManager::THole> holesBefore;
    for (unsigned int i = 0; i < mManager->GetHoleCount(); ++i) holesBefore.push_back(mManager->GetHole(i));
    mManager.reset();

    // Without the tag the entry count follows the holes directly.
    const size_t tagAt = 12 + 12 * holesBefore.size();
    TBytes untagged = bytes;
    untagged.erase(untagged.begin() + tagAt, untagged.begin() + tagAt + 4);

    for (const TBytes* image : {&bytes, static_cast<const TBytes*>(&untagged)}) {
        Make();
        CMemInputStream in(image->data(), unsigned(image->size()));
        ASSERT_TRUE(mManager->Load(&in, true));
        EXPECT_EQ(mManager->GetMaxDataFileSize(), 5000u);
        EXPECT_EQ(mManager->GetDataFileCount(), dataFiles);
        ASSERT_EQ(mManager->GetHoleCount(), holesBefore.size());
        for (unsigned int i = 0; i < holesBefore.size(); ++i) {
            EXPECT_EQ(mManager->GetHole(i).first, holesBefore[i].first);
            EXPECT_EQ(mManager->GetHole(i).second, holesBefore[i].second);
            if (i) {
                EXPECT_TRUE(holesBefore[i - 1].first < holesBefore[i].first);
            }
        }
        ASSERT_EQ(mManager->GetEntryCount(), before.size());
        for (unsigned int i = 0; i < before.size(); ++i) {
            // Comparing the raw bytes of the entry covers all its fields at once, not only the
            // digest.
            EXPECT_EQ(std::memcmp(mManager->GetEntry(i), &before[i], sizeof(TEntry)), 0);
            if (i) {
                EXPECT_TRUE(before[i - 1].mHash < before[i].mHash);
            }
        }
        void* three = mManager->FindEntry(MD5(contents[3]));
        ASSERT_NE(three, nullptr);
        EXPECT_EQ(E(three)->mRefCount, 2u);
        EXPECT_EQ(Read(three), contents[3]);
        CDynamicMemOutputStream again;
        ASSERT_TRUE(mManager->Save(&again));
        // Saving writes the tag in both cases, so the untagged image also comes out equal to the
        // original tagged bytes.
        EXPECT_EQ(TBytes(again.mData, again.mData + again.mSize), bytes);
    }
}

TEST_F(PakDFiles, NeedFlushFrom64MiBPending)
{
    Make();
    ASSERT_NE(Add(Content(100, 5)), nullptr);
    // The counter is set by hand so that the limit can be tested without adding 64 MiB of content.
    auto* file = const_cast<CPakDFilesManager::CPakFile*>(mManager->GetDataFile(0));
    const unsigned int real = file->mPendingBytes;
    file->mPendingBytes = 67108863;
    EXPECT_FALSE(mManager->NeedFlush());
    // 64 * 1024 * 1024 bytes: the limit itself already asks for a flush, one byte less does not.
    file->mPendingBytes = 67108864;
    EXPECT_TRUE(mManager->NeedFlush());
    // The true count is put back so that the manager is not destroyed with a counter that
    // disagrees with what it holds.
    file->mPendingBytes = real;
}

TEST_F(PakDFiles, PendingContentIsReadFromMemoryThenFromTheFile)
{
    Make();
    const TBytes data = Content(2000, 9);
    void* entry = Add(data);
    const CPakDFilesManager::CPakFile* file = mManager->GetDataFile(0);
    // While the content is pending, the stream handed out is the data file's cache stream. After
    // the flush the same entry is served by the file itself.
    EXPECT_EQ(mManager->GetInputStream(entry), &file->mCacheStream);
    EXPECT_EQ(Read(entry), data);
    ASSERT_TRUE(mManager->Flush());
    EXPECT_EQ(mManager->GetPendingBytes(), 0u);
    EXPECT_EQ(mManager->GetInputStream(entry), static_cast<IInputStream*>(file->mFile));
    EXPECT_EQ(Read(entry), data);
}

TEST_F(PakDFiles, AFlushInTheMiddleOfAReadLeavesTheReadIntact)
{
    Make();
    const TBytes data = Content(600000, 4); // three blocks
    void* entry = Add(data);
    // The reader keeps the stream it was given before the flush, so that stream must go on
    // delivering the entry after the content has moved from memory to disk.
    CCompressedInputStream in(mManager->GetInputStream(entry));
    TBytes out(data.size());
    // Reading only 1000 bytes stops inside the first block, so the later blocks are fetched after
    // the flush.
    unsigned int got = in.Read(out.data(), 1000);
    ASSERT_EQ(got, 1000u);
    ASSERT_TRUE(mManager->Flush());
    while (unsigned int n = in.Read(out.data() + got, unsigned(out.size()) - got)) got += n;
    EXPECT_EQ(got, data.size());
    EXPECT_EQ(out, data);
}

TEST_F(PakDFiles, AFailedFlushKeepsContentsPendingAndSaysSo)
{
    // A data file whose writes fail: every write to /dev/full reports a full disk.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // Data file 0 becomes a link to the device, so opening it works and the failure shows only
    // when the contents are written.
    ASSERT_EQ(::symlink("/dev/full", DataFile(0).c_str()), 0);
    Make();
    // The block names one existing data file, so the manager uses the link as data file 0 and the
    // next content is placed there.
    ASSERT_TRUE(Load(TBlock().U32(0).U32(1).U32(0).U32(CPakDFilesManager::kTag).U32(0)));
    const TBytes data = Content(3000, 2);
    void* entry = Add(data);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(E(entry)->mDataFile, 0u);
    const unsigned int pending = mManager->GetPendingBytes();
    EXPECT_FALSE(mManager->Flush());
    // A failed flush must not drop anything: the pending count is unchanged and the content can
    // still be read from memory.
    EXPECT_EQ(mManager->GetPendingBytes(), pending);
    EXPECT_EQ(Read(entry), data);
    // Destroys the manager while its content still cannot be written, so closing in that state is
    // part of the test.
    mManager.reset();
}

TEST_F(PakDFiles, DamagedBlocksAreRefusedAndLeaveNothing)
{
    const THashValue<4> h1 = MD5(Content(10, 1)), h2 = MD5(Content(10, 2));
    // Writes only the size limit and the number of data files; each case adds the tag itself where
    // it wants one.
    auto tagged = [](unsigned int maxSize, unsigned int files) { return TBlock().U32(maxSize).U32(files); };
    // Each block breaks one rule. Counts must fit in the bytes that follow, data file numbers must
    // be below the file count, and offset plus size must not wrap: 0xFFFFFFF0 + 0x20 comes out as
    // 0x10 in 32 bits. Holes must not be empty or share a place, and a digest may occur only once.
    struct TCase {
        const char* mName;
        TBlock mBlock;
    } cases[] = {
        {"empty", TBlock()},
        {"ends in the header", TBlock().U32(0)},
        {"too many data files", tagged(0, 1001).U32(0).U32(CPakDFilesManager::kTag).U32(0)},
        {"hole count past the end", tagged(0, 1).U32(0xFFFFFFFF).U32(0).U32(0).U32(10)},
        {"hole in a missing data file", tagged(0, 1).U32(1).U32(1).U32(0).U32(10).U32(CPakDFilesManager::kTag).U32(0)},
        {"hole wraps past 4 GiB", tagged(0, 1).U32(1).U32(0).U32(0xFFFFFFF0).U32(0x20).U32(0)},
        {"empty hole", tagged(0, 1).U32(1).U32(0).U32(0).U32(0).U32(0)},
        {"two holes at one place", tagged(0, 1).U32(2).U32(0).U32(8).U32(4).U32(0).U32(8).U32(4).U32(0)},
        {"entry count past the end", tagged(0, 1).U32(0).U32(CPakDFilesManager::kTag).U32(0x10000000)},
        {"entry cut short", tagged(0, 1).U32(0).U32(CPakDFilesManager::kTag).U32(1).U32(5)},
        {"entry in a missing data file",
         tagged(0, 1).U32(0).U32(CPakDFilesManager::kTag).U32(1).Entry(h1, 0, 1, 10, 10, 1)},
        {"entry range wraps",
         tagged(0, 1).U32(0).U32(CPakDFilesManager::kTag).U32(1).Entry(h1, 0xFFFFFFF0, 0, 10, 0x20, 1)},
        {"one digest twice", tagged(0, 1)
                                 .U32(0)
                                 .U32(CPakDFilesManager::kTag)
                                 .U32(2)
                                 .Entry(h2, 0, 0, 10, 10, 1)
                                 .Entry(h2, 10, 0, 10, 10, 1)},
    };
    for (const TCase& c : cases) {
        Make();
        EXPECT_FALSE(Load(c.mBlock, true)) << c.mName;
        // Some cases fail late, after a good header or a good first entry. What was already read
        // must be gone as well, so all three counts are checked.
        EXPECT_EQ(mManager->GetDataFileCount(), 0u) << c.mName;
        EXPECT_EQ(mManager->GetEntryCount(), 0u) << c.mName;
        EXPECT_EQ(mManager->GetHoleCount(), 0u) << c.mName;
    }
    // The same block with sound values loads.
    Make();
    EXPECT_TRUE(Load(
        tagged(0, 1).U32(0).U32(CPakDFilesManager::kTag).U32(2).Entry(h2, 0, 0, 10, 10, 1).Entry(h1, 10, 0, 10, 10, 1),
        true));
    // A size limit of 0 in the block means no limit and is reported as kNoLimit.
    EXPECT_EQ(mManager->GetMaxDataFileSize(), CPakDFilesManager::kNoLimit);
    EXPECT_NE(mManager->FindEntry(h1), nullptr);
}

} // namespace
