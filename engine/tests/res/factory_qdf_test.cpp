// The binary document factory: documents loaded from files on disk and from
// a file system mounted on the stack, shared by where their bytes lie.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "res/CQDFFactory.h"
#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CResRef.h"
#include "res/util_io.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

namespace qor::res {
namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
using TBytes = std::vector<unsigned char>;

// A resource outside any factory.
class CHeldRes : public CBinRes {
public:
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// A document { value = <value> } in a resource that owns its block.
struct CDoc {
    explicit CDoc(int value)
    {
        const CResData nodes[3] = {
            CResData(eDict, 0, 1, 1),
            CResData(eId, 0, 0, 0),
            CResData(eInt, 0, 0, static_cast<std::uint32_t>(value)),
        };
        void* block = vyn::mem::Alloc(sizeof nodes, vyn::mem::kDefaultCategory);
        std::memcpy(block, nodes, sizeof nodes);
        CResContext* context = CResContext::Create();
        EXPECT_NE(context->AddID(HStrNS("value")), qor::res::CResContext::kNoIndex);
        TResCounts counts;
        counts.mNodeCount = 3;
        EXPECT_TRUE(mRes.SetData(context, block, counts));
    }
    ~CDoc() { mRes.FreeData(); }
    TBytes Bytes() const
    {
        vyn::CDynamicMemOutputStream out(256);
        EXPECT_TRUE(SaveRes(&out, mRes, eCompressionNone, true));
        return TBytes(out.mData, out.mData + out.mSize);
    }
    CHeldRes mRes;
};

// Estimated bytes of a CDoc: three nodes and one id.
constexpr std::uint32_t kDocEstimate = 3 * 8 + 4;

int Value(const CRes* res) { return CResLock(res)(HStrNS("value")).AsInt(-1); }

// A folder of its own under the system's temporary folder, lower-case so
// that the loader's lower-cased names find it, removed with its files.
class CTempFolder {
public:
    CTempFolder()
    {
        char name[64];
        std::snprintf(name, sizeof name, "/tmp/qor-qdf-factory-%d/", static_cast<int>(getpid()));
        mPath = name;
        ::mkdir(mPath.c_str(), 0700);
    }
    ~CTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    // Writes `doc` to `relative` (folders are made as needed).
    std::string Write(const std::string& relative, const CDoc& doc)
    {
        for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
            ::mkdir((mPath + relative.substr(0, slash)).c_str(), 0700);
        }
        const std::string path = mPath + relative;
        EXPECT_TRUE(SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), doc.mRes,
                            eCompressionZlib, true))
            << path;
        return path;
    }
    std::string mPath;
};

// A mounted file system that serves documents from memory the way a package
// does: every file reports the package header as its container and its
// content's place in one of several data files as its location, so that
// contents in different data files can share a location; a name it lacks
// still reports the header and location 0, and answers false.
class CFakePackage : public vyn::io::IFileSystem {
public:
    struct TContent {
        TBytes mBytes;
        unsigned int mOffset;
        unsigned int mDigest;
    };
    explicit CFakePackage(const char* folder) : mFolder(folder, true), mHeader("/packs/game.pakh") {}

    void Add(const char* name, const TContent& content) { mFiles[name] = content; }

