// Package file system: a package built file by file, reopened for reading and
// mounted on the stack; the one-open-file rule; contents shared and replaced;
// empty folders removed; and no write, read or flush failure ever losing
// data or passing for success.
#include "vyn/io/PackagerFileSystem.h"

#include "TempFolder.h"
#include "vyn/io/PackageStreams.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/io/FileSystem.h"
#include "vyn/streams/CMD5.h"
#include "vyn/strings/crc32.h"
#include "vyn/time/ManualTimeSource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace qor;
using namespace qor::vyn;
using namespace qor::vyn::io;

namespace {
namespace pakfs_test {

std::string Content(size_t size, unsigned int seed)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s) c = (rng() % 4 == 0) ? static_cast<char>(rng()) : static_cast<char>('a' + rng() % 6);
    return s;
}

bool Put(IFileSystem* fs, const char* path, const std::string& content, EOpenMode mode = OM_WRITE)
{
    IOutputStream* out = fs->OpenOutputStream(CFileId(path), mode);
    return out && out->Write(content.data(), unsigned(content.size())) == content.size() && fs->CloseOutputStream(out);
}

std::string ReadAll(IInputStream* in)
{
    std::string s;
    char buffer[1000];
    while (unsigned int got = in->Read(buffer, sizeof buffer)) s.append(buffer, got);
    return s;
}

// Reads a file; "<missing>" when it cannot be opened.
std::string Get(IFileSystem* fs, const char* path)
{
    IInputStream* in = fs->OpenInputStream(CFileId(path));
    if (!in) return "<missing>";
    std::string s = ReadAll(in);
    EXPECT_TRUE(fs->CloseInputStream(in));
    return s;
}

class PakFs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mTemp.Ok()); }
    void TearDown() override { Close(); }

    CFileId Id() const { return CFileId((mTemp.Path() + "pkg").c_str()); }
    std::string PathOf(const char* name) const { return mTemp / name; }
    CPackagerFileSystem* Pkg() const { return static_cast<CPackagerFileSystem*>(mFs); }
    IFileSystem* OpenWriter(unsigned int maxSize = 0)
    {
        Close();
        return mFs = CreatePackagerFilesystemForWritting(*qor::vyn::io::CFileSystem::GetInstance(), Id(), maxSize);
    }
    IFileSystem* OpenReader(const char* base = "")
    {
        Close();
        return mFs = CreatePackagerFilesystemForReading(*qor::vyn::io::CFileSystem::GetInstance(), Id(),
                                                        CPath(base, true));
    }
    void Close()
    {
        DestroyPackagerFilesystem(mFs);
        mFs = nullptr;
    }
    const CPakDFilesManager::TEntry* EntryOf(const char* path)
    {
        THashValue<4> digest;
        if (!mFs->GetFileMD5(CFileId(path), digest)) return nullptr;
        return static_cast<const CPakDFilesManager::TEntry*>(Pkg()->GetDataFiles().FindEntry(digest));
    }

    CTempFolder mTemp;
    IFileSystem* mFs = nullptr;
};

