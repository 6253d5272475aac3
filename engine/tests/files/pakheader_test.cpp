// Package header: the exact bytes a writer produces, the folder order the
// insert rule gives, the base folder, and a reader that takes any bytes and
// uses a header only when every part of it checks out.
#include "vyn/io/PackagerFileSystem.h"

#include "TempFolder.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PakSortedTable.h"
#include "vyn/streams/CMD5.h"
#include "vyn/strings/crc32.h"
#include "vyn/time/ManualTimeSource.h"

#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qor;
using namespace qor::vyn;
using namespace qor::vyn::io;

namespace {

using TBytes = std::vector<unsigned char>;

// Header bytes written from the format's own description.
struct TImage {
    TBytes mBytes;
    // Pushes the lowest byte first, so 0x50414B38 is stored as 38 4B 41 50. The "three bytes" case
    // further down is the start of that word. The builder methods return the image itself, so a
    // chain of calls reads in the order of the bytes.
    TImage& U32(unsigned int v)
    {
        for (int i = 0; i < 4; ++i) mBytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    TImage& Raw(const void* data, size_t size)
    {
        mBytes.insert(mBytes.end(), static_cast<const unsigned char*>(data),
                      static_cast<const unsigned char*>(data) + size);
        return *this;
    }
    // An id: length, text, a zero byte, padding to a multiple of 4.
    TImage& Id(const std::string& text)
    {
        // The stored length counts the text alone, without the zero byte and the padding.
        U32(unsigned(text.size()));
        Raw(text.data(), text.size());
        mBytes.push_back(0);
        // The outer % 4 turns a padding of 4 into none: 3 text bytes plus the zero byte already
        // fill a word. With 4 text bytes, 5 % 4 leaves 1 and 3 bytes are added, so the id takes 4
        // + 4 + 1 + 3 = 12 bytes.
        for (size_t pad = (4 - (text.size() + 1) % 4) % 4; pad; --pad) mBytes.push_back(0);
        return *this;
    }
    // The data-files block of a package without data files.
    TImage& NoData() { return U32(0xFFFFFFFF).U32(0).U32(0).U32(0x53525444).U32(0); }
    TImage& Magic() { return U32(0x50414B38); }
    // A file record is the modified time with its low word first, then the ids of folder, name and
    // extension, then 16 digest bytes. Left at the defaults, the digest names no content, which
    // suits images that are only parsed.
    TImage& File(const std::string& path, const std::string& name, const std::string& ext,
                 const THashValue<4>& digest = THashValue<4>(), unsigned long long modified = 0)
    {
        U32(unsigned(modified)).U32(unsigned(modified >> 32)).Id(path).Id(name).Id(ext);
        unsigned char bytes[16];
        digest.ToBytes(bytes);
        return Raw(bytes, 16);
    }
    // Works on a copy, so the checksum covers the bytes gathered so far and the image itself can
    // still be extended. An image changed after sealing no longer matches its checksum.
    TBytes Sealed() const
    {
        TImage out = *this;
        return out.U32(ComputeCRC32(mBytes.data(), unsigned(mBytes.size()))).mBytes;
    }
};

// Both conversions go by iterators, not by C strings, because header images are full of zero bytes
// that would end a C string early.
std::string Str(const TBytes& b) { return std::string(b.begin(), b.end()); }
TBytes Bytes(const std::string& s) { return TBytes(s.begin(), s.end()); }

// Holds at most one package at a time. Both open methods destroy the current one before creating
// the next, so a writer's header is on disk by the time a reader looks for it. They return null
// when creation is refused.
class PakHeader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mTemp.Ok()); }
    // Also reached when a failed ASSERT ends a test early, with a package still open.
    void TearDown() override
    {
        DestroyPackagerFilesystem(mFs);
        mFs = nullptr;
    }

    // The id carries no extension; the package puts its own endings on the name, giving pkg.pakh
    // for the header and pkg.pakd000 for the data file.
    CFileId Id() const { return CFileId((mTemp.Path() + "pkg").c_str()); }
    std::string HeaderPath() const { return mTemp / "pkg.pakh"; }
    // The cast holds because mFs is only set from the two package creation functions or to null,
    // and a null pointer stays null through it.
    CPackagerFileSystem* Pkg() const { return static_cast<CPackagerFileSystem*>(mFs); }
    CPackagerFileSystem* OpenWriter()
    {
        DestroyPackagerFilesystem(mFs);
        mFs = CreatePackagerFilesystemForWritting(*qor::vyn::io::CFileSystem::GetInstance(), Id(), 0);
        return Pkg();
    }
    CPackagerFileSystem* OpenReader(const char* base = "")
    {
        DestroyPackagerFilesystem(mFs);
        mFs = CreatePackagerFilesystemForReading(*qor::vyn::io::CFileSystem::GetInstance(), Id(), CPath(base, true));
        return Pkg();
    }
    // A stream that did not open, a short write and a failed close all come back as false.
    bool Put(const char* path, const std::string& content)
    {
        IOutputStream* out = mFs->OpenOutputStream(CFileId(path), OM_WRITE);
        return out && out->Write(content.data(), unsigned(content.size())) == content.size() &&
               mFs->CloseOutputStream(out);
    }
    void Close()
    {
        DestroyPackagerFilesystem(mFs);
        mFs = nullptr;
    }

    CTempFolder mTemp;
    IFileSystem* mFs = nullptr;
};

