// The file-system stack: which file system serves an id, with what path, and
// how streams go back to the file system that opened them.
#include "vyn/io/FileSystem.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/DynamicMemOutputStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace qor;
using namespace qor::vyn;
using namespace qor::vyn::io;

namespace {

// Records what it was asked; serves the files it was given.
class CFakeFs : public IStdFilesystem {
public:
    explicit CFakeFs(const char* folder) : mFolder(folder, true) {}

    IInputStream* OpenInputStream(const CFileId& id) override
    {
        // Recorded before the lookup, so mAsked also shows requests that were refused.
        mAsked.push_back(id.GetFullNameNoCopy());
        if (!Has(id)) return nullptr;
        // The fake keeps ownership. The returned pointer stays valid until CloseInputStream erases
        // the entry, because growing the vector moves the unique_ptrs and not the streams.
        mInputs.push_back(std::make_unique<CMemInputStream>("data", 4u));
        return mInputs.back().get();
    }
    bool CloseInputStream(IInputStream* stream) override
    {
        // Streams are matched by address, so a stream that another file system opened is refused.
        auto it = std::find_if(mInputs.begin(), mInputs.end(), [&](auto& s) { return s.get() == stream; });
        if (it == mInputs.end()) return false;
        mInputs.erase(it);
        return true;
    }
    IOutputStream* OpenOutputStream(const CFileId& id, EOpenMode) override
    {
        mAsked.push_back(id.GetFullNameNoCopy());
        // mFiles is not consulted for writing: any name opens unless the test sets mRefuseWrites.
        if (mRefuseWrites) return nullptr;
        mOutputs.push_back(std::make_unique<CDynamicMemOutputStream>());
        return mOutputs.back().get();
    }
    bool CloseOutputStream(IOutputStream* stream) override
    {
        auto it = std::find_if(mOutputs.begin(), mOutputs.end(), [&](auto& s) { return s.get() == stream; });
        if (it == mOutputs.end()) return false;
        mOutputs.erase(it);
        return true;
    }
    bool RemoveFile(const CFileId& id) override { return Ask(id); }
    bool FileExists(const CFileId& id) override { return Ask(id); }
    bool GetUniqueId(const CFileId& id, TFileUniqueId* out) override
    {
        // Filled in even when the file is absent, and holds the id exactly as this file system
        // received it.
        out->mFile = id;
        return Ask(id);
    }
    bool GetFileMD5(const CFileId& id, THashValue<4>& out) override
    {
        // The results of these queries are written for absent files too, so a caller that ignores
        // the return value would pass on 7 instead of a neutral value.
        out.mWords[0] = 7;
        return Ask(id);
    }
    bool GetFileModifiedTime(const CFileId& id, TDateTime& out) override
    {
        out = TDateTime(123);
        return Ask(id);
    }
    bool GetFileSize(const CFileId& id, unsigned int& out) override
    {
        out = 99;
        return Ask(id);
    }
    bool EnumeratePath(const CPath&, dtl::vector<CFileName>&, dtl::vector<CPath>&) const override { return true; }
    CPath GetWorkingFolder() const override { return mFolder; }
    bool Flush() override
    {
        // Counts the call before answering, so a flush that reports failure is counted as well.
        ++mFlushes;
        return mFlushResult;
    }

    // Creates one level only: it fails when the folder already exists or when its parent is
    // missing. A folder without a parent needs no such check.
    bool CreateFolder(const CPath& folder) override
    {
        // Failed attempts are recorded as well, so a test can see the whole sequence and not just
        // the folders that were made.
        mCreated.push_back(folder.c_str());
        const std::string text = folder.c_str();
        if (std::find(mExisting.begin(), mExisting.end(), text) != mExisting.end()) return false;
        const std::string parent = folder.GetParent().c_str();
        if (!parent.empty() && std::find(mExisting.begin(), mExisting.end(), parent) == mExisting.end()) return false;
        mExisting.push_back(text);
        return true;
    }
    bool DeleteFolder(const CPath&, bool) override { return false; }
    int GetDriveCount() override { return 1; }
    CPath GetDrivePath(int) override { return CPath(); }
    CFile* OpenFile(const CFileId&, EOpenMode) override { return nullptr; }
    bool CloseFile(CFile*) override { return false; }