TEST_F(PakFs, APackageBuiltFileByFileReadsBackEverywhere)
{
    const std::map<std::string, std::string> files = {
        {"a.txt", Content(100, 1)},
        {"dir/b.txt", Content(5000, 2)},
        {"dir/sub/c.bin", Content(100, 1)}, // same content as a.txt
        {"dir/sub/deeper/d.dat", Content(700000, 3)},
        {"other/e.txt", Content(5000, 2)}, // same content as dir/b.txt
        {"Mixed/Case.TXT", ""},
    };
    ASSERT_NE(OpenWriter(), nullptr);
    for (const auto& [path, content] : files) ASSERT_TRUE(Put(mFs, path.c_str(), content)) << path;
    for (const auto& [path, content] : files) EXPECT_EQ(Get(mFs, path.c_str()), content) << "before flush: " << path;
    ASSERT_TRUE(mFs->Flush());
    EXPECT_EQ(Pkg()->GetDataFiles().GetEntryCount(), 4u);
    EXPECT_EQ(EntryOf("a.txt"), EntryOf("dir/sub/c.bin"));
    EXPECT_EQ(EntryOf("a.txt")->mRefCount, 2u);
    for (const auto& [path, content] : files) EXPECT_EQ(Get(mFs, path.c_str()), content) << "after flush: " << path;

    // Read-only, whole tree.
    ASSERT_NE(OpenReader(), nullptr);
    for (const auto& [path, content] : files) {
        EXPECT_EQ(Get(mFs, path.c_str()), content) << path;
        unsigned int size = 0;
        EXPECT_TRUE(mFs->GetFileSize(CFileId(path.c_str()), size));
        EXPECT_EQ(size, content.size());
    }
    EXPECT_EQ(Get(mFs, "mixed/case.txt"), "");
    EXPECT_EQ(Get(mFs, "dir/none.txt"), "<missing>");

    // Mounted on the stack: relative ids fall under the package's folder and
    // are served by it, never by the disk.
    CFileSystem* stack = CFileSystem::GetInstance();
    ASSERT_TRUE(stack->Init(CPath(mTemp.Path().c_str(), true)));
    stack->AddFileSystem(mFs);
    CTempFolder::Write(PathOf("loose.txt"), "on disk");
    for (const auto& [path, content] : files) {
        IInputStream* in = stack->OpenInputStream(CFileId(path.c_str()));
        ASSERT_NE(in, nullptr) << path;
        EXPECT_EQ(ReadAll(in), content) << path;
        EXPECT_TRUE(stack->Close(in));
    }
    EXPECT_EQ(stack->OpenInputStream(CFileId("loose.txt")), nullptr);
    EXPECT_EQ(stack->GetFileSize(CFileId("dir/sub/deeper/d.dat")), 700000u);
    Close(); // unmounts
    EXPECT_EQ(stack->SearchFileSystem(CPath("dir/")), static_cast<IFileSystem*>(stack->mStdFileSystem));

    // A base folder shows one branch as the root.
    ASSERT_NE(OpenReader("dir"), nullptr);
    EXPECT_EQ(Get(mFs, "b.txt"), files.at("dir/b.txt"));
    EXPECT_EQ(Get(mFs, "sub/deeper/d.dat"), files.at("dir/sub/deeper/d.dat"));
    EXPECT_EQ(Get(mFs, "a.txt"), "<missing>");
}

// Contents stored without compression read back alike, before and after
// reopening; switching mid-way mixes both kinds in one package. The
// compressible content takes more room stored than compressed.
TEST_F(PakFs, UncompressedContentsReadBackLikeCompressedOnes)
{
    const std::string repeated(300000, 'q');
    const std::string mixed = Content(70000, 5);
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "packed.txt", repeated));
    Pkg()->SetStoreUncompressed(true);
    ASSERT_TRUE(Put(mFs, "plain.txt", repeated + "x"));
    ASSERT_TRUE(Put(mFs, "mixed.bin", mixed));
    ASSERT_TRUE(Put(mFs, "empty", ""));
    EXPECT_EQ(Get(mFs, "plain.txt"), repeated + "x") << "pending";
    ASSERT_TRUE(mFs->Flush());
    const std::size_t stored = CTempFolder::Read(PathOf("pkg.pakd000")).size();
    EXPECT_GT(stored, repeated.size() + mixed.size()) << "the plain copies are in the data file";
    EXPECT_LT(stored, 2 * repeated.size()) << "the first copy was compressed";

    ASSERT_NE(OpenReader(), nullptr);
    EXPECT_EQ(Get(mFs, "packed.txt"), repeated);
    EXPECT_EQ(Get(mFs, "plain.txt"), repeated + "x");
    EXPECT_EQ(Get(mFs, "mixed.bin"), mixed);
    EXPECT_EQ(Get(mFs, "empty"), "");
}

