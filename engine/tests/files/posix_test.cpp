// The POSIX file system and its files, on a real temporary folder.
#include "sal/io/POSIX/PosixFile.h"
#include "sal/io/POSIX/PosixFileSystem.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using namespace qor;
using namespace qor::vyn;
using namespace qor::vyn::io;

namespace {

// Runs the POSIX file system against real files, with a new temporary folder and file system
// object for each test. Tests name files through Id and move data with WriteFile and ReadFile,
// which open, use and close streams on mFs. Entries lists a folder through mFs as sorted text.
// Where a test needs an independent view of the disk it uses CTempFolder::Read or plain system
// calls, so a fault in mFs cannot hide itself.
class PosixFs : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(mTmp.Ok()); }

    CFileId Id(const std::string& name) const { return CFileId((mTmp / name).c_str()); }
    // stat follows links, so a link to a folder counts as a folder.
    static bool IsFolder(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    // Files appear with their extension and folders with a trailing slash, as in "a.tar.gz" and
    // "sub/". Sorting makes the result independent of the order in which the system returns
    // entries.
    std::vector<std::string> Entries(const std::string& folder = "") const
    {
        dtl::vector<CFileName> files;
        dtl::vector<CPath> folders;
        mFs.EnumeratePath(CPath((mTmp / folder).c_str(), true), files, folders);
        std::vector<std::string> all;
        for (const CFileName& f : files) all.push_back(f.GetFullName().c_str());
        for (const CPath& p : folders) all.push_back(p.c_str());
        std::sort(all.begin(), all.end());
        return all;
    }
    bool WriteFile(const CFileId& id, const std::string& data, EOpenMode mode = OM_WRITE)
    {
        IOutputStream* out = mFs.OpenOutputStream(id, mode);
        if (!out) return false;
        const bool wrote = out->Write(data.data(), unsigned(data.size())) == data.size();
        // Close comes first in the condition so the stream is closed even after a short write.
        // Both results count, because a replacement can still fail at Close.
        return mFs.CloseOutputStream(out) && wrote;
    }
    std::string ReadFile(const CFileId& id)
    {
        IInputStream* in = mFs.OpenInputStream(id);
        if (!in) return "<missing>";
        std::string data;
        // The small buffer forces several reads: the 11 bytes of "payloadmore" arrive as 7 and 4,
        // and a read of 0 ends the loop.
        char buffer[7];
        while (unsigned int n = in->Read(buffer, sizeof(buffer))) data.append(buffer, n);
        EXPECT_TRUE(mFs.CloseInputStream(in));
        return data;
    }

    // Declared before mFs, so it is built first and destroyed last.
    CTempFolder mTmp;
    CPOSIXFilesystem mFs;
};

} // namespace

TEST_F(PosixFs, WritingCreatesMissingFoldersAndReadsBack)
{
    const CFileId id = Id("x/y/z.bin");
    EXPECT_TRUE(WriteFile(id, "payload"));
    EXPECT_TRUE(IsFolder(mTmp / "x/y"));
    EXPECT_EQ(ReadFile(id), "payload");
    EXPECT_TRUE(mFs.FileExists(id));
    EXPECT_TRUE(WriteFile(id, "more", OM_APPEND));
    EXPECT_EQ(ReadFile(id), "payloadmore");
}

