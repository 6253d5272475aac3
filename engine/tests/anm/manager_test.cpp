// The animation manager and the head registry over documents on disk,
// loaded through the binary document factory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "anim_fixture.h"

#include "anm/util/anmGID.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/CManager.h"
#include "anm/api/anmHeadChunk.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/util_io.h"
#include "vyn/mem/memory.h"

namespace {
namespace manager_test {

using namespace anmtest;
using qor::resFileId;
using qor::anm::CAnimRes;
using qor::anm::CAPI;
using qor::anm::CHeadManager;
using qor::res::CResLock;
using qor::res::CResRef;

class AnimManagerTest : public AnmTest {
protected:
    // The order matters: the factory is added to an initialised resource manager, and the module
    // comes last because it is given that manager.
    void SetUp() override
    {
        AnmTest::SetUp();
        char name[64];
        // The process id keeps test runs at the same time out of each other's folder. The closing
        // slash lets file names be appended directly.
        std::snprintf(name, sizeof name, "/tmp/qor-anm-manager-%d/", static_cast<int>(getpid()));
        mFolder = name;
        ::mkdir(mFolder.c_str(), 0700);
        ASSERT_TRUE(mResManager.Init());
        // The factory is built in memory from the engine's allocator and handed over to the
        // resource manager. mFactory only borrows it, so the test never frees it.
        void* p = qor::vyn::mem::Alloc(sizeof(qor::res::CQDFFactory), qor::vyn::mem::kDefaultCategory);
        mFactory = static_cast<qor::res::CQDFFactory*>(
            mResManager.AddFactory(qor::dtl::TypeId<qor::res::CQDFFactory>(),
                                   ::new (p) qor::res::CQDFFactory(qor::vyn::io::CFileSystem::GetInstance())));
        ASSERT_NE(mFactory, nullptr);
        ASSERT_NE(MakeModule(&mResManager, qortest::NoAnimCodecs()), nullptr);
    }
    void TearDown() override
    {
        // The module goes before the resource manager it was given, and the folder is removed
        // last, once nothing can load from it any more.
        DestroyModule();
        mResManager.Done();
        AnmTest::TearDown();
        // With an error code remove_all reports failure instead of throwing, so a folder left
        // behind does not fail a test.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    // Writes `tree` as a document named `name` in the test's folder.
    resFileId Write(const std::string& name, const CTree& tree)
    {
        // The document lives only for this call, so what a test later gets for the returned id has
        // been read back from disk.
        CTestDoc doc;
        EXPECT_TRUE(Install(tree, doc));
        const std::string path = mFolder + name;
        EXPECT_TRUE(qor::res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(path.c_str()), doc,
                                      qor::res::eCompressionNone, true));
        return resFileId(path.c_str());
    }
    // Sweeps until nothing more goes.
    void Sweep()
    {
        // One pass may not be enough: collecting an animation releases its head file, which then
        // becomes collectable itself. Garbage returns how many resources went, so 0 means that
        // nothing is left to release.
        while (mResManager.Garbage(-1) != 0) {}
    }
    CHeadManager& Heads() { return *Module()->mHeadManager; }
    // The module's animation manager.
    qor::anm::CManager& Manager() { return *Module()->mManager; }
    // The cast is unchecked. Pass only references that came from GetAnim; one from GetDesc holds a
    // plain document.
    static CAnimRes* AnimOf(const CResRef& ref) { return static_cast<CAnimRes*>(ref.GetRes()); }