    bool Has(const CFileId& id) const
    {
        // Compares the full text exactly, including case, so a test finds a file only if the stack
        // passes on the expected path.
        return std::find(mFiles.begin(), mFiles.end(), id.GetFullNameNoCopy()) != mFiles.end();
    }
    bool Ask(const CFileId& id)
    {
        mAsked.push_back(id.GetFullNameNoCopy());
        return Has(id);
    }

    CPath mFolder;
    std::vector<std::string> mFiles;    // full texts it holds
    std::vector<std::string> mAsked;    // full texts it was asked for
    std::vector<std::string> mCreated;  // CreateFolder calls in order
    std::vector<std::string> mExisting; // folders that exist
    std::vector<std::unique_ptr<CMemInputStream>> mInputs;
    std::vector<std::unique_ptr<CDynamicMemOutputStream>> mOutputs;
    bool mRefuseWrites = false;
    bool mFlushResult = true;
    int mFlushes = 0;
};

class FileSystemStack : public ::testing::Test {
protected:
    void SetUp() override
    {
        mStack = CFileSystem::GetInstance();
        ASSERT_NE(mStack, nullptr);
        // The stack is a shared instance, so its own standard file system is kept and put back in
        // TearDown.
        mSavedStd = mStack->mStdFileSystem;
        // Set before Init, which asks the standard file system for its working folder when it is
        // given none.
        mStack->mStdFileSystem = &mStd;
        EXPECT_TRUE(mStack->Init(CPath("/app/data/", true)));
    }
    void TearDown() override
    {
        // The fake is a member of the fixture and ends with it, so the stack must not keep
        // pointing to it.
        mStack->mStdFileSystem = mSavedStd;
        CFileSystem::End();
    }

    // Which file system serves `text`, and with what path.
    using TServe = std::pair<IFileSystem*, std::string>;
    // Returns both answers as a pair, so one expectation checks the chosen file system together
    // with the path it is given.
    TServe Serve(const char* text)
    {
        CPath served;
        IFileSystem* fs = mStack->SearchFileSystem(CPath(text, true), served);
        return {fs, served.c_str()};
    }

    CFakeFs mStd{"/home/user/"};
    CFileSystem* mStack = nullptr;
    IStdFilesystem* mSavedStd = nullptr;
};

} // namespace

TEST_F(FileSystemStack, WithNothingMountedTheStandardFileSystemServesUnderTheWorkingFolder)
{
    // A relative path is put under the stack's working folder. That lies outside the fake's own
    // /home/user/, so the fake gets the full path.
    EXPECT_EQ(Serve("tex"), (TServe{&mStd, "/app/data/tex/"}));
    EXPECT_EQ(Serve("/abs/x"), (TServe{&mStd, "/abs/x/"}));

    mStd.mFiles = {"/app/data/tex/a.png"};
    EXPECT_TRUE(mStack->FileExists(CFileId("tex/a.png")));
    EXPECT_EQ(mStd.mAsked.back(), "/app/data/tex/a.png");
}

TEST_F(FileSystemStack, InitWithoutFolderTakesTheStandardOne)
{
    // An empty path makes the stack adopt the folder that the standard file system reports.
    EXPECT_TRUE(mStack->Init(CPath()));
    EXPECT_STREQ(mStack->GetWorkingFolder().c_str(), "/home/user/");
}