    vyn::IInputStream* OpenInputStream(const vyn::io::CFileId& id) override
    {
        mOpened.push_back(id.GetFullNameNoCopy());
        const TContent* content = FindContent(id);
        if (!content) return nullptr;
        mStreams.push_back(
            std::make_unique<vyn::CMemInputStream>(content->mBytes.data(), unsigned(content->mBytes.size())));
        return mStreams.back().get();
    }
    bool CloseInputStream(vyn::IInputStream* stream) override
    {
        for (auto it = mStreams.begin(); it != mStreams.end(); ++it) {
            if (it->get() == stream) {
                mStreams.erase(it);
                return true;
            }
        }
        return false;
    }
    vyn::IOutputStream* OpenOutputStream(const vyn::io::CFileId& id, vyn::io::EOpenMode) override
    {
        mOutputRequests.push_back(id.GetFullNameNoCopy());
        return nullptr;
    }
    bool CloseOutputStream(vyn::IOutputStream*) override { return false; }
    bool RemoveFile(const vyn::io::CFileId&) override { return false; }
    bool FileExists(const vyn::io::CFileId& id) override { return FindContent(id) != nullptr; }
    bool GetUniqueId(const vyn::io::CFileId& id, vyn::io::TFileUniqueId* out) override
    {
        ++mUniqueIdCalls;
        out->mFile = id;
        out->mContainer = mHeader;
        out->mOffset = 0;
        const TContent* content = FindContent(id);
        if (!content) return false;
        out->mOffset = content->mOffset;
        return true;
    }
    bool GetFileMD5(const vyn::io::CFileId& id, vyn::THashValue<4>& out) override
    {
        ++mDigestCalls;
        const TContent* content = FindContent(id);
        if (!content) return false;
        out.Clear();
        out.mWords[0] = content->mDigest;
        return true;
    }
    bool GetFileModifiedTime(const vyn::io::CFileId&, vyn::TDateTime&) override { return false; }
    bool GetFileSize(const vyn::io::CFileId&, unsigned int&) override { return false; }
    bool EnumeratePath(const vyn::io::CPath&, dtl::vector<vyn::io::CFileName>&,
                       dtl::vector<vyn::io::CPath>&) const override
    {
        return false;
    }
    // The stack asks every mounted file system for its folder each time it
    // chooses one: with one mount, the count of choices made.
    vyn::io::CPath GetWorkingFolder() const override
    {
        ++mFolderCalls;
        return mFolder;
    }

    int mUniqueIdCalls = 0;
    int mDigestCalls = 0;
    mutable int mFolderCalls = 0;
    std::vector<std::string> mOpened;
    std::vector<std::string> mOutputRequests;

private:
    // Names arrive lower-cased from the loader; a package finds any
    // spelling without regard to case.
    const TContent* FindContent(const vyn::io::CFileId& id) const
    {
        std::string name = id.GetFullNameNoCopy();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto it = mFiles.find(name);
        return it == mFiles.end() ? nullptr : &it->second;
    }

    vyn::io::CPath mFolder;
    vyn::io::CFileId mHeader;
    std::map<std::string, TContent> mFiles;
    std::vector<std::unique_ptr<vyn::CMemInputStream>> mStreams;
};

struct QDFFactoryTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_NE(vyn::io::CFileSystem::GetInstance(), nullptr);
        EXPECT_TRUE(mManager.Init());
        void* p = vyn::mem::Alloc(sizeof(CQDFFactory), vyn::mem::kDefaultCategory);
        mFactory = static_cast<CQDFFactory*>(mManager.AddFactory(
            dtl::TypeId<CQDFFactory>(), ::new (p) CQDFFactory(qor::vyn::io::CFileSystem::GetInstance())));
        ASSERT_NE(mFactory, nullptr);
    }
    void TearDown() override
    {
        while (mManager.Garbage(-1) != 0) {}
        mManager.Done();
    }
    CBinRes* Load(const std::string& name)
    {
        CResIdQDF<CBinRes> id(&mManager, resFileId(name.c_str()));
        return id.Load();
    }

    CResManager mManager;
    CQDFFactory* mFactory = nullptr;
    CTempFolder mFolder;
};

TEST_F(QDFFactoryTest, LoadsADocumentFromAFileOnceAndReadsItThroughALock)
{
    const std::string path = mFolder.Write("levels/first.qdf", CDoc(42));
    CResIdQDF<CBinRes> id(&mManager, resFileId(path.c_str()));
    CResRef ref(id.Load());
    ASSERT_FALSE(ref.IsEmpty());
    CResLock lock(ref);
    EXPECT_EQ(lock(HStrNS("value")).AsInt(-1), 42);
    EXPECT_STREQ(ref.GetRes()->GetSourceInfo(), path.c_str());

    // Another spelling of the same file is the same document.
    std::string upper = path;
    upper.replace(upper.find("levels/first"), 12, "Levels/FIRST");
    EXPECT_EQ(Load(upper), ref.GetRes());
    EXPECT_EQ(mFactory->GetEntryCount(), 1u);

    // Locked or referenced, it survives the sweep; then it goes.
    ref.Reset();
    EXPECT_EQ(mManager.Garbage(-1), 0);
    lock = CResLock();
    EXPECT_EQ(mManager.Garbage(-1), 1);
    EXPECT_EQ(mFactory->GetEntryCount(), 0u);
}