TEST_F(PakFs, EnumerationRebuildsNamesAndAppends)
{
    // The case-insensitive name table keeps the spelling it met first: with
    // these met in lower case, a listing built from the keys would say
    // "tex/" and "hero.png".
    std::vector<HashString<CHStrMgrNS>> seen;
    for (const char* text : {"data", "data/", "tex", "data/tex/", "hero", "png", "sound", "data/sound/"})
        seen.emplace_back(text);

    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "Data/Tex/Hero.PNG", "1"));
    ASSERT_TRUE(Put(mFs, "Data/readme", "2"));
    ASSERT_TRUE(Put(mFs, "Data/Sound/x.ogg", "3"));
    ASSERT_TRUE(Put(mFs, "Top/y", "4"));
    // Another spelling of a stored name replaces the content under the name
    // first stored, as a case-blind file system does.
    ASSERT_TRUE(Put(mFs, "DATA/SOUND/X.OGG", "5"));
    Close();
    // A writer reopening the package writes the names back as it read them.
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(mFs->Flush());
    Close();
    ASSERT_NE(OpenReader(), nullptr);

    dtl::vector<CFileName> files;
    dtl::vector<CPath> folders;
    EXPECT_TRUE(mFs->EnumeratePath(CPath("data"), files, folders));
    std::vector<std::string> names, subs;
    for (const CFileName& f : files) names.push_back(f.GetFullName().c_str());
    for (const CPath& p : folders) subs.push_back(p.c_str());
    std::sort(subs.begin(), subs.end());
    EXPECT_EQ(names, std::vector<std::string>{"readme"});
    EXPECT_EQ(subs, (std::vector<std::string>{"Sound/", "Tex/"}));
    EXPECT_EQ(Get(mFs, "data/sound/x.ogg"), "5");
    dtl::vector<CFileName> soundFiles;
    dtl::vector<CPath> noFolders;
    EXPECT_TRUE(mFs->EnumeratePath(CPath("data/sound"), soundFiles, noFolders));
    ASSERT_EQ(soundFiles.size(), 1u);
    EXPECT_STREQ(soundFiles[0].GetFullName().c_str(), "x.ogg");

    dtl::vector<CFileName> texFiles;
    dtl::vector<CPath> none;
    EXPECT_TRUE(mFs->EnumeratePath(CPath("DATA/TEX"), texFiles, none));
    EXPECT_TRUE(mFs->EnumeratePath(CPath("data/tex"), texFiles, none));
    ASSERT_EQ(texFiles.size(), 2u);
    EXPECT_STREQ(texFiles[0].GetFullName().c_str(), "Hero.PNG");
    EXPECT_EQ(texFiles[0], texFiles[1]);
    EXPECT_TRUE(none.empty());

    EXPECT_TRUE(mFs->EnumeratePath(CPath("nowhere"), files, folders));
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(folders.size(), 2u);
}