TEST_F(FileSystemStack, TheLongestMatchingMountedFolderWins)
{
    // The upper-case folder shows that mounted folders are matched without regard to case.
    CFakeFs data("/app/data/"), ui("/APP/DATA/UI/");
    mStack->AddFileSystem(&data);
    mStack->AddFileSystem(&ui);

    // Both folders match, and the longer one wins although it was mounted second. The served path
    // is what remains after the mounted folder.
    EXPECT_EQ(Serve("/app/data/ui/menu/"), (TServe{&ui, "menu/"}));
    // Relative paths are completed first: "ui/x/" becomes "/app/data/ui/x/" and is then matched
    // like a full path.
    EXPECT_EQ(Serve("ui/x/"), (TServe{&ui, "x/"}));
    EXPECT_EQ(Serve("/app/data/snd/"), (TServe{&data, "snd/"}));
    // The mounted folder itself leaves an empty remainder.
    EXPECT_EQ(Serve("/App/Data/"), (TServe{&data, ""}));
    // Outside every mounted folder: the standard file system, relative to its own folder.
    EXPECT_EQ(Serve("/home/user/save/"), (TServe{&mStd, "save/"}));
    // Neither a mount nor the standard folder contains this path, so it is passed on whole.
    EXPECT_EQ(Serve("/etc/"), (TServe{&mStd, "/etc/"}));
    EXPECT_EQ(mStack->SearchFileSystem(CPath("/app/data/ui/", true)), &ui);
}

TEST_F(FileSystemStack, AMountedFileSystemServesItsFolderWithoutFallback)
{
    CFakeFs package("/app/data/");
    package.mFiles = {"tex/a.png"};
    package.mRefuseWrites = true;
    // The standard file system has the file under both its full and its relative text, so a
    // fallback would succeed with either one.
    mStd.mFiles = {"/app/data/tex/b.png", "tex/b.png"};
    mStack->AddFileSystem(&package);

    IInputStream* found = mStack->OpenInputStream(CFileId("tex/a.png"));
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(mStack->OpenInputStream(CFileId("tex/b.png")), nullptr);
    EXPECT_EQ(mStack->OpenOutputStream(CFileId("tex/c.png"), OM_WRITE), nullptr);
    EXPECT_FALSE(mStack->FileExists(CFileId("tex/b.png")));
    // Not even a failed lookup or a refused write may reach the standard file system.
    EXPECT_TRUE(mStd.mAsked.empty());
    EXPECT_TRUE(mStack->Close(found));
}

TEST_F(FileSystemStack, MountOrderDecidesTiesAndRemovalMovesTheLastIntoPlace)
{
    // All three share one folder, so the length of the match cannot decide and the position in the
    // list does.
    CFakeFs first("/app/data/"), second("/app/data/"), third("/app/data/");
    mStack->AddFileSystem(&first);
    mStack->AddFileSystem(&second);
    mStack->AddFileSystem(&first); // already mounted: still one entry
    mStack->AddFileSystem(nullptr);
    mStack->AddFileSystem(&third);
    EXPECT_EQ(mStack->SearchFileSystem(CPath("x", true)), &first);

    // The list is first, second, third; removing the first moves the third into its place and
    // gives third, second. The repeated removal fails, which shows that mounting twice made one
    // entry.
    EXPECT_TRUE(mStack->RemoveFileSystem(&first));
    EXPECT_FALSE(mStack->RemoveFileSystem(&first));
    // The last mounted took the removed one's place, ahead of the second.
    EXPECT_EQ(mStack->SearchFileSystem(CPath("x", true)), &third);
    EXPECT_TRUE(mStack->RemoveFileSystem(&third));
    EXPECT_EQ(mStack->SearchFileSystem(CPath("x", true)), &second);
    EXPECT_TRUE(mStack->RemoveFileSystem(&second));
    EXPECT_EQ(mStack->SearchFileSystem(CPath("x", true)), &mStd);
}