TEST_F(PakHeader, AnEmptyPackageIsMagicBlockFolderCountAndChecksum)
{
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Pkg()->Flush());
    // An empty package has a single zero count after the block. Headers with folders have two
    // there: the root's child list, then the folder count.
    const TBytes expected = TImage().Magic().NoData().U32(0).Sealed();
    // 4 bytes of magic, 20 of block, 4 of count and 4 of checksum.
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(Bytes(CTempFolder::Read(HeaderPath())), expected);

    ASSERT_NE(OpenReader(), nullptr);
    EXPECT_TRUE(Pkg()->HeaderWasRead());
    EXPECT_EQ(Pkg()->GetFolderCount(), 0u);
}

TEST_F(PakHeader, AOneFileHeaderIsWrittenByteForByte)
{
    // Ids of 0, 3, 4 and 7 text bytes take 8, 8, 12 and 12 bytes.
    struct TCase {
        const char* mFile;
        const char* mName;
        const char* mExt;
        unsigned int mIdBytes; // the three ids of the file record
    } cases[] = {
        {"x.txt", "x", "txt", 8 + 8 + 8},
        {"abcd.abcdefg", "abcd", "abcdefg", 8 + 12 + 12},
        {"abc", "abc", "", 8 + 8 + 8},
    };
    // The clock stands still, so the time stamped on the file when it is stored equals the Now()
    // put into the expected image later.
    time::CManualTimeSource clock(0, 1700000000);
    time::CScopedTimeSource scoped(clock);
    // Both package files are removed before each case. Otherwise the writer would reopen the
    // previous package, and its record would appear in the header beside the new one.
    for (const TCase& c : cases) {
        ::unlink(HeaderPath().c_str());
        ::unlink((mTemp / "pkg.pakd000").c_str());
        ASSERT_NE(OpenWriter(), nullptr) << c.mFile;
        ASSERT_TRUE(Put(c.mFile, "hello")) << c.mFile;
        ASSERT_TRUE(Pkg()->Flush());
        // Offset and stored size depend on how the data file places and encodes the content, so
        // they are taken from the live entry. The digest is checked on its own, against one
        // computed here.
        const CPakDFilesManager::TEntry entry = *Pkg()->GetDataFiles().GetEntry(0);
        THashValue<4> digest;
        ComputeMD5(reinterpret_cast<const unsigned char*>("hello"), 5, digest);
        ASSERT_EQ(entry.mHash, digest);

        TImage image;
        // Same block layout as in NoData, but the second word is 1 instead of 0 and one content
        // entry follows the last count.
        image.Magic().U32(0xFFFFFFFF).U32(1).U32(0).U32(0x53525444).U32(1);
        // One content entry takes 36 bytes: the digest, then offset, a zero word, size, stored
        // size and reference count. The digest is copied as it lies in memory here, whereas a file
        // record takes the output of ToBytes.
        image.Raw(&digest, 16).U32(entry.mOffset).U32(0).U32(5).U32(entry.mStoredSize).U32(1);
        image.U32(0);               // the root has no child folders
        image.U32(1).Id("").Id(""); // one folder, the root, its own parent
        image.U32(1).File("", c.mName, c.mExt, digest, TDateTime::Now().GetValue());
        // A folder record ends with its list of child folders, empty here.
        image.U32(0);
        const TBytes expected = image.Sealed();
        EXPECT_EQ(Bytes(CTempFolder::Read(HeaderPath())), expected) << c.mFile;
        // In order: magic, block (20 + 36), root child count, folder count, the folder's two empty
        // ids, file count, the file record, child count, checksum. For x.txt that is 4 + 56 + 4 +
        // 4 + 16 + 4 + 48 + 4 + 4 = 144 bytes.
        EXPECT_EQ(expected.size(), 4 + 56 + 4 + 4 + 16 + 4 + (8 + c.mIdBytes + 16) + 4 + 4) << c.mFile;
        Close();
    }
}