TEST_F(PakFs, OneFileIsOpenAtATime)
{
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "a", "first"));
    ASSERT_TRUE(Put(mFs, "b", "second"));

    IInputStream* in = mFs->OpenInputStream(CFileId("a"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(mFs->OpenInputStream(CFileId("b")), nullptr);
    EXPECT_EQ(mFs->OpenOutputStream(CFileId("c"), OM_WRITE), nullptr);
    EXPECT_FALSE(mFs->RemoveFile(CFileId("a")));
    EXPECT_FALSE(mFs->CloseOutputStream(nullptr));
    EXPECT_TRUE(mFs->CloseInputStream(in));
    EXPECT_FALSE(mFs->CloseInputStream(in));

    IOutputStream* out = mFs->OpenOutputStream(CFileId("b"), OM_READWRITE);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(mFs->OpenInputStream(CFileId("a")), nullptr);
    EXPECT_EQ(mFs->OpenOutputStream(CFileId("c"), OM_WRITE), nullptr);
    EXPECT_FALSE(mFs->RemoveFile(CFileId("b")));
    // Closing the input side must not end the write.
    EXPECT_FALSE(mFs->CloseInputStream(reinterpret_cast<IInputStream*>(out)));
    EXPECT_EQ(mFs->OpenOutputStream(CFileId("c"), OM_WRITE), nullptr);
    out->Write("new", 3);
    EXPECT_TRUE(mFs->CloseOutputStream(out));
    EXPECT_EQ(Get(mFs, "b"), "new");

    // A name the header could not hold is refused up front.
    const std::string longPath(CPackagerFileSystem::kMaxIdLength, 'p');
    EXPECT_EQ(mFs->OpenOutputStream(CFileId((longPath + "/f").c_str()), OM_WRITE), nullptr);
    EXPECT_EQ(mFs->OpenOutputStream(CFileId((longPath + "q.txt").c_str()), OM_WRITE), nullptr);

    // Append is refused; every other mode writes a whole new content.
    EXPECT_EQ(mFs->OpenOutputStream(CFileId("a"), OM_APPEND), nullptr);
    for (EOpenMode mode : {OM_READ, OM_READWRITE, OM_WRITE}) {
        ASSERT_TRUE(Put(mFs, "a", "mode" + std::to_string(mode), mode));
        EXPECT_EQ(Get(mFs, "a"), "mode" + std::to_string(mode));
    }
}

TEST_F(PakFs, ContentsAreSharedKeptAndReplaced)
{
    time::CManualTimeSource clock(0, 1600000000);
    time::CScopedTimeSource scoped(clock);
    ASSERT_NE(OpenWriter(), nullptr);
    const std::string shared = Content(3000, 5);
    ASSERT_TRUE(Put(mFs, "x/one", shared));
    ASSERT_TRUE(Put(mFs, "y/two", shared));
    TFileUniqueId one, two;
    ASSERT_TRUE(mFs->GetUniqueId(CFileId("x/one"), &one));
    ASSERT_TRUE(mFs->GetUniqueId(CFileId("y/two"), &two));
    EXPECT_EQ(one.mOffset, two.mOffset);
    EXPECT_EQ(one.mContainer, CFileId((mTemp.Path() + "pkg.pakh").c_str()));
    EXPECT_FALSE(one.mFile == two.mFile);
    EXPECT_EQ(EntryOf("x/one")->mRefCount, 2u);

    // The same content again: nothing changes, not even the time.
    TDateTime before, after;
    ASSERT_TRUE(mFs->GetFileModifiedTime(CFileId("x/one"), before));
    clock.SetCalendarSeconds(1600000100);
    ASSERT_TRUE(Put(mFs, "X/ONE", shared));
    ASSERT_TRUE(mFs->GetFileModifiedTime(CFileId("x/one"), after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(EntryOf("x/one")->mRefCount, 2u);

    // New content: new entry and time; the old content loses a reference.
    ASSERT_TRUE(Put(mFs, "x/one", "replaced"));
    ASSERT_TRUE(mFs->GetFileModifiedTime(CFileId("x/one"), after));
    EXPECT_GT(after, before);
    EXPECT_EQ(EntryOf("y/two")->mRefCount, 1u);
    EXPECT_EQ(EntryOf("x/one")->mRefCount, 1u);
    EXPECT_EQ(Get(mFs, "x/one"), "replaced");
    EXPECT_EQ(Get(mFs, "y/two"), shared);
    TFileUniqueId missing;
    EXPECT_FALSE(mFs->GetUniqueId(CFileId("x/none"), &missing));
    EXPECT_EQ(missing.mOffset, 0u);
    EXPECT_EQ(missing.mFile, CFileId("x/none"));
}

TEST_F(PakFs, RemovingFilesTakesEmptyFoldersAway)
{
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "a/b/c/only", "1"));
    ASSERT_EQ(Pkg()->GetFolderCount(), 4u);
    ASSERT_TRUE(mFs->RemoveFile(CFileId("a/b/c/only")));
    EXPECT_EQ(Pkg()->GetFolderCount(), 0u);
    EXPECT_FALSE(mFs->RemoveFile(CFileId("a/b/c/only")));
    ASSERT_TRUE(mFs->Flush());
    Close();
    ASSERT_NE(OpenReader(), nullptr);
    EXPECT_TRUE(Pkg()->HeaderWasRead());
    EXPECT_EQ(Pkg()->GetFolderCount(), 0u);

    // A folder that still holds a file or a child folder stays.
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "k/keep", "1"));
    ASSERT_TRUE(Put(mFs, "k/drop", "2"));
    ASSERT_TRUE(Put(mFs, "k/sub/deep", "3"));
    ASSERT_TRUE(Put(mFs, "k/sub/x/leaf", "4"));
    ASSERT_TRUE(mFs->RemoveFile(CFileId("k/drop")));
    ASSERT_TRUE(mFs->RemoveFile(CFileId("k/sub/deep")));
    EXPECT_NE(Pkg()->FindFolder(CPath("k")), nullptr);
    EXPECT_NE(Pkg()->FindFolder(CPath("k/sub")), nullptr);
    ASSERT_TRUE(mFs->RemoveFile(CFileId("k/sub/x/leaf")));
    EXPECT_EQ(Pkg()->FindFolder(CPath("k/sub")), nullptr);
    const CPackagerFileSystem::CFolder* k = Pkg()->FindFolder(CPath("k"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->mSubFolders.size(), 0u);
    EXPECT_EQ(Get(mFs, "k/keep"), "1");
    EXPECT_EQ(Pkg()->GetFolderCount(), 2u);

    // A read-only package changes nothing ("k" is its only top-level
    // folder, so it shows as the root).
    Close();
    ASSERT_NE(OpenReader(), nullptr);
    EXPECT_FALSE(mFs->RemoveFile(CFileId("keep")));
    EXPECT_EQ(mFs->OpenOutputStream(CFileId("new"), OM_WRITE), nullptr);
    EXPECT_FALSE(mFs->Flush());
    EXPECT_TRUE(mFs->FileExists(CFileId("keep")));
}