TEST_F(FileSystemStack, StreamsCloseThroughTheFileSystemThatOpenedThem)
{
    CFakeFs package("/app/data/pak/");
    mStack->AddFileSystem(&package);
    package.mFiles = {"a.bin"};
    mStd.mFiles = {"/app/data/a.bin"};

    // Enough streams that the record list gets sorted on the way.
    std::vector<IInputStream*> opened;
    for (int i = 0; i < 40; ++i) {
        // Odd turns open "a.bin" in the package and even turns the full path in the standard file
        // system, 20 streams each.
        IInputStream* s = mStack->OpenInputStream(CFileId(i % 2 ? "pak/a.bin" : "a.bin"));
        ASSERT_NE(s, nullptr);
        opened.push_back(s);
    }
    EXPECT_EQ(package.mInputs.size(), 20u);
    EXPECT_EQ(mStd.mInputs.size(), 20u);

    // The stack never opened this stream and has no record of it, so closing it fails. Closing a
    // null stream counts as success.
    CMemInputStream stranger("x", 1);
    EXPECT_FALSE(mStack->Close(&stranger));
    EXPECT_TRUE(mStack->Close(static_cast<IInputStream*>(nullptr)));

    // Closing in shuffled order shows that a stream's record is found wherever it lies in the
    // list. The fixed seed repeats the same order on every run.
    std::shuffle(opened.begin(), opened.end(), std::mt19937(7));
    for (IInputStream* s : opened) EXPECT_TRUE(mStack->Close(s));
    EXPECT_TRUE(package.mInputs.empty());
    EXPECT_TRUE(mStd.mInputs.empty());
    // The stream was destroyed by the first close; its record went with it, so the same address is
    // now refused.
    EXPECT_FALSE(mStack->Close(opened.front())); // already closed

    // Output streams are recorded and returned to their file system in the same way.
    IOutputStream* out = mStack->OpenOutputStream(CFileId("pak/new.bin"), OM_WRITE);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(package.mOutputs.size(), 1u);
    EXPECT_TRUE(mStack->Close(out));
    EXPECT_TRUE(package.mOutputs.empty());
}

TEST_F(FileSystemStack, QueriesPassResultsOnAndGiveNeutralValuesOnFailure)
{
    mStd.mFiles = {"/app/data/here.bin"};
    const CFileId here("here.bin"), missing("missing.bin");

    EXPECT_EQ(mStack->GetFileSize(here), 99u);
    // The fake wrote 99 although it reported failure, so the zero has to come from the stack. The
    // same holds for the hash and the time below.
    EXPECT_EQ(mStack->GetFileSize(missing), 0u);
    EXPECT_EQ(mStack->GetFileMD5(here).mWords[0], 7u);
    EXPECT_TRUE(mStack->GetFileMD5(missing).IsZero());
    EXPECT_EQ(mStack->GetFileModifiedTime(here), TDateTime(123));
    EXPECT_EQ(mStack->GetFileModifiedTime(missing), TDateTime::MIN_DATE);
    EXPECT_TRUE(mStack->RemoveFile(here));
    EXPECT_FALSE(mStack->RemoveFile(missing));

    CFileSystem::TUniqueId unique;
    EXPECT_TRUE(mStack->GetUniqueId(here, &unique));
    // The id reaches the file system as a full path, and this is the form that comes back in the
    // result.
    EXPECT_STREQ(unique.mFile.GetFullNameNoCopy(), "/app/data/here.bin");
}

TEST_F(FileSystemStack, FullPathPlacesRelativePathsUnderTheWorkingFolder)
{
    EXPECT_STREQ(mStack->FullPath(CPath("tex/", true)).c_str(), "/app/data/tex/");
    // An empty path stands for the working folder itself.
    EXPECT_STREQ(mStack->FullPath(CPath()).c_str(), "/app/data/");
    EXPECT_STREQ(mStack->FullPath(CPath("/etc/", true)).c_str(), "/etc/");
}