// The folder keys of a header in the order they are stored.
std::vector<std::string> FolderKeys(const TBytes& h)
{
    // Walks the header with one running offset that both lambdas advance. Lengths and counts are
    // taken as they stand, without bounds checks, so pass only a complete header written by the
    // package.
    size_t at = 0;
    auto u32 = [&]() {
        // The top byte is made unsigned before the shift, since a value of 128 or more shifted by
        // 24 does not fit an int.
        unsigned int v = h[at] | h[at + 1] << 8 | h[at + 2] << 16 | unsigned(h[at + 3]) << 24;
        at += 4;
        return v;
    };
    auto id = [&]() {
        const unsigned int n = u32();
        std::string s(h.begin() + at, h.begin() + at + n);
        // Steps over the text, its zero byte and the padding: n + 1 rounded up to a multiple of 4.
        // For n = 3 that is 4, for n = 4 it is 8.
        at += (n + 4) & ~3u;
        return s;
    };
    // Starts behind the magic and the first word of the data-files block; the next step passes the
    // second word.
    at = 8;
    at += 4;
    // Passes a counted list of 12-byte records. C++17 evaluates the right side of += first, so the
    // four bytes u32() itself steps over are kept in the sum.
    at += 12 * u32();
    if (u32() == 0x53525444) at += 36 * u32();
    // The root's child ids come before the folder records and are only stepped over.
    for (unsigned int n = u32(); n; --n) id();
    std::vector<std::string> keys;
    for (unsigned int f = u32(); f; --f) {
        keys.push_back(id());
        id();
        for (unsigned int files = u32(); files; --files) {
            at += 8;
            id(), id(), id();
            at += 16;
        }
        for (unsigned int children = u32(); children; --children) id();
    }
    // Only the checksum may be left. Any other remainder means the walk lost step with the layout
    // and the keys cannot be relied on.
    EXPECT_EQ(at + 4, h.size());
    return keys;
}

