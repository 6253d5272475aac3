// The text and editable document factories: text documents loaded and saved
// by file id through the resource manager and the file-system stack, and
// loaded resources made from (and written back to) editable resources.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "res/CEditResFactory.h"
#include "res/CQDFTextFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CResRef.h"
#include "res/EditRes.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"

namespace qor::res {
namespace {
namespace factory_text_test {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// A lower-case folder of its own under the system's temporary folder.
class CTempFolder {
public:
    CTempFolder()
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files. The trailing slash matters: the other methods append a bare file name to
        // mPath.
        char name[64];
        std::snprintf(name, sizeof name, "/tmp/qor-text-factory-%d/", static_cast<int>(getpid()));
        mPath = name;
        ::mkdir(mPath.c_str(), 0700);
    }
    ~CTempFolder()
    {
        // With an error code, remove_all reports failure there instead of throwing out of a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before a caller loads the returned path. An existing file is replaced.
        std::ofstream(mPath + name, std::ios::binary) << text;
        return mPath + name;
    }
    std::string Read(const std::string& name) const
    {
        // A file that cannot be opened yields an empty string, so a comparison with the expected
        // text fails.
        std::ifstream in(mPath + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(mPath + name); }
    std::string mPath;
};

// One value of each kind that ExpectDocument reads back: an id in single quotes, a number, an
// array and a string in double quotes.
const char* const kDocument = "{\n  .name 'crate'\n  .count 3\n  .list [ 1 2 ]\n  .title \"A box\"\n}\n";

struct TextFactoryTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_NE(vyn::io::CFileSystem::GetInstance(), nullptr);
        EXPECT_TRUE(mManager.Init());
        // The order of the application's start-up.
        mEdit = static_cast<CEditResFactory*>(
            mManager.AddFactory(dtl::TypeId<CEditResFactory>(), vyn::mem::New<CEditResFactory>()));
        mText = static_cast<CQDFTextFactory*>(mManager.AddFactory(
            dtl::TypeId<CQDFTextFactory>(), vyn::mem::New<CQDFTextFactory>(vyn::io::CFileSystem::GetInstance())));
        ASSERT_NE(mEdit, nullptr);
        ASSERT_NE(mText, nullptr);
    }
    void TearDown() override
    {
        // A collected resource may have held the last reference to another, so passes repeat until
        // one collects nothing. References local to a test body are gone by now and cannot keep
        // the loop from emptying the tables.
        while (mManager.Garbage(-1) != 0) {}
        mManager.Done();
    }
    // Goes through the manager, not mText, and gives back a bare pointer, null on failure. A test
    // that needs the resource beyond a Garbage call must wrap it in a CResRef.
    CBinRes* Load(const std::string& path)
    {
        CResIdQDFText<CBinRes> id(&mManager, resFileId(path.c_str()));
        return id.Load();
    }