    std::string mFolder;
    qor::res::CResManager mResManager;
    qor::res::CQDFFactory* mFactory = nullptr;
};

CTree SimpleAnim(std::uint32_t duration = 4)
{
    return AnimDoc(Props(30, duration), HeadArray({HNode{"Root", {}, {HNode{"Hips", {{"Positions", U(0)}}}}}}),
                   D({{"Positions", Block()}}), D({}));
}

TEST_F(AnimManagerTest, OneFileGivesOneAnimationAndOneDocument)
{
    const resFileId file = Write("walk.qdf", SimpleAnim());
    CResRef first = Manager().GetAnim(file);
    ASSERT_FALSE(first.IsEmpty());
    CResRef second = Manager().GetAnim(file);
    EXPECT_EQ(first.GetRes(), second.GetRes());
    // The count is exactly the two references held here, so the factory's own entry does not count
    // as a holder.
    EXPECT_EQ(first.GetRes()->GetRefCount(), 2u) << "one reference per answer";
    CAnimRes* anim = AnimOf(first);
    EXPECT_EQ(anim->GetTypeId(), qor::dtl::TypeId<CAnimRes>());
    EXPECT_TRUE(anim->IsValid());
    EXPECT_TRUE(anim->CheckAnimation());
    EXPECT_EQ(anim->GetFileId(), file);
    // The length follows from Props(30, 4): 4 / 30 of a second is 133.3 ms, given as 133.
    EXPECT_EQ(anim->GetLength(), 133u);

    // The same file as a plain document is another resource, loaded once.
    const CResRef desc = Manager().GetDesc(file);
    ASSERT_FALSE(desc.IsEmpty());
    EXPECT_NE(desc.GetRes(), first.GetRes());
    EXPECT_EQ(Manager().GetDesc(file).GetRes(), desc.GetRes());
    // Entries are kept by file and type together, so one file read as an animation and as a
    // document takes two.
    EXPECT_EQ(mFactory->GetEntryCount(), 2u);

    // Without references the sweep collects them.
    first.Reset();
    second.Reset();
    // Only the animation goes. desc is still in scope and keeps the plain document alive.
    EXPECT_EQ(mResManager.Garbage(-1), 1);
}

TEST_F(AnimManagerTest, EmptyIdsMissingFilesAndBrokenDocuments)
{
    EXPECT_TRUE(Manager().GetAnim(resFileId()).IsEmpty());
    EXPECT_EQ(mFactory->GetEntryCount(), 0u) << "an empty id does not reach the factory";
    EXPECT_TRUE(Manager().GetAnim(resFileId("", "", "qdf")).IsEmpty());
    // The lookup failed and still left an entry in the factory. The case below shows that an
    // earlier failure does not block a later load.
    EXPECT_EQ(mFactory->GetEntryCount(), 1u) << "an extension alone is looked up";

    // A missing file answers null; once the file exists a request loads it.
    const std::string later = mFolder + "later.qdf";
    EXPECT_TRUE(Manager().GetAnim(resFileId(later.c_str())).IsEmpty());
    Write("later.qdf", SimpleAnim());
    const CResRef loaded = Manager().GetAnim(resFileId(later.c_str()));
    ASSERT_FALSE(loaded.IsEmpty());
    EXPECT_TRUE(AnimOf(loaded)->IsValid());

    // A document that reads but is no animation is answered, invalid and empty.
    const resFileId old = Write("old.qdf", D({{"Properties", Props(30, 4, 6)}}));
    const CResRef broken = Manager().GetAnim(old);
    ASSERT_FALSE(broken.IsEmpty());
    // A reference that is not empty is therefore no proof of a usable animation; callers have to
    // ask IsValid as well.
    EXPECT_FALSE(AnimOf(broken)->IsValid());
    EXPECT_FALSE(AnimOf(broken)->HasData());
    EXPECT_FALSE(AnimOf(broken)->CheckAnimation());
}

TEST_F(AnmTest, WithoutTheModuleTheManagerAnswersNothing)
{
    // Parts without a module read no head file.
    EXPECT_TRUE(Parts()->GetHeadFile(resFileId("/tmp/x.qdf")).IsEmpty());
    // The module now exists but was given no resource manager, which is a second way for the same
    // calls to come back empty.
    ASSERT_NE(MakeModule(nullptr, qortest::NoAnimCodecs()), nullptr);
    EXPECT_TRUE(Module()->mManager->GetAnim(resFileId("/tmp/x.qdf")).IsEmpty()) << "no resource manager";
    EXPECT_TRUE(Parts()->GetHeadFile(resFileId("/tmp/x.qdf")).IsEmpty()) << "no resource manager";
}

// ---- Head files ------------------------------------------------------------------------

CTree HeadFile()
{
    // The head names two offsets, "BonePos" and "BoneRot", but this file brings data only for
    // "BonePos". AnimWithHead supplies the "BoneRot" block, so the two documents complete each
    // other.
    return D(
        {{"AnmHeader",
          HeadArray({HNode{
              "Root", {}, {HNode{"Character", {}, {HNode{"Skeleton", {{"BonePos", U(0)}, {"BoneRot", U(0)}}}}}}}})},
         {"AnmStatic", D({{"BonePos", Block()}})}});
}

CTree AnimWithHead(const resFileId& head)
{
    // The head entry is a file reference holding the full path instead of an array, which is what
    // makes the loader go through the head registry.
    return AnimDoc(Props(30, 8), File(head.GetFullText()), D({{"BoneRot", Block()}}), D({}));
}

TEST_F(AnimManagerTest, AnimationsShareOneRegistrationOfTheirHeadFile)
{
    const resFileId head = Write("hero.qdf", HeadFile());
    const resFileId walkFile = Write("walk.qdf", AnimWithHead(head));
    const resFileId runFile = Write("run.qdf", AnimWithHead(head));

    CResRef walk = Manager().GetAnim(walkFile);
    CResRef run = Manager().GetAnim(runFile);
    ASSERT_TRUE(AnimOf(walk)->IsValid());
    ASSERT_TRUE(AnimOf(run)->IsValid());
    EXPECT_EQ(AnimOf(walk)->GetHeadFileId(), head);
    ASSERT_EQ(Heads().GetHeadCount(), 1u);
    // There is one entry for the file, and mCount is the number of animations holding it: walk and
    // run.
    EXPECT_EQ(Heads().GetHeadInfo(0)->mCount, 2u);
    EXPECT_EQ(Heads().FindFromFile(head), 0u);

    {
        // Both animations read the head file's head.
        const qor::anmHeadChunk walkHead{CResLock(walk)};
        // walkHead is built with braces because with parentheses that line would declare a
        // function taking a CResLock.
        EXPECT_EQ(walkHead.GetName(), Name("Root"));
        EXPECT_TRUE(walkHead.IsCharacter());
        EXPECT_TRUE(walkHead == qor::anmHeadChunk{CResLock(run)});
    }
    EXPECT_TRUE(AnimOf(walk)->CheckAnimation());
    EXPECT_EQ(Heads().CreateDefaultTable(CResLock(walk)).GetSize(), 5u);

    // The head stays while one animation holds it; the last one lets it go.
    walk.Reset();
    // Dropping the reference only makes walk collectable. The sweep destroys it, and that takes
    // the count from 2 to 1.
    Sweep();
    ASSERT_EQ(Heads().GetHeadCount(), 1u);
    EXPECT_EQ(Heads().GetHeadInfo(0)->mCount, 1u);
    EXPECT_FALSE(qor::anmHeadChunk{CResLock(run)}.IsEmpty());
    run.Reset();
    // This takes more than one pass: run goes first and gives up the last hold on the head, and
    // only then can the head file be collected.
    Sweep();
    EXPECT_EQ(Heads().GetHeadCount(), 0u);
    EXPECT_EQ(mResManager.GetResourceCount(), 0u) << "the head file went too";
}

TEST_F(AnimManagerTest, TheRegistryCountsHoldersAndKeepsItsOrder)
{
    const resFileId a = Write("a.qdf", HeadFile());
    const resFileId b = Write("b.qdf", HeadFile());
    // Registering by hand counts as a holder just like an animation does, so each successful call
    // needs its own UnRegisterHeader.
    const CResLock first = Heads().RegisterHeader(a);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(first.GetType(), qor::res::eArray);
    // A repeated registration gives the same array node and only raises the count, here to 2.
    EXPECT_EQ(Heads().RegisterHeader(a).GetNode(), first.GetNode());
    EXPECT_FALSE(Heads().RegisterHeader(b).IsEmpty());
    ASSERT_EQ(Heads().GetHeadCount(), 2u);
    EXPECT_EQ(Heads().GetHeadInfo(0)->mCount, 2u);

    Heads().UnRegisterHeader(a);
    EXPECT_EQ(Heads().GetHeadInfo(0)->mCount, 1u);
    // The second call takes the count of a from 1 to 0 and removes its entry, so b moves from
    // index 1 to 0. An index is therefore good only until the registry next changes.
    Heads().UnRegisterHeader(a);
    ASSERT_EQ(Heads().GetHeadCount(), 1u);
    EXPECT_EQ(Heads().GetHeadInfo(0)->mFile, b);
    // For a file that is not registered the answer is the number of heads, here 1, and not an
    // index. Compare it with GetHeadCount before passing it to GetHeadInfo.
    EXPECT_EQ(Heads().FindFromFile(a), 1u);
    Heads().UnRegisterHeader(a); // nothing left to drop
    EXPECT_EQ(Heads().GetHeadCount(), 1u);
}

TEST_F(AnimManagerTest, AHeadFileWithoutAHeadArrayIsNotRegistered)
{
    // In the second case the head is itself a file reference. Such a chain is not followed: a head
    // file must hold the array itself.
    const struct {
        const char* what;
        CTree doc;
    } cases[] = {
        {"no AnmHeader", D({{"AnmStatic", D({})}})},
        {"AnmHeader naming another file", D({{"AnmHeader", File("elsewhere.qdf")}})},
        {"AnmHeader a number", D({{"AnmHeader", U(3)}})},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const resFileId head = Write("head" + std::to_string(n) + ".qdf", c.doc);
        // n goes up only after both names are made, so a pair shares its number and each case has
        // files of its own. Reused names could be answered by a resource loaded for an earlier
        // case.
        const resFileId animFile = Write("anim" + std::to_string(n++) + ".qdf", AnimWithHead(head));
        EXPECT_TRUE(Heads().RegisterHeader(head).IsEmpty());
        const CResRef anim = Manager().GetAnim(animFile);
        ASSERT_FALSE(anim.IsEmpty());
        EXPECT_FALSE(AnimOf(anim)->IsValid());
        // Neither the direct attempt nor the failed animation leaves an entry behind.
        EXPECT_EQ(Heads().GetHeadCount(), 0u);
    }
    const resFileId missing = Write("orphan.qdf", AnimWithHead(resFileId((mFolder + "none.qdf").c_str())));
    // The reference returned by GetAnim lives to the end of this statement, which is just long
    // enough for the raw pointer from AnimOf.
    EXPECT_FALSE(AnimOf(Manager().GetAnim(missing))->IsValid());
}

// Parsing an animation again must not leave a second registration behind.
TEST_F(AnimManagerTest, ParsingAgainMovesTheRegistration)
{
    const resFileId heroHead = Write("hero.qdf", HeadFile());
    const resFileId otherHead = Write("other.qdf", HeadFile());
    // This animation is loaded directly and not through the manager. Being a local, it is gone
    // before TearDown destroys the module that holds its registration.
    CTestAnim anim;
    ASSERT_TRUE(LoadAnim(AnimWithHead(heroHead), anim, Parts(), FileOf("a")));
    ASSERT_EQ(Heads().GetHeadCount(), 1u);
    EXPECT_TRUE(anim.Update());
    EXPECT_EQ(Heads().GetHeadInfo(0)->mCount, 1u) << "the same head, held once";

    // A second holder of the hero head keeps that entry alive, so its count can still be read
    // after anim has moved to the other head.
    CTestAnim replaced;
    ASSERT_TRUE(LoadAnim(AnimWithHead(heroHead), replaced, Parts(), FileOf("b")));
    anim.FreeData();
    ASSERT_TRUE(LoadAnim(AnimWithHead(otherHead), anim, Parts(), FileOf("a")));
    ASSERT_EQ(Heads().GetHeadCount(), 2u);
    // replaced is now the only holder. A count of 2 would mean that anim had left its old
    // registration behind.
    EXPECT_EQ(Heads().GetHeadInfo(Heads().FindFromFile(heroHead))->mCount, 1u);
    anim.FreeData();
    ASSERT_TRUE(LoadAnim(D({{"Properties", Props(30, 2)}, {"AnmHeader", HeadArray({HNode{"Root"}})}}), anim, Parts(),
                         FileOf("a")));
    // Being equal to the head count means not found: nobody holds the other head any more, while
    // the hero head is still registered through replaced.
    EXPECT_EQ(Heads().FindFromFile(otherHead), Heads().GetHeadCount()) << "an inline head needs none";
    EXPECT_TRUE(anim.GetHeadFileId().IsEmpty());
}

} // namespace manager_test
} // namespace