TEST_F(PakHeader, TablesSortBeforeAppendingOnceTheTailOutgrowsAQuarter)
{
    dtl::sortered_vector<int, int> table;
    // Inserted in falling order, so a first element of 17 shows that no sort has happened yet. The
    // seventeenth insert still finds just 16 unsorted entries and appends.
    for (int i = 17; i >= 1; --i) pak::Insert(table, i, 0);
    EXPECT_EQ(table.sorted_count(), 0u);
    EXPECT_EQ(table[0].first, 17);
    // This insert finds 17 unsorted entries, sorts them and then appends, so 100 is left as an
    // unsorted tail of one.
    pak::Insert(table, 100, 0);
    EXPECT_EQ(table.sorted_count(), 17u);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(table[i].first, i + 1);
    EXPECT_EQ(table[17].first, 100);

    // The package's folder map follows the same rule, and its header lists
    // the folders in the map's order.
    ASSERT_NE(OpenWriter(), nullptr);
    // A model of the map's state, advanced beside the package. After file i the map holds i + 2
    // folders, so it reaches 17 at i = 15, and the folder added at i = 16 is the first to trigger
    // a sort.
    unsigned int size = 0, sorted = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "f" + std::to_string(i) + "/x";
        // Root first, then one new folder per file.
        for (unsigned int added = (i == 0 ? 2 : 1); added; --added) {
            // The question is asked before the size grows, as in an insert: sorting covers the
            // entries already there, and the new one always starts in the tail.
            if (pak::TailTooLong(size, sorted)) sorted = size;
            ++size;
        }
        ASSERT_TRUE(Put(path.c_str(), "x"));
        ASSERT_EQ(Pkg()->GetFolders().size(), size);
        EXPECT_EQ(Pkg()->GetFolders().sorted_count(), sorted) << i;
    }
    ASSERT_TRUE(Pkg()->Flush());
    std::vector<std::string> inMemory;
    for (const auto& folder : Pkg()->GetFolders()) inMemory.push_back(folder.first.c_str());
    EXPECT_EQ(FolderKeys(Bytes(CTempFolder::Read(HeaderPath()))), inMemory);
}

TEST_F(PakHeader, ABaseFolderBecomesTheRoot)
{
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put("root.txt", "r"));
    ASSERT_TRUE(Put("P/a.txt", "a"));
    ASSERT_TRUE(Put("P/T/b.txt", "b"));
    ASSERT_TRUE(Put("Q/c.txt", "c"));
    Close();

    // A missing slash, another letter case and a leading "./" must all select the same folder.
    for (const char* base : {"P", "p/", "./P"}) {
        ASSERT_NE(OpenReader(base), nullptr) << base;
        // P itself, now the root, and its child T. The stored root and Q are left out.
        EXPECT_EQ(Pkg()->GetFolderCount(), 2u) << base;
        EXPECT_TRUE(mFs->FileExists(CFileId("a.txt"))) << base;
        EXPECT_TRUE(mFs->FileExists(CFileId("T/b.txt"))) << base;
        EXPECT_FALSE(mFs->FileExists(CFileId("root.txt"))) << base;
        EXPECT_FALSE(mFs->FileExists(CFileId("c.txt"))) << base;
        EXPECT_FALSE(mFs->FileExists(CFileId("Q/c.txt"))) << base;
        const CPackagerFileSystem::CFolder* sub = Pkg()->FindFolder(CPath("t"));
        ASSERT_NE(sub, nullptr) << base;
        // The stored parent was P/; below the new root it has to become the empty path, or walking
        // up from T would lead to a folder that is not there.
        EXPECT_EQ(sub->mParent.GetLength(), 0u) << base;
        dtl::vector<CFileName> files;
        dtl::vector<CPath> folders;
        EXPECT_TRUE(mFs->EnumeratePath(CPath(), files, folders));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(strcasecmp(files[0].GetFullName().c_str(), "a.txt"), 0);
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(strcasecmp(folders[0].c_str(), "T/"), 0);
    }

    // Two top-level folders and no base: the whole tree.
    ASSERT_NE(OpenReader(), nullptr);
    // The root, P/, P/T/ and Q/.
    EXPECT_EQ(Pkg()->GetFolderCount(), 4u);
    EXPECT_TRUE(mFs->FileExists(CFileId("root.txt")));
    EXPECT_TRUE(mFs->FileExists(CFileId("Q/c.txt")));
}

TEST_F(PakHeader, TheOnlyTopLevelFolderIsTheBase)
{
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put("ios/a.txt", "a"));
    // The nested folder is not top-level, so it does not stop ios/ from being taken as the base.
    ASSERT_TRUE(Put("ios/sub/b.txt", "b"));
    Close();
    ASSERT_NE(OpenReader(), nullptr);
    EXPECT_STREQ(Pkg()->GetBaseFolder().c_str(), "ios/");
    EXPECT_TRUE(mFs->FileExists(CFileId("a.txt")));
    EXPECT_TRUE(mFs->FileExists(CFileId("sub/b.txt")));
    // A writer keeps every folder as stored.
    ASSERT_NE(OpenWriter(), nullptr);
    EXPECT_TRUE(mFs->FileExists(CFileId("ios/a.txt")));
}