    CResManager mManager;
    CEditResFactory* mEdit = nullptr;
    CQDFTextFactory* mText = nullptr;
    CTempFolder mFolder;
};

// The fallbacks passed to the getters differ from the expected values, so a missing or mistyped
// entry fails here. Array indices start at zero: element 1 of [ 1 2 ] is 2.
void ExpectDocument(const CResLock& root)
{
    EXPECT_EQ(root(HStrNS("name")).AsStrId(HStrNS()), HStrNS("crate"));
    EXPECT_EQ(root(HStrNS("count")).AsUnsigned(0), 3u);
    EXPECT_EQ(root(HStrNS("list")).ArrayVal(1).AsUnsigned(0), 2u);
    EXPECT_STREQ(root(HStrNS("title")).AsChar(""), "A box");
}

TEST_F(TextFactoryTest, LoadsADocumentByFileIdOnce)
{
    const std::string path = mFolder.Write("config.txt", kDocument);
    CResRef ref(Load(path));
    ASSERT_FALSE(ref.IsEmpty());
    ExpectDocument(CResLock(ref));
    EXPECT_STREQ(ref.GetRes()->GetSourceInfo(), path.c_str());

    // Another letter case of the same path is the same document.
    std::string other = path;
    other.replace(other.find("config.txt"), 10, "Config.TXT");
    EXPECT_EQ(Load(other), ref.GetRes());
    EXPECT_EQ(mText->GetEntryCount(), 1u);

    ref.Reset();
    // With the only reference dropped, a single pass collects exactly this one resource.
    EXPECT_EQ(mManager.Garbage(-1), 1);
    EXPECT_EQ(mText->GetEntryCount(), 0u);
}

TEST_F(TextFactoryTest, MissingFilesAndBadTextLoadNothing)
{
    EXPECT_EQ(Load(mFolder.mPath + "absent.txt"), nullptr);
    // Both the array and the outer brace are left open, so the file is read but does not parse.
    EXPECT_EQ(Load(mFolder.Write("bad.txt", "{ .a [ 1 2 ")), nullptr);
    EXPECT_EQ(Load(""), nullptr);
    CQDFTextFactory::CRawRes raw;
    EXPECT_FALSE(mText->LoadRaw(CQDFTextDesc(), raw));
    EXPECT_FALSE(raw.HasData());
}

TEST_F(TextFactoryTest, DescriptorsOrderByNamesWithoutCase)
{
    const CQDFTextDesc a(resFileId("gui/Menu.txt")), b(resFileId("GUI/menu.TXT")), c(resFileId("gui/other.txt"));
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    // Exactly one direction must hold; which name sorts first is left open.
    EXPECT_TRUE((a < c) != (c < a));
    // The source text is composed once and kept.
    const char* info = a.GetSourceInfo();
    EXPECT_STREQ(info, "gui/Menu.txt");
    // Compares the pointers, not the characters: the second call must return the same buffer.
    EXPECT_EQ(a.GetSourceInfo(), info);
    // A name without an extension gets no trailing dot.
    EXPECT_STREQ(CQDFTextDesc(resFileId("gui/readme")).GetSourceInfo(), "gui/readme");
}

TEST_F(TextFactoryTest, SavesAResourceAsTextThatLoadsBack)
{
    CResRef ref(Load(mFolder.Write("config.txt", kDocument)));
    ASSERT_FALSE(ref.IsEmpty());

    const std::string copyPath = mFolder.mPath + "copy.txt";
    // Save takes its destination from the descriptor in the key, so the resource can go to a path
    // other than the one it was loaded from.
    const CQDFTextFactory::TKey key(dtl::TypeId<CBinRes>(), CQDFTextDesc(resFileId(copyPath.c_str())));
    ASSERT_TRUE(mText->Save(&key, *ref.GetRes()));
    CResRef copy(Load(copyPath));
    ASSERT_FALSE(copy.IsEmpty());
    ExpectDocument(CResLock(copy));
    // The two are separate table entries under different paths, so this equality is about content.
    EXPECT_TRUE(CResLock(copy) == CResLock(ref));

    // Through the resource itself: written back where it was read.
    mFolder.Write("config.txt", "{ .other 1 }");
    // The file now holds other text while the loaded resource still has the old document, so
    // finding "crate" afterwards proves that Save rewrote the file.
    EXPECT_TRUE(ref.GetRes()->Save());
    EXPECT_NE(mFolder.Read("config.txt").find("crate"), std::string::npos);
}

TEST_F(TextFactoryTest, FailedSavesWriteNothing)
{
    CResRef ref(Load(mFolder.Write("config.txt", kDocument)));
    ASSERT_FALSE(ref.IsEmpty());

    // A "folder" that is a file: no output stream opens there.
    const std::string nowhere = mFolder.Write("plain", "x") + "/out.txt";
    const CQDFTextFactory::TKey lost(dtl::TypeId<CBinRes>(), CQDFTextDesc(resFileId(nowhere.c_str())));
    EXPECT_FALSE(mText->Save(&lost, *ref.GetRes()));

    // A resource without data keeps the old file as it was.
    const std::string kept = mFolder.Write("kept.txt", "{ .a 1 }");
    const CQDFTextFactory::TKey keep(dtl::TypeId<CBinRes>(), CQDFTextDesc(resFileId(kept.c_str())));
    IResFactory::RawRes empty;
    // The refusal has to come before the output is opened, since opening it for writing could
    // already empty the file.
    EXPECT_FALSE(mText->Save(&keep, empty));
    EXPECT_FALSE(mText->Save(nullptr, *ref.GetRes()));
    EXPECT_EQ(mFolder.Read("kept.txt"), "{ .a 1 }");
}

TEST_F(TextFactoryTest, EditableResourcesLoadAndSaveThroughTheirFactory)
{
    EditRes source;
    EditResRef root = source.GetRoot();
    ASSERT_TRUE(root.AddPair(HStrNS("speed"), 2.5f));
    ASSERT_TRUE(root.AddPair(HStrNS("mode"), HStrNS("fast")));

    // The descriptor refers to the editable resource by address, so source must be alive when Load
    // runs.
    CResId<CEditResFactory, CBinRes> id(&mManager, &source);
    CResRef ref(id.Load());
    ASSERT_FALSE(ref.IsEmpty());
    const CResLock lock(ref);
    EXPECT_EQ(lock(HStrNS("speed")).AsFloat(0), 2.5f);
    EXPECT_TRUE(source.GetRoot() == lock);
    // A descriptor made without a name reports this fixed text; the next line passes a name, which
    // is reported instead.
    EXPECT_STREQ(ref.GetRes()->GetSourceInfo(), "From EditRes");
    EXPECT_STREQ(CEditResDesc(&source, "settings").GetSourceInfo(), "settings");

    // Written back into another editable resource, replacing its content.
    EditRes target;
    // The "old" pair is there to tell replacing from merging: if it survived the save, target
    // could not equal the lock.
    ASSERT_TRUE(target.GetRoot().AddPair(HStrNS("old"), 1u));
    const CEditResFactory::TKey key(dtl::TypeId<CBinRes>(), CEditResDesc(&target));
    ASSERT_TRUE(mEdit->Save(&key, *ref.GetRes()));
    EXPECT_TRUE(target.GetRoot() == lock);

    // Nothing to copy: refused, and the target keeps its content.
    IResFactory::RawRes empty;
    EXPECT_FALSE(mEdit->Save(&key, empty));
    EXPECT_TRUE(target.GetRoot() == lock);
    // A default descriptor names no editable resource, so there is nothing to write to here, nor
    // to read from in LoadRaw below.
    const CEditResFactory::TKey none(dtl::TypeId<CBinRes>(), CEditResDesc());
    EXPECT_FALSE(mEdit->Save(&none, *ref.GetRes()));
    CEditResFactory::CRawRes raw;
    EXPECT_FALSE(mEdit->LoadRaw(CEditResDesc(), raw));
}

} // namespace factory_text_test
} // namespace
} // namespace qor::res