TEST_F(QDFFactoryTest, MissingAndEmptyNamesLoadNothing)
{
    EXPECT_EQ(Load(mFolder.mPath + "absent.qdf"), nullptr);
    EXPECT_EQ(Load(mFolder.mPath + "absent.qdf"), nullptr);
    EXPECT_EQ(mFactory->GetEntryCount(), 1u);

    const CQDFDesc empty{mFactory->GetFileSystem(), resFileId()};
    EXPECT_FALSE(empty.mResolved);
    EXPECT_TRUE(empty.mId.mFile.IsEmpty());
    EXPECT_TRUE(empty.mId.mContainer.IsEmpty());
    EXPECT_EQ(mFactory->Load<CBinRes>(empty), nullptr);
    EXPECT_EQ(mFactory->GetEntryCount(), 2u);

    // A malformed document is refused like a missing one.
    const std::string path = mFolder.Write("broken.qdf", CDoc(1));
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fputs("XXXX", f);
    std::fclose(f);
    EXPECT_EQ(Load(path), nullptr);
}

TEST_F(QDFFactoryTest, DocumentsAreResolvedOnTheStackTheFactoryWasMadeWith)
{
    const std::string path = mFolder.Write("levels/stack.qdf", CDoc(7));
    ASSERT_NE(Load(path), nullptr);
    // A factory handed no stack reads nothing, whatever the process has.
    CResManager bare;
    ASSERT_TRUE(bare.Init());
    void* p = vyn::mem::Alloc(sizeof(CQDFFactory), vyn::mem::kDefaultCategory);
    auto* stackless =
        static_cast<CQDFFactory*>(bare.AddFactory(dtl::TypeId<CQDFFactory>(), ::new (p) CQDFFactory(nullptr)));
    ASSERT_NE(stackless, nullptr);
    CResIdQDF<CBinRes> id(&bare, resFileId(path.c_str()));
    EXPECT_EQ(id.mFiles, nullptr);
    EXPECT_FALSE(id.mResolved);
    EXPECT_EQ(id.Load(), nullptr);
    while (bare.Garbage(-1) != 0) {}
    bare.Done();
}

TEST_F(QDFFactoryTest, SourceInfoIsTheRequestedName)
{
    EXPECT_STREQ(CQDFDesc(mFactory->GetFileSystem(), resFileId("characters/goalkeeper.chr")).GetSourceInfo(),
                 "characters/goalkeeper.chr");
}

TEST_F(QDFFactoryTest, SaveWritesTheDocumentBackWhereItWasRead)
{
    const std::string path = mFolder.Write("saved.qdf", CDoc(9));
    CResRef ref(Load(path));
    ASSERT_FALSE(ref.IsEmpty());
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_TRUE(ref.GetRes()->Save());

    CHeldRes back;
    ASSERT_TRUE(LoadRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), back));
    EXPECT_EQ(Value(&back), 9);
    EXPECT_TRUE(back == *ref.GetRes());
    back.FreeData();
}

TEST_F(QDFFactoryTest, LoadedDocumentsAreCountedByExtension)
{
    mFolder.Write("characters/goalkeeper.chr", CDoc(1));
    mFolder.Write("characters/defender.chr", CDoc(2));
    mFolder.Write("lensflare/flare.lfl", CDoc(3));
    mFolder.Write("v1.2/readme", CDoc(4));
    std::vector<CResRef> held;
    for (const char* name :
         {"characters/goalkeeper.chr", "characters/defender.chr", "lensflare/flare.lfl", "v1.2/readme"}) {
        held.emplace_back(Load(mFolder.mPath + name));
        ASSERT_FALSE(held.back().IsEmpty()) << name;
    }
    Load(mFolder.mPath + "characters/absent.CHR"); // an empty entry counts, costs nothing

    CQDFFactory::TLoadedTable table;
    mFactory->GetLoadedResources(table);
    ASSERT_EQ(table.size(), 2u);
    const auto* chr = table.find(dtl::string(".chr"));
    const auto* lfl = table.find(dtl::string(".lfl"));
    ASSERT_TRUE(chr != table.end() && lfl != table.end());
    EXPECT_EQ(chr->second.first, 3u);
    EXPECT_EQ(chr->second.second, 2 * kDocEstimate);
    EXPECT_EQ(lfl->second.first, 1u);
    EXPECT_EQ(lfl->second.second, kDocEstimate);
    mFactory->DumpLoadedResources();
}