TEST_F(PakHeader, RecordsWithoutKnownContentAreListedButHaveNone)
{
    // The block lists no contents, so neither this digest nor the all-zero default matches an
    // entry. Such records do not make the header invalid: the files exist, while size, stream and
    // unique id are refused.
    THashValue<4> unknown;
    unknown.mWords[0] = 42;
    TImage image;
    image.Magic().NoData().U32(0).U32(1).Id("").Id("");
    image.U32(2).File("", "zero", "bin").File("", "unknown", "bin", unknown).U32(0);
    CTempFolder::Write(HeaderPath(), Str(image.Sealed()));
    ASSERT_NE(OpenReader(), nullptr);
    ASSERT_TRUE(Pkg()->HeaderWasRead());
    for (const char* name : {"zero.bin", "unknown.bin"}) {
        EXPECT_TRUE(mFs->FileExists(CFileId(name))) << name;
        unsigned int size = 7;
        EXPECT_FALSE(mFs->GetFileSize(CFileId(name), size)) << name;
        EXPECT_EQ(mFs->OpenInputStream(CFileId(name)), nullptr) << name;
        TFileUniqueId uid;
        EXPECT_FALSE(mFs->GetUniqueId(CFileId(name), &uid)) << name;
        EXPECT_EQ(uid.mOffset, 0u);
    }
}