TEST_F(PakFs, CreationFindsOrMakesTheHeader)
{
    EXPECT_EQ(OpenReader(), nullptr);

    // A new package writes its header at its first flush, or when destroyed.
    ASSERT_NE(OpenWriter(), nullptr);
    EXPECT_NE(::access(PathOf("pkg.pakh").c_str(), F_OK), 0);
    ASSERT_TRUE(mFs->Flush());
    EXPECT_EQ(::access(PathOf("pkg.pakh").c_str(), F_OK), 0);
    ::unlink(PathOf("pkg.pakh").c_str());
    ASSERT_NE(OpenWriter(), nullptr);
    Close();
    EXPECT_EQ(::access(PathOf("pkg.pakh").c_str(), F_OK), 0);

    // A new package in a folder that does not exist yet.
    IFileSystem* nested = CreatePackagerFilesystemForWritting(*qor::vyn::io::CFileSystem::GetInstance(),
                                                              CFileId((mTemp.Path() + "deep/er/p.any").c_str()), 0);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->GetWorkingFolder(), CPath((mTemp.Path() + "deep/er").c_str()));
    ASSERT_TRUE(Put(nested, "f", "x"));
    EXPECT_TRUE(nested->Flush());
    DestroyPackagerFilesystem(nested);
    EXPECT_EQ(::access(PathOf("deep/er/p.pakh").c_str(), F_OK), 0);

    // An id without a folder names a package in the stack's working folder.
    ASSERT_TRUE(CFileSystem::GetInstance()->Init(CPath(mTemp.Path().c_str(), true)));
    IFileSystem* local =
        CreatePackagerFilesystemForReading(*qor::vyn::io::CFileSystem::GetInstance(), CFileId("pkg"), CPath());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetWorkingFolder(), CPath(mTemp.Path().c_str()));
    DestroyPackagerFilesystem(local);

    // A damaged header gives an empty package to a reader.
    CTempFolder::Write(PathOf("pkg.pakh"), "not a header at all");
    ASSERT_NE(OpenReader(), nullptr);
    EXPECT_EQ(Pkg()->GetFolderCount(), 0u);
}

TEST_F(PakFs, ADamagedHeaderIsNeverOverwritten)
{
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "a/f", Content(4000, 1)));
    Close();
    std::string header = CTempFolder::Read(PathOf("pkg.pakh"));
    header[header.size() / 2] ^= 0x20;
    CTempFolder::Write(PathOf("pkg.pakh"), header);
    const std::string data = CTempFolder::Read(PathOf("pkg.pakd000"));
    ASSERT_FALSE(data.empty());

    EXPECT_EQ(OpenWriter(), nullptr);
    EXPECT_EQ(CTempFolder::Read(PathOf("pkg.pakh")), header);
    EXPECT_EQ(CTempFolder::Read(PathOf("pkg.pakd000")), data);
}