struct QDFPackageTest : QDFFactoryTest {
    void SetUp() override
    {
        QDFFactoryTest::SetUp();
        const TBytes one = CDoc(1).Bytes();
        // Data file 0 and data file 1 each hold a content at offset 0; "c"
        // is "a"'s content under another name.
        mPackage.Add("a.qdf", {one, 0, 0x1111});
        mPackage.Add("b.qdf", {CDoc(2).Bytes(), 0, 0x2222});
        mPackage.Add("c.qdf", {one, 0, 0x1111});
        mPackage.Add("d.qdf", {CDoc(4).Bytes(), 96, 0x4444});
        vyn::io::CFileSystem::GetInstance()->AddFileSystem(&mPackage);
    }
    void TearDown() override
    {
        QDFFactoryTest::TearDown();
        EXPECT_TRUE(vyn::io::CFileSystem::GetInstance()->RemoveFileSystem(&mPackage));
    }
    CFakePackage mPackage{"/mounted-qdf-pack/"};
};

TEST_F(QDFPackageTest, ContentsAreKeyedByWhereTheyLieAndWhatTheyAre)
{
    CBinRes* a = Load("/mounted-qdf-pack/a.qdf");
    CBinRes* b = Load("/mounted-qdf-pack/b.qdf");
    CBinRes* c = Load("/mounted-qdf-pack/C.qdf");
    CBinRes* d = Load("/mounted-qdf-pack/d.qdf");
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(Value(a), 1);
    // Same location, other data file: another document.
    EXPECT_NE(b, a);
    EXPECT_EQ(Value(b), 2);
    // One content under two names: one document.
    EXPECT_EQ(c, a);
    EXPECT_EQ(Value(d), 4);
    EXPECT_EQ(mFactory->GetEntryCount(), 3u);

    // Names the package lacks report location 0 too: they load nothing and
    // never answer a stored document.
    EXPECT_EQ(Load("/mounted-qdf-pack/missing.qdf"), nullptr);
    EXPECT_EQ(Load("/mounted-qdf-pack/other-missing.qdf"), nullptr);
    EXPECT_EQ(mFactory->GetEntryCount(), 5u);
    EXPECT_EQ(Load("/mounted-qdf-pack/a.qdf"), a);
}

TEST_F(QDFPackageTest, EmptyNamesAskTheFileSystemNothingAndSavesNeverTargetThePackage)
{
    const int calls = mPackage.mUniqueIdCalls;
    CQDFDesc empty{mFactory->GetFileSystem(), resFileId()};
    EXPECT_EQ(mPackage.mUniqueIdCalls, calls);
    CQDFDesc named{mFactory->GetFileSystem(), resFileId("/mounted-qdf-pack/a.qdf")};
    EXPECT_EQ(mPackage.mUniqueIdCalls, calls + 1);
    EXPECT_TRUE(named.mPackaged);

    // The package refuses to be written; the request names the document.
    CBinRes* a = Load("/mounted-qdf-pack/a.qdf");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->Save());
    ASSERT_EQ(mPackage.mOutputRequests.size(), 1u);
    EXPECT_EQ(mPackage.mOutputRequests[0], "a.qdf");
}

TEST_F(QDFPackageTest, ADocumentLoadsThroughOneResolutionOfItsName)
{
    const int folders = mPackage.mFolderCalls;
    CResIdQDF<CBinRes> id(&mManager, resFileId("/Mounted-QDF-Pack/D.QDF"));
    CBinRes* d = id.Load();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Value(d), 4);
    // The stack chose the package once; the package was asked where the
    // bytes lie, what they are, and then to open them, each once, under the
    // name it resolved.
    EXPECT_EQ(mPackage.mFolderCalls, folders + 1);
    EXPECT_EQ(mPackage.mUniqueIdCalls, 1);
    EXPECT_EQ(mPackage.mDigestCalls, 1);
    EXPECT_EQ(mPackage.mOpened, std::vector<std::string>{"d.qdf"});
    EXPECT_STREQ(d->GetSourceInfo(), "/Mounted-QDF-Pack/D.QDF");
}

TEST_F(QDFPackageTest, WhatWasResolvedUnderAMountThatIsGoneIsNotOpened)
{
    const CQDFDesc desc{mFactory->GetFileSystem(), resFileId("/mounted-qdf-pack/a.qdf")};
    ASSERT_TRUE(desc.mResolved);
    vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
    ASSERT_TRUE(stack->RemoveFileSystem(&mPackage));
    EXPECT_EQ(mFactory->Load<CBinRes>(desc), nullptr);
    // Mounted again, the same file system is a new mount: the old answer
    // still names the mount that went.
    stack->AddFileSystem(&mPackage);
    EXPECT_FALSE(stack->IsCurrent(desc.mSource));
    EXPECT_EQ(mFactory->Load<CBinRes>(desc), nullptr);
    EXPECT_TRUE(mPackage.mOpened.empty());
    // Resolved afresh, the name loads.
    EXPECT_EQ(Value(Load("/mounted-qdf-pack/a.qdf")), 1);
}