TEST_F(PosixFs, OpeningWhatCannotBeOpenedGivesNullAndCreatesNothing)
{
    EXPECT_EQ(mFs.OpenFile(Id("nowhere/missing.bin"), OM_READ), nullptr);
    EXPECT_EQ(mFs.OpenFile(Id("missing.bin"), OM_READWRITE), nullptr);
    EXPECT_EQ(mFs.OpenInputStream(Id("nowhere/missing.bin")), nullptr);
    EXPECT_EQ(mFs.OpenFile(Id("bad.bin"), static_cast<EOpenMode>(7)), nullptr);
    // No folder to create and a name the system refuses.
    EXPECT_EQ(mFs.OpenOutputStream(CFileId(std::string(300, 'n').c_str()), OM_WRITE), nullptr);
    // An empty listing shows that the failed opens left neither a file nor the folder "nowhere"
    // behind.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(PosixFs, ReplacingAFileKeepsTheOldOneUntilTheNewOneIsComplete)
{
    // A cache's replacement does not wait for the disk; what a reader finds
    // is the same: the old file or the whole new one.
    for (const EOpenMode mode : {OM_WRITE, OM_WRITE_CACHE}) {
        SCOPED_TRACE(mode == OM_WRITE ? "OM_WRITE" : "OM_WRITE_CACHE");
        const std::string folder = mode == OM_WRITE ? "durable" : "cache";
        // Gives the plain path of a file whose id is passed to mFs, for checks that go around mFs.
        const auto path = [&](const char* name) { return mTmp / (folder + "/" + name); };
        const CFileId id = Id(folder + "/save.dat");
        ASSERT_TRUE(WriteFile(id, "old contents", mode));

        IOutputStream* out = mFs.OpenOutputStream(id, mode);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Write("new", 3), 3u);
        // Read while the stream is still open: the new bytes must not be visible under the real
        // name until Close has swapped them in.
        EXPECT_EQ(CTempFolder::Read(path("save.dat")), "old contents");
        EXPECT_TRUE(mFs.CloseOutputStream(out));
        EXPECT_EQ(CTempFolder::Read(path("save.dat")), "new");
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"save.dat"}); // no temporary left behind

        // A replacement that is dropped without Close leaves the old file.
        {
            // Built directly and not through mFs, so leaving the block runs the destructor with no
            // Close before it. The partial data must be dropped along with any temporary file.
            CPOSIXFile abandoned(id, mode);
            ASSERT_TRUE(abandoned.IsOpen());
            abandoned.Write("partial", 7);
        }
        EXPECT_EQ(CTempFolder::Read(path("save.dat")), "new");
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"save.dat"});

        // Through a link, the file it points to is replaced and the link stays.
        ASSERT_EQ(symlink((path("save.dat")).c_str(), (path("link.dat")).c_str()), 0);
        EXPECT_TRUE(WriteFile(Id(folder + "/link.dat"), "linked", mode));
        struct stat info;
        // lstat examines the link itself; stat would follow it and could not tell whether the link
        // had been replaced by a file.
        ASSERT_EQ(lstat((path("link.dat")).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(CTempFolder::Read(path("save.dat")), "linked");
    }
}

TEST_F(PosixFs, APrivateWriteLeavesAFileOnlyItsOwnerCanReadWhateverTheOldOneAllowed)
{
    // On failure it returns 07777, which no mode masked with 0777 can equal, so a missing file
    // never passes a comparison.
    const auto mode = [&](const char* name) {
        struct stat info {};
        return stat((mTmp / name).c_str(), &info) == 0 ? (info.st_mode & 0777) : 07777u;
    };
    // A new file, and one that was readable by everyone.
    ASSERT_TRUE(WriteFile(Id("new.dat"), "secret", OM_WRITE_PRIVATE));
    EXPECT_EQ(mode("new.dat"), 0600u);
    ASSERT_TRUE(WriteFile(Id("old.dat"), "open"));
    // Sets the starting mode explicitly, because the mode of a newly created file depends on the
    // process umask.
    ASSERT_EQ(chmod((mTmp / "old.dat").c_str(), 0644), 0);
    // Replacing the file must not carry over the old mode: 0644 has to become 0600.
    ASSERT_TRUE(WriteFile(Id("old.dat"), "closed", OM_WRITE_PRIVATE));
    EXPECT_EQ(mode("old.dat"), 0600u);
    EXPECT_EQ(CTempFolder::Read(mTmp / "old.dat"), "closed");
    // A plain write keeps the mode the file has.
    ASSERT_TRUE(WriteFile(Id("old.dat"), "again"));
    EXPECT_EQ(mode("old.dat"), 0600u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"new.dat", "old.dat"}));
}