TEST_F(PakFs, AFileWhoseDataCannotBeReadKeepsItsRecord)
{
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "a/f", Content(4000, 1)));
    ASSERT_TRUE(Put(mFs, "a/g", Content(4000, 2)));
    Close();
    // Wreck the first content's block-size word.
    std::string data = CTempFolder::Read(PathOf("pkg.pakd000"));
    ASSERT_NE(OpenReader("a"), nullptr);
    TFileUniqueId uid;
    ASSERT_TRUE(mFs->GetUniqueId(CFileId("f"), &uid));
    Close();
    std::fill(data.begin() + uid.mOffset, data.begin() + uid.mOffset + 4, '\0');
    CTempFolder::Write(PathOf("pkg.pakd000"), data);

    ASSERT_NE(OpenWriter(), nullptr);
    EXPECT_EQ(mFs->OpenInputStream(CFileId("a/f")), nullptr);
    EXPECT_TRUE(mFs->FileExists(CFileId("a/f")));
    EXPECT_EQ(Get(mFs, "a/g"), Content(4000, 2));
    Close();
    ASSERT_NE(OpenReader("a"), nullptr);
    EXPECT_TRUE(mFs->FileExists(CFileId("f")));
}

// A content removed before it was written leaves a hole past the end of
// the data file: what is appended later starts after that hole, so the
// hole and the appended content never share bytes.
TEST_F(PakFs, AHolePastTheFileEndIsNotAppendedOver)
{
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "gone", Content(3000, 11)));
    ASSERT_TRUE(mFs->RemoveFile(CFileId("gone")));
    const std::string big = Content(6000, 12);
    const std::string small = Content(500, 13);
    ASSERT_TRUE(Put(mFs, "big", big));
    ASSERT_TRUE(Put(mFs, "small", small));
    EXPECT_EQ(Get(mFs, "big"), big);
    ASSERT_TRUE(mFs->Flush());
    Close();
    ASSERT_NE(OpenReader(), nullptr);
    EXPECT_EQ(Get(mFs, "big"), big);
    EXPECT_EQ(Get(mFs, "small"), small);
    Close();
    ASSERT_NE(OpenWriter(), nullptr) << "the package reads back whole, so it may be written";
}

// add and remove must not write over contents a record still names: a data
// file that is missing or shorter than the contents it holds is refused.
TEST_F(PakFs, AWriterRefusesDataFilesThatDoNotHoldTheirContents)
{
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "a", Content(3000, 21)));
    ASSERT_TRUE(Put(mFs, "b", Content(3000, 22)));
    Close();
    const std::string header = CTempFolder::Read(PathOf("pkg.pakh"));
    const std::string data = CTempFolder::Read(PathOf("pkg.pakd000"));

    CTempFolder::Write(PathOf("pkg.pakd000"), data.substr(0, data.size() / 2));
    EXPECT_EQ(OpenWriter(), nullptr) << "truncated";
    ::unlink(PathOf("pkg.pakd000").c_str());
    EXPECT_EQ(OpenWriter(), nullptr) << "missing";
    EXPECT_NE(::access(PathOf("pkg.pakd000").c_str(), F_OK), 0) << "not made again";
    EXPECT_EQ(CTempFolder::Read(PathOf("pkg.pakh")), header);
    ASSERT_NE(OpenReader(), nullptr) << "reading is still allowed";
    EXPECT_TRUE(mFs->FileExists(CFileId("a")));
}