TEST_F(FileSystemStack, AResolvedNameOpensOnTheFileSystemChosenOnce)
{
    CFakeFs package("/app/data/pak/");
    package.mFiles = {"a.bin"};
    mStack->AddFileSystem(&package);

    TResolvedFile file;
    // Resolving settles both the file system and the path inside it, so opening later needs no
    // second search.
    ASSERT_TRUE(mStack->Resolve(CFileId("pak/a.bin"), file));
    EXPECT_EQ(file.mFileSystem, &package);
    EXPECT_STREQ(file.mServed.GetFullNameNoCopy(), "a.bin");
    EXPECT_TRUE(package.mAsked.empty()) << "resolving asks the file system nothing";
    IInputStream* in = mStack->OpenInputStream(file);
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(mStack->Close(in));

    // Outside every mount: the standard file system, as SearchFileSystem says.
    TResolvedFile plain;
    ASSERT_TRUE(mStack->Resolve(CFileId("b.bin"), plain));
    EXPECT_EQ(plain.mFileSystem, &mStd);
    EXPECT_STREQ(plain.mServed.GetFullNameNoCopy(), "/app/data/b.bin");

    // Unmounted (and even mounted again) since: the answer opens nothing.
    EXPECT_TRUE(mStack->RemoveFileSystem(&package));
    // The package is no longer mounted, so the stored pointer must not be used.
    EXPECT_EQ(mStack->OpenInputStream(file), nullptr);
    mStack->AddFileSystem(&package);
    // The same file system is mounted again, yet the old answer stays invalid: finding its address
    // in the list is not enough.
    EXPECT_EQ(mStack->OpenInputStream(file), nullptr);
    // Only the opening made before the removal ever reached the package.
    EXPECT_EQ(package.mAsked, std::vector<std::string>{"a.bin"});
    // An answer that was never resolved opens nothing.
    EXPECT_EQ(mStack->OpenInputStream(TResolvedFile()), nullptr);
}

TEST_F(FileSystemStack, FlushAsksEveryMountedFileSystem)
{
    // With nothing mounted there is nothing that can fail, so the result is true.
    EXPECT_TRUE(mStack->Flush());
    CFakeFs a("/a/"), b("/b/");
    a.mFlushResult = false;
    mStack->AddFileSystem(&a);
    mStack->AddFileSystem(&b);
    // The first one fails, yet the second must still be flushed: the results are combined without
    // stopping early.
    EXPECT_FALSE(mStack->Flush());
    EXPECT_EQ(a.mFlushes, 1);
    EXPECT_EQ(b.mFlushes, 1);
    // The standard file system is not part of the flush, not even in the first call with nothing
    // mounted.
    EXPECT_EQ(mStd.mFlushes, 0);
}

TEST_F(FileSystemStack, CreatePathCreatesMissingParentsFromTheTop)
{
    // Here an empty path is refused and not taken as the working folder, unlike in FullPath.
    EXPECT_FALSE(mStack->CreatePath(CPath()));

    mStd.mExisting = {"/", "/app/", "/app/data/"};
    EXPECT_TRUE(mStack->CreatePath(CPath("a/b/c", true)));
    // Going up, c/ and b/ fail because their parents are missing, and a/ succeeds because
    // /app/data/ exists. The failed ones are then tried again on the way down, b/ before c/.
    const std::vector<std::string> created = {"/app/data/a/b/c/", "/app/data/a/b/", "/app/data/a/", "/app/data/a/b/",
                                              "/app/data/a/b/c/"};
    EXPECT_EQ(mStd.mCreated, created);
    EXPECT_EQ(mStd.mExisting.back(), "/app/data/a/b/c/");

    // A relative working folder is not put in front of the parents twice.
    EXPECT_TRUE(mStack->Init(CPath("rel/", true)));
    mStd.mCreated.clear();
    mStd.mExisting = {"rel/"};
    EXPECT_TRUE(mStack->CreatePath(CPath("x/y/", true)));
    // "rel/x/y/" fails first for lack of its parent, "rel/x/" is made under the existing "rel/",
    // and the second try succeeds. Completing the parent again would have asked for "rel/rel/x/".
    const std::vector<std::string> relative = {"rel/x/y/", "rel/x/", "rel/x/y/"};
    EXPECT_EQ(mStd.mCreated, relative);
}