TEST_F(PosixFs, AFailedWriteIsReportedAndTheOldFileSurvives)
{
    const CFileId id = Id("big.dat");
    ASSERT_TRUE(WriteFile(id, "intact"));

    // The system refuses file sizes over 4 KiB for this process.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 4096;
    // By default this signal ends the process. Ignored, it lets the oversized write fail with an
    // error instead, so it has to be set before the limit drops.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const std::string data(64 * 1024, 'x');
    IOutputStream* out = mFs.OpenOutputStream(id, OM_WRITE);
    ASSERT_NE(out, nullptr);
    // The count is not checked here; what matters is that the failure shows in the result of
    // Close. The 64 KiB are 16 times the limit, so they cannot all be written.
    out->Write(data.data(), unsigned(data.size()));
    const bool closed = mFs.CloseOutputStream(out);

    // The limit is restored before the signal handler, so no write under the small limit can meet
    // the default action.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(closed);
    EXPECT_EQ(CTempFolder::Read(mTmp / "big.dat"), "intact");
    // The failed replacement must also remove its temporary file.
    EXPECT_EQ(Entries(), std::vector<std::string>{"big.dat"});
}

TEST_F(PosixFs, SeekTellAndSize)
{
    ASSERT_TRUE(WriteFile(Id("f.bin"), "0123456789"));
    CFile* file = mFs.OpenFile(Id("f.bin"), OM_READ);
    ASSERT_NE(file, nullptr);
    char c = 0;
    EXPECT_EQ(file->Seek(4, SM_BEGIN), 0);
    EXPECT_EQ(file->Tell(), 4);
    EXPECT_EQ(file->Seek(0, SM_CURRENT), 0); // 0 is the current position, not the start
    EXPECT_EQ(file->Tell(), 4);
    EXPECT_EQ(file->GetSize(), 10);
    EXPECT_EQ(file->Tell(), 4); // measuring leaves the position alone
    // One byte before the end of the 10 bytes is offset 9, which holds '9'.
    EXPECT_EQ(file->Seek(-1, SM_END), 0);
    EXPECT_EQ(file->Read(&c, 1), 1u);
    EXPECT_EQ(c, '9');
    // Reading the last byte does not set the end flag, although the position is now 10. It is set
    // by the next read, which finds nothing.
    EXPECT_FALSE(file->Eof());
    EXPECT_EQ(file->Read(&c, 1), 0u);
    EXPECT_TRUE(file->Eof());
    // With seek mode 9 the call still returns 0, but the offset of 3 is ignored and the position
    // stays at 10.
    EXPECT_EQ(file->Seek(3, static_cast<ESeekMode>(9)), 0);
    EXPECT_EQ(file->Tell(), 10);
    EXPECT_EQ(file->GetFileId(), Id("f.bin"));
    TDateTime modified;
    EXPECT_TRUE(mFs.GetFileModifiedTime(Id("f.bin"), modified));
    EXPECT_TRUE(modified.IsSet());
    EXPECT_EQ(file->GetDateModified(), modified);
    EXPECT_TRUE(file->GetDateAccessed().IsSet());
    EXPECT_TRUE(file->GetDateCreated().IsSet());
    EXPECT_TRUE(mFs.CloseFile(file));
    // Closing the same file a second time is refused.
    EXPECT_FALSE(mFs.CloseFile(file));
}

TEST_F(PosixFs, AFileThatDidNotOpenReportsNeutralValues)
{
    // Constructing the file directly gives an object even when the open fails, whereas OpenFile
    // would return null. Its methods must cope with having no open file, and Close counts as a
    // success.
    CPOSIXFile file(Id("missing.bin"), OM_READ);
    EXPECT_FALSE(file.IsOpen());
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0u);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.GetDateModified(), TDateTime::MIN_DATE);
    EXPECT_TRUE(file.Close());
}