TEST_F(PakHeader, AHeaderIsUsedOnlyWhenEveryPartChecksOut)
{
    // The trailing slash added below brings this id to exactly kMaxIdLength, the upper limit; the
    // case with one byte more is rejected.
    const std::string longest(CPackagerFileSystem::kMaxIdLength - 1, 'a');
    // Start of an image up to the folder count, with no child folders listed for the root. The
    // caller appends the folder records, or fewer than the count claims.
    auto folders = [](unsigned int count) { return TImage().Magic().NoData().U32(0).U32(count); };
    TBytes sound = folders(1).Id(longest + "/").Id("").U32(0).U32(0).Sealed();
    TBytes badCrc = sound;
    // Byte 10 lies in the second word of the data-files block. The image is not sealed again, so
    // the stored checksum no longer fits.
    badCrc[10] ^= 1;
    // A file record that stops after its path.
    const TBytes cut = folders(1).Id("a/").Id("").U32(1).U32(0).U32(0).Id("a/").Sealed();
    // Apart from the first three, the images carry a matching checksum, so the parser gets as far
    // as the part that is wrong instead of stopping at the checksum. The duplicate cases differ
    // only in letter case, which still counts as the same name.
    struct TCase {
        const char* mName;
        TBytes mImage;
    } cases[] = {
        {"no bytes", {}},
        {"three bytes", {0x38, 0x4B, 0x41}},
        {"checksum mismatch", badCrc},
        {"wrong magic", TImage().U32(0x50414B37).NoData().U32(0).U32(0).Sealed()},
        {"damaged data-files block", TImage().Magic().U32(0).U32(5000).Sealed()},
        {"id longer than the reader takes",
         folders(1).Id(std::string(CPackagerFileSystem::kMaxIdLength + 1, 'a')).Id("").U32(0).U32(0).Sealed()},
        {"id length past the end", folders(1).U32(0x7FFFFFF0).Sealed()},
        {"id cut short", folders(1).U32(1000).Raw("abc", 3).Sealed()},
        {"id holding a zero byte", folders(1).Id(std::string("a\0b/", 4)).Id("").U32(0).U32(0).Sealed()},
        {"folder count past the end", folders(0x40000000).Id("").Id("").U32(0).U32(0).Sealed()},
        {"file count past the end", folders(1).Id("").Id("").U32(0x40000000).Sealed()},
        {"file record cut short", cut},
        {"child count past the end", folders(1).Id("").Id("").U32(0).U32(1000).Sealed()},
        {"one folder twice", folders(2).Id("a/").Id("").U32(0).U32(0).Id("A/").Id("").U32(0).U32(0).Sealed()},
        {"one file twice", folders(1).Id("").Id("").U32(2).File("", "f", "t").File("", "F", "T").U32(0).Sealed()},
        {"file name holding a separator", folders(1).Id("").Id("").U32(1).File("", "a/f", "t").U32(0).Sealed()},
        {"file extension holding a separator", folders(1).Id("").Id("").U32(1).File("", "f", "t/x").U32(0).Sealed()},
        {"file extension holding a backslash", folders(1).Id("").Id("").U32(1).File("", "f", "t\\x").U32(0).Sealed()},
        {"file recorded in another folder", folders(1).Id("a/").Id("").U32(1).File("b/", "f", "t").U32(0).Sealed()},
        {"count cut short",
         [] {
             TImage i = TImage().Magic().NoData();
             // One byte stands where a four-byte count is due. Sealing adds four more, so a parser
             // that failed to stop before the checksum would take three of its bytes as part of
             // the count.
             i.mBytes.push_back(1);
             return i.Sealed();
         }()},
    };
    // A reader is still created for a rejected header, but it must be empty: folders, data files
    // and base read before the failure may not remain. The previous reader is destroyed only after
    // the new image is on disk, which works because a reader does not write the header back.
    for (const TCase& c : cases) {
        CTempFolder::Write(HeaderPath(), Str(c.mImage));
        ASSERT_NE(OpenReader(), nullptr) << c.mName;
        EXPECT_FALSE(Pkg()->HeaderWasRead()) << c.mName;
        EXPECT_EQ(Pkg()->GetFolderCount(), 0u) << c.mName;
        EXPECT_EQ(Pkg()->GetDataFiles().GetDataFileCount(), 0u) << c.mName;
        EXPECT_EQ(Pkg()->GetBaseFolder().GetLength(), 0u) << c.mName;
    }
    // A rejected header with one top-level folder takes no base from it and
    // leaves a given base alone.
    CTempFolder::Write(HeaderPath(), Str(TImage().Magic().NoData().U32(1).Id("only").U32(5).Sealed()));
    // The image names its one top-level folder before it claims five folder records that do not
    // follow, so parsing fails after a base could already have been picked.
    ASSERT_NE(OpenReader("given"), nullptr);
    EXPECT_FALSE(Pkg()->HeaderWasRead());
    EXPECT_STREQ(Pkg()->GetBaseFolder().c_str(), "given/");
    ASSERT_NE(OpenReader(), nullptr);
    EXPECT_FALSE(Pkg()->HeaderWasRead());
    EXPECT_EQ(Pkg()->GetBaseFolder().GetLength(), 0u);

    // The longest id the reader takes is read back whole.
    CTempFolder::Write(HeaderPath(), Str(sound));
    ASSERT_NE(OpenReader(), nullptr);
    ASSERT_TRUE(Pkg()->HeaderWasRead());
    ASSERT_NE(Pkg()->FindFolder(CPath((longest + "/").c_str())), nullptr);
}

TEST_F(PakHeader, ParsingIsRepeatableOnAFreshPackageOnly)
{
    const TBytes image = TImage().Magic().NoData().U32(0).U32(1).Id("").Id("").U32(0).U32(0).Sealed();
    // Built directly on a header path that does not exist, so the catalogue starts empty and the
    // bytes can be handed to ParseHeader from memory.
    CPackagerFileSystem package(qor::vyn::io::CFileSystem::GetInstance(), CFileId((mTemp.Path() + "none.pakh").c_str()),
                                CPath());
    EXPECT_FALSE(package.HeaderWasRead());
    EXPECT_TRUE(package.ParseHeader(image.data(), unsigned(image.size())));
    EXPECT_EQ(package.GetFolderCount(), 1u);
    // A filled catalogue is not read into again.
    EXPECT_FALSE(package.ParseHeader(image.data(), unsigned(image.size())));
    EXPECT_EQ(package.GetFolderCount(), 1u);
}

} // namespace