// A recorded size below what the stored form decodes to (a damaged header)
// bounds what a reader gets: never more bytes than GetFileSize says.
TEST_F(PakFs, AContentIsReadNoFurtherThanItsRecordedSize)
{
    ASSERT_NE(OpenWriter(), nullptr);
    const std::string content = Content(3000, 31);
    ASSERT_TRUE(Put(mFs, "only", content));
    Close();
    std::string header = CTempFolder::Read(PathOf("pkg.pakh"));
    const size_t size = 4 + 20 + 24; // magic, block fields, the entry's size
    ASSERT_EQ(static_cast<unsigned char>(header[size]) | static_cast<unsigned char>(header[size + 1]) << 8, 3000);
    header[size] = 100;
    header[size + 1] = 0;
    const unsigned int crc =
        ComputeCRC32(reinterpret_cast<const unsigned char*>(header.data()), unsigned(header.size() - 4));
    for (int i = 0; i < 4; ++i) header[header.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
    CTempFolder::Write(PathOf("pkg.pakh"), header);

    ASSERT_NE(OpenReader(), nullptr);
    unsigned int recorded = 0;
    ASSERT_TRUE(mFs->GetFileSize(CFileId("only"), recorded));
    EXPECT_EQ(recorded, 100u);
    EXPECT_EQ(Get(mFs, "only"), content.substr(0, 100));
}

TEST_F(PakFs, FailedWritesAreReportedAndTheOldHeaderStays)
{
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "a/f", "first"));
    ASSERT_TRUE(mFs->Flush());

    // The header cannot be replaced (a folder stands in its place).
    ::unlink(PathOf("pkg.pakh").c_str());
    ASSERT_EQ(::mkdir(PathOf("pkg.pakh").c_str(), 0777), 0);
    ASSERT_TRUE(Put(mFs, "a/g", "second"));
    EXPECT_FALSE(mFs->Flush());
    EXPECT_TRUE(Pkg()->IsHeaderDirty());
    ASSERT_EQ(::rmdir(PathOf("pkg.pakh").c_str()), 0);
    EXPECT_TRUE(mFs->Flush());
    EXPECT_FALSE(Pkg()->IsHeaderDirty());
    // Emptied, the package keeps its data file as holes only.
    ASSERT_TRUE(mFs->RemoveFile(CFileId("a/f")));
    ASSERT_TRUE(mFs->RemoveFile(CFileId("a/g")));
    Close();
    const std::string header = CTempFolder::Read(PathOf("pkg.pakh"));

    // The data file cannot take writes: the flush fails before the header is
    // touched, and the content stays readable in memory.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ::unlink(PathOf("pkg.pakd000").c_str());
    ASSERT_EQ(::symlink("/dev/full", PathOf("pkg.pakd000").c_str()), 0);
    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "b/h", "third"));
    EXPECT_FALSE(mFs->Flush());
    EXPECT_TRUE(Pkg()->IsHeaderDirty());
    EXPECT_EQ(Get(mFs, "b/h"), "third");
    Close();
    EXPECT_EQ(CTempFolder::Read(PathOf("pkg.pakh")), header);
}