TEST_F(QDFFactoryTest, ALockKeptByAnObjectPinsTheDocumentForTheObjectsLife)
{
    const std::string path = mFolder.Write("pinned.qdf", CDoc(5));
    // An object that reads a section of a document throughout its life
    // keeps a lock on it, and no reference.
    struct CReader {
        CResLock mSection;
    } reader;
    CBinRes* res = Load(path);
    ASSERT_NE(res, nullptr);
    reader.mSection = CResLock(res)(HStrNS("value"));
    ASSERT_FALSE(reader.mSection.IsEmpty());

    // Sweeps leave it, and its data cannot be replaced under the reader.
    EXPECT_EQ(mManager.Garbage(-1), 0);
    const TBytes other = CDoc(6).Bytes();
    vyn::CMemInputStream stream(other.data(), unsigned(other.size()));
    EXPECT_FALSE(LoadRes(&stream, *res));
    EXPECT_EQ(reader.mSection.AsInt(-1), 5);

    // Given back, the document goes with the next sweep.
    reader.mSection.Reset();
    EXPECT_EQ(mManager.Garbage(-1), 1);
    EXPECT_EQ(mFactory->GetEntryCount(), 0u);
}

// A real package whose data files each hold one content (the size limit is
// smaller than any content), so that every content lies at location 0 of
// its own data file.
TEST_F(QDFFactoryTest, LoadsFromAMountedPackage)
{
    const std::string header = mFolder.mPath + "pack/game.pakh";
    ::mkdir((mFolder.mPath + "pack").c_str(), 0700);
    const TBytes one = CDoc(1).Bytes();
    const TBytes two = CDoc(2).Bytes();
    {
        vyn::io::IFileSystem* writer = vyn::io::CreatePackagerFilesystemForWritting(
            *qor::vyn::io::CFileSystem::GetInstance(), vyn::io::CFileId(header.c_str()), 1);
        ASSERT_NE(writer, nullptr);
        for (const auto& [name, bytes] : {std::pair{"docs/a.qdf", &one}, {"docs/b.qdf", &two}, {"more/c.qdf", &one}}) {
            vyn::IOutputStream* out = writer->OpenOutputStream(vyn::io::CFileId(name), vyn::io::OM_WRITE);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->Write(bytes->data(), unsigned(bytes->size())), bytes->size());
            EXPECT_TRUE(writer->CloseOutputStream(out));
        }
        EXPECT_TRUE(writer->Flush());
        vyn::io::DestroyPackagerFilesystem(writer);
    }
    vyn::io::IFileSystem* package = vyn::io::CreatePackagerFilesystemForReading(
        *qor::vyn::io::CFileSystem::GetInstance(), vyn::io::CFileId(header.c_str()), vyn::io::CPath());
    ASSERT_NE(package, nullptr);
    vyn::io::CFileSystem::GetInstance()->AddFileSystem(package);

    const std::string docs = mFolder.mPath + "pack/docs/";
    CBinRes* a = Load(docs + "a.qdf");
    CBinRes* b = Load(docs + "b.qdf");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(CQDFDesc(mFactory->GetFileSystem(), resFileId((docs + "b.qdf").c_str())).mPackaged);
    EXPECT_EQ(CQDFDesc(mFactory->GetFileSystem(), resFileId((docs + "a.qdf").c_str())).mId.mOffset,
              CQDFDesc(mFactory->GetFileSystem(), resFileId((docs + "b.qdf").c_str())).mId.mOffset);
    EXPECT_EQ(Value(a), 1);
    EXPECT_EQ(Value(b), 2);
    // One content under two names in two folders: one document.
    EXPECT_EQ(Load(mFolder.mPath + "pack/More/C.QDF"), a);
    EXPECT_EQ(Load(docs + "missing.qdf"), nullptr);
    EXPECT_EQ(mFactory->GetEntryCount(), 3u);

    while (mManager.Garbage(-1) != 0) {}
    vyn::io::DestroyPackagerFilesystem(package);
}

} // namespace
} // namespace qor::res