TEST_F(PosixFs, FileSizeCountsEmptyFilesAndRefusesTheRest)
{
    CTempFolder::Write(mTmp / "empty.bin", "");
    CTempFolder::Write(mTmp / "three.bin", "abc");
    ASSERT_EQ(mkdir((mTmp / "dir").c_str(), 0777), 0);

    // 77 is a marker. An empty file must overwrite it with 0 and return true, which sets a size of
    // zero apart from a failure.
    unsigned int size = 77;
    EXPECT_TRUE(mFs.GetFileSize(Id("empty.bin"), size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(mFs.GetFileSize(Id("three.bin"), size));
    EXPECT_EQ(size, 3u);
    // Set back to the marker so the check below shows that neither the missing file nor the folder
    // changed it.
    size = 77;
    EXPECT_FALSE(mFs.GetFileSize(Id("missing.bin"), size));
    EXPECT_FALSE(mFs.GetFileSize(Id("dir"), size));
    EXPECT_EQ(size, 77u);
    TDateTime time;
    EXPECT_FALSE(mFs.GetFileModifiedTime(Id("missing.bin"), time));
    THashValue<4> digest;
    // The file exists, yet no digest is given: the call answers false.
    EXPECT_FALSE(mFs.GetFileMD5(Id("three.bin"), digest));
}

TEST_F(PosixFs, StreamsCloseOnlyThroughTheirOwnList)
{
    ASSERT_TRUE(WriteFile(Id("a.bin"), "a"));
    CPOSIXFilesystem other;
    // Opened through a second file system object, so the stream is not in the list mFs keeps. mFs
    // must refuse to close it, and the read below proves it was left open.
    IInputStream* in = other.OpenInputStream(Id("a.bin"));
    ASSERT_NE(in, nullptr);
    EXPECT_FALSE(mFs.CloseInputStream(in));
    char c = 0;
    EXPECT_EQ(in->Read(&c, 1), 1u); // still open
    EXPECT_TRUE(other.CloseInputStream(in));
    EXPECT_FALSE(mFs.CloseInputStream(nullptr));
    EXPECT_FALSE(mFs.CloseOutputStream(nullptr));
}

TEST_F(PosixFs, EnumeratePathListsFilesAndFolders)
{
    dtl::vector<CFileName> files;
    dtl::vector<CPath> folders;
    // A leftover entry shows that the output lists are cleared. A missing folder is not an error:
    // the call returns true with both lists empty.
    ASSERT_TRUE(files.push_back(CFileName("stale")));
    EXPECT_TRUE(mFs.EnumeratePath(CPath((mTmp / "missing").c_str(), true), files, folders));
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(folders.empty());

    CTempFolder::Write(mTmp / "a.tar.gz", "x");
    ASSERT_EQ(mkdir((mTmp / "sub").c_str(), 0777), 0);
    ASSERT_EQ(symlink((mTmp / "a.tar.gz").c_str(), (mTmp / "link.bin").c_str()), 0);
    // Links are listed by what they point to, so this one appears among the folders and "link.bin"
    // among the files.
    ASSERT_EQ(symlink((mTmp / "sub").c_str(), (mTmp / "dirlink").c_str()), 0);
    EXPECT_TRUE(mFs.EnumeratePath(CPath(mTmp.Path().c_str(), true), files, folders));
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(folders.size(), 2u);
    // The order of entries is not fixed, so each one is recognised by its extension.
    for (const CFileName& f : files) {
        if (f.mExt == CFileName::HStr("gz"))
            EXPECT_STREQ(f.mName.c_str(), "a.tar");
        else
            EXPECT_STREQ(f.GetFullName().c_str(), "link.bin");
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.tar.gz", "dirlink/", "link.bin", "sub/"}));
}

TEST_F(PosixFs, FoldersAndUniqueIds)
{
    TFileUniqueId unique;
    // A non-zero start shows that the call resets the offset.
    unique.mOffset = 5;
    // The file does not have to exist. A plain file is its own container, at offset 0.
    EXPECT_TRUE(mFs.GetUniqueId(Id("missing.bin"), &unique));
    EXPECT_EQ(unique.mFile, Id("missing.bin"));
    EXPECT_EQ(unique.mContainer, Id("missing.bin"));
    EXPECT_EQ(unique.mOffset, 0u);

    const CPath folder((mTmp / "f/g").c_str(), true);
    EXPECT_TRUE(mFs.CreateFolder(folder));
    EXPECT_FALSE(mFs.CreateFolder(folder)); // exists already
    // Unlike the existing folder above, the root reports success.
    EXPECT_TRUE(mFs.CreateFolder(CPath("/", true)));
    EXPECT_TRUE(IsFolder(mTmp / "f/g"));

    CTempFolder::Write(mTmp / "f/g/file", "x");
    // The folder still holds a file, so the delete fails and leaves it in place; once RemoveFile
    // has emptied it, the delete below succeeds.
    EXPECT_FALSE(mFs.DeleteFolder(folder, true));
    EXPECT_TRUE(IsFolder(mTmp / "f/g"));
    EXPECT_TRUE(mFs.RemoveFile(Id("f/g/file")));
    EXPECT_FALSE(mFs.RemoveFile(Id("f/g/file")));
    EXPECT_TRUE(mFs.DeleteFolder(folder, false));
    EXPECT_FALSE(IsFolder(mTmp / "f/g"));

    const CPath cwd = mFs.GetWorkingFolder();
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    // getcwd gives no trailing slash except for the root itself, so one is added to match the
    // normal form.
    EXPECT_EQ(std::string(cwd.c_str()), std::string(buffer) + (std::string(buffer) == "/" ? "" : "/"));
    EXPECT_EQ(mFs.GetDriveCount(), 1);
    EXPECT_TRUE(mFs.GetDrivePath(0).IsEmpty());
}

TEST_F(PosixFs, NamesAreFoundUnderAnyLetterCase)
{
    ASSERT_EQ(mkdir((mTmp / "Tex").c_str(), 0777), 0);
    CTempFolder::Write(mTmp / "Tex/Hero.PNG", "hero");

    const CFileId lower = Id("tex/hero.png");
    EXPECT_TRUE(mFs.FileExists(lower));
    EXPECT_EQ(ReadFile(lower), "hero");
    unsigned int size = 0;
    EXPECT_TRUE(mFs.GetFileSize(lower, size));
    EXPECT_EQ(size, 4u);

    // Writing into a folder spelled otherwise goes into the existing folder,
    // and replacing a file spelled otherwise replaces that file.
    EXPECT_TRUE(WriteFile(Id("TEX/new.bin"), "n"));
    EXPECT_TRUE(WriteFile(Id("tex/HERO.png"), "villain"));
    // A single entry shows that writing to "TEX" and "tex" made no second folder.
    EXPECT_EQ(Entries(), std::vector<std::string>{"Tex/"});
    EXPECT_EQ(Entries("Tex"), (std::vector<std::string>{"Hero.PNG", "new.bin"}));
    EXPECT_EQ(CTempFolder::Read(mTmp / "Tex/Hero.PNG"), "villain");

    // An exact name wins over one that differs only in case.
    CTempFolder::Write(mTmp / "Tex/hero.png", "exact");
    EXPECT_EQ(ReadFile(lower), "exact");
    // Neither "Hero.PNG" nor "hero.png" matches exactly, so the lower byte value decides: 'H'
    // (0x48) comes before 'h' (0x68).
    EXPECT_EQ(ReadFile(Id("TEX/HERO.PNG")), "villain"); // first in byte order: "Hero.PNG"

    // Removing also ignores case: this deletes the file written as "new.bin".
    EXPECT_TRUE(mFs.RemoveFile(Id("tex/NEW.BIN")));
    EXPECT_FALSE(mFs.FileExists(Id("tex/new.bin")));
    EXPECT_FALSE(mFs.FileExists(Id("tux/hero.png")));
}

TEST_F(PosixFs, LongPathsWorkUpToTheLimitAndAreRefusedBeyondIt)
{
    std::string folder;
    // Ten folders of 101 characters with their slashes give 1010. The length comes from depth,
    // because a single name has a much lower system limit.
    for (int i = 0; i < 10; ++i) folder += std::string(100, char('a' + i)) + "/";
    const CFileId deep = Id(folder + "file.bin"); // over 1000 characters
    EXPECT_TRUE(WriteFile(deep, "deep"));
    EXPECT_EQ(ReadFile(deep), "deep");

    std::string tooLong = folder;
    while (tooLong.size() < CPOSIXFilesystem::kMaxPathText) tooLong += std::string(100, 'z') + "/";
    // The loop stops once the text alone reaches the limit, so with the temporary folder in front
    // the full path is past it.
    const CFileId refused = Id(tooLong + "file.bin");
    EXPECT_EQ(mFs.OpenOutputStream(refused, OM_WRITE), nullptr);
    EXPECT_EQ(mFs.OpenInputStream(refused), nullptr);
    EXPECT_FALSE(mFs.FileExists(refused));
    EXPECT_FALSE(mFs.RemoveFile(refused));
    unsigned int size = 5;
    // As with a missing file, a refused path leaves the size untouched.
    EXPECT_FALSE(mFs.GetFileSize(refused, size));
    EXPECT_EQ(size, 5u);
    // Nothing was created past the part of the path that fits.
    EXPECT_FALSE(IsFolder(mTmp / (folder + std::string(100, 'z'))));
}