TEST_F(PakFs, ReferenceCountsFollowTheRecordsNotTheStoredCounts)
{
    ASSERT_NE(OpenWriter(), nullptr);
    const std::string shared = Content(2000, 8);
    ASSERT_TRUE(Put(mFs, "one", shared));
    ASSERT_TRUE(Put(mFs, "two", shared));
    Close();
    // Claim a single reference for the entry that two records name.
    std::string header = CTempFolder::Read(PathOf("pkg.pakh"));
    const size_t refs = 4 + 20 + 32; // magic, block fields, the entry's count
    ASSERT_EQ(header[refs], 2);
    header[refs] = 1;
    const unsigned int crc =
        ComputeCRC32(reinterpret_cast<const unsigned char*>(header.data()), unsigned(header.size() - 4));
    for (int i = 0; i < 4; ++i) header[header.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
    CTempFolder::Write(PathOf("pkg.pakh"), header);

    ASSERT_NE(OpenWriter(), nullptr);
    EXPECT_EQ(EntryOf("one")->mRefCount, 2u);
    ASSERT_TRUE(mFs->RemoveFile(CFileId("one")));
    EXPECT_EQ(Get(mFs, "two"), shared);
}

TEST_F(PakFs, DocumentsWithAWrongDigestAreStoredAsThemselves)
{
    std::string valid = "1FDQ" + Content(500, 3);
    THashValue<4> digest;
    ComputeMD5(reinterpret_cast<const unsigned char*>(valid.data()), unsigned(valid.size()), digest);
    unsigned char bytes[16];
    digest.ToBytes(bytes);
    const std::string trailer(reinterpret_cast<char*>(bytes), 16);
    const std::string forged = "1FDQ" + Content(500, 4) + trailer;
    valid += trailer;

    ASSERT_NE(OpenWriter(), nullptr);
    ASSERT_TRUE(Put(mFs, "valid.res", valid));
    ASSERT_TRUE(Put(mFs, "forged.res", forged));
    ASSERT_TRUE(Put(mFs, "copy.res", valid));
    Close();
    ASSERT_NE(OpenReader(), nullptr);
    EXPECT_EQ(Get(mFs, "valid.res"), valid);
    EXPECT_EQ(Get(mFs, "forged.res"), forged);
    EXPECT_EQ(Get(mFs, "copy.res"), valid);
    THashValue<4> reported;
    ASSERT_TRUE(mFs->GetFileMD5(CFileId("valid.res"), reported));
    EXPECT_EQ(reported, digest);
    EXPECT_EQ(Pkg()->GetDataFiles().GetEntryCount(), 2u);
}

// A reading package keeps decoded contents up to its bounds and hands them
// out again from memory: the newest kept ones read whole even after their
// data file is wrecked under it; every content reads right across the
// bounds, again and again, whichever was dropped to make room.
TEST_F(PakFs, AReaderKeepsDecodedContentsWithinItsBounds)
{
    constexpr unsigned int kContent = CPackagerFileSystem::kMaxDecodedContent;
    constexpr unsigned int kTotal = CPackagerFileSystem::kMaxDecodedTotal;
    std::vector<std::pair<std::string, std::string>> files = {
        {"small", Content(3000, 41)}, {"edge", Content(kContent, 42)}, {"large", Content(kContent + 1, 43)}};
    // More small contents than are kept, then enough near-limit contents to
    // pass the total bound twice over.
    for (unsigned int i = 0; i < CPackagerFileSystem::kMaxDecodedCount + 10; ++i)
        files.emplace_back("s" + std::to_string(i), Content(40 + i % 7, 1000 + i));
    for (unsigned int i = 0; i < 2 * kTotal / (kContent - 100) + 1; ++i)
        files.emplace_back("m" + std::to_string(i), Content(kContent - 100, 50 + i));
    ASSERT_NE(OpenWriter(), nullptr);
    for (const auto& [name, content] : files) ASSERT_TRUE(Put(mFs, name.c_str(), content));
    Close();

    ASSERT_NE(OpenReader(), nullptr);
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [name, content] : files) EXPECT_EQ(Get(mFs, name.c_str()), content) << name;

    // One file open at a time holds for kept contents too.
    const std::string newest = files.back().first;
    IInputStream* in = mFs->OpenInputStream(CFileId(newest.c_str()));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(mFs->OpenInputStream(CFileId(newest.c_str())), nullptr);
    EXPECT_EQ(mFs->OpenInputStream(CFileId("small")), nullptr);
    EXPECT_EQ(ReadAll(in), files.back().second);
    EXPECT_TRUE(mFs->CloseInputStream(in));

    const std::string data = CTempFolder::Read(PathOf("pkg.pakd000"));
    CTempFolder::Write(PathOf("pkg.pakd000"), std::string(data.size(), '\0'));
    for (size_t i = files.size() - 3; i < files.size(); ++i)
        EXPECT_EQ(Get(mFs, files[i].first.c_str()), files[i].second) << files[i].first;
    // What was not kept is read from the wrecked file: refused or wrong, never
    // out of bounds.
    EXPECT_NE(Get(mFs, "large"), files[2].second);
}

// Digest streams pass bytes through and digest exactly what passed.
TEST(PakDigestStreams, DigestWhatPassesThrough)
{
    const std::string text = Content(5000, 6);
    THashValue<4> expected, got;
    ComputeMD5(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()), expected);

    CDynamicMemOutputStream sink;
    CMD5OutputStream out(&sink);
    EXPECT_EQ(out.Write(text.data(), 1000), 1000u);
    EXPECT_EQ(out.Write(text.data() + 1000, unsigned(text.size()) - 1000), text.size() - 1000);
    out.GetHash(got);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sink.mData), sink.mSize), text);
    // Without a target nothing is taken, and the result says so.
    CMD5OutputStream nowhere(nullptr);
    EXPECT_EQ(nowhere.Write(text.data(), 10), 0u);

    // The input side digests only the bytes the source gave: reads past the
    // end add nothing.
    CMemInputStream source(text.data(), unsigned(text.size()));
    CMD5InputStream in(&source);
    std::string back(6000, '\0');
    unsigned int total = 0;
    while (unsigned int n = in.Read(back.data() + total, 777)) total += n;
    EXPECT_EQ(total, text.size());
    EXPECT_EQ(in.Read(back.data(), 100), 0u);
    in.GetHash(got);
    EXPECT_EQ(got, expected);
}

} // namespace pakfs_test
} // namespace
