// The engine's resource access: binary and text documents through the
// resource manager, documents named by a file reference, and documents read
// from the operating system's files past the packages.
#include "app_fixture.h"

#include "gut/app/Engine.h"
#include "res/CResManager.h"

namespace qor::apptest {
namespace {

// Starts a game application on three small documents in the temporary data folder and reads them
// back through its engine. SetUp writes the files before the application starts, then borrows the
// engine from it; the base fixture's TearDown ends the application, so neither pointer is to be
// freed here. Each document carries a different `value` (7, 8 or 9), which is how the tests tell
// which file a lookup reached.
class EngineResources : public CAppFixture {
protected:
    void SetUp() override
    {
        // The base points the read and write paths at the temporary folders, so it has to run
        // before the application starts.
        CAppFixture::SetUp();
        ASSERT_TRUE(WriteBinary(mData / "doc.bin", "{ .value 7 .next @\"other.bin\" .missing @\"gone.bin\" }"));
        ASSERT_TRUE(WriteBinary(mData / "other.bin", "{ .value 8 }"));
        WriteText("doc.txt", "{ .value 9 }");
        mApp = Start(nullptr);
        // Start has already called Init and dropped the result; asking again turns a failed start
        // into a test failure.
        ASSERT_TRUE(mApp->Init());
        mEngine = mApp->GetEngine();
        ASSERT_NE(mEngine, nullptr);
    }
    // The fallback -1 is none of the values written above, so a missing node can't pass for a real
    // one.
    static int Value(const res::CResLock& lock) { return lock(HStrNS("value")).AsInt(-1); }

    CGameApp* mApp = nullptr;
    CEngine* mEngine = nullptr;
};

TEST_F(EngineResources, DocumentsAreLoadedOnceAndShared)
{
    const res::CResRef first = mEngine->GetRes(resFileId("doc.bin"));
    // Only the case differs from the first request, and both must lead to the same object in
    // memory.
    const res::CResRef second = mEngine->GetRes(resFileId("DOC.bin"));
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(first.GetRes(), second.GetRes());
    EXPECT_EQ(Value(res::CResLock(first)), 7);

    const res::CResRef text = mEngine->GetTextRes(resFileId("doc.txt"));
    ASSERT_FALSE(text.IsEmpty());
    EXPECT_EQ(text.GetRes(), mEngine->GetTextRes(resFileId("doc.txt")).GetRes());
    EXPECT_EQ(Value(res::CResLock(text)), 9);

    EXPECT_TRUE(mEngine->GetRes(resFileId("absent.bin")).IsEmpty());
    EXPECT_TRUE(mEngine->GetTextRes(resFileId("absent.txt")).IsEmpty());
}

TEST_F(EngineResources, FileReferencesLeadToTheirDocuments)
{
    const res::CResLock root(mEngine->GetRes(resFileId("doc.bin")));
    // Getting 8 rather than 7 shows that the reference was followed from doc.bin into other.bin.
    EXPECT_EQ(Value(mEngine->GetAsRes(root(HStrNS("next")))), 8);
    // SetUp never writes gone.bin, so a reference to an absent file has to give an empty lock.
    EXPECT_TRUE(mEngine->GetAsRes(root(HStrNS("missing"))).IsEmpty());
    // Any other node is answered as itself.
    const res::CResLock number = root(HStrNS("value"));
    const res::CResLock same = mEngine->GetAsRes(number);
    EXPECT_EQ(same.GetNode(), number.GetNode());
    EXPECT_TRUE(mEngine->GetAsRes(res::CResLock()).IsEmpty());
    // The cast selects the overload that takes and returns a CResRef, which must resolve the
    // reference in the same way.
    const res::CResRef viaRef = mEngine->GetAsRes(static_cast<res::CResRef>(root(HStrNS("next"))));
    EXPECT_EQ(Value(res::CResLock(viaRef)), 8);
}

TEST_F(EngineResources, StandardFileSystemIsReadPastThePackages)
{
    // packed.bin exists only inside the package, so the data folder has no plain file of that
    // name.
    ASSERT_TRUE(WritePackage("pak", {{"packed.bin", "not a document"}}));
    ASSERT_TRUE(mApp->MountPakFS(vyn::io::CFileId("pak.pak"), HStrNS()));
    {
        res::CUnmanagedRes doc;
        const res::CResRef ref = mEngine->GetResFromStdFS(resFileId("packed.bin"), doc);
        EXPECT_FALSE(doc.HasData());
        // The reference points at the caller's own document even when nothing was loaded, so
        // success has to be judged by HasData.
        EXPECT_EQ(ref.GetRes(), &doc);
    }
    {
        res::CUnmanagedRes doc;
        mEngine->GetResFromStdFS(resFileId("other.bin"), doc);
        EXPECT_EQ(Value(res::CResLock(&doc)), 8);
    }
    {
        res::CUnmanagedRes doc;
        mEngine->GetTextResFromStdFS(resFileId("doc.txt"), doc);
        EXPECT_EQ(Value(res::CResLock(&doc)), 9);
    }
    {
        // The brace is never closed, so parsing fails and the document must stay without data.
        WriteText("broken.txt", "{ .value ");
        res::CUnmanagedRes doc;
        mEngine->GetTextResFromStdFS(resFileId("broken.txt"), doc);
        EXPECT_FALSE(doc.HasData());
    }
}

TEST_F(EngineResources, AnimationsNeedTheAnimationModule)
{
    EXPECT_TRUE(mEngine->GetAnim(resFileId("skate.anm")).IsEmpty());
}

TEST_F(EngineResources, InitNeedsSchedulerAndResourceManager)
{
    CEngine engine;
    EXPECT_FALSE(engine.Init(nullptr, mApp->GetResManager(), res::CResLock()));
    EXPECT_FALSE(engine.Init(&mApp->GetScheduler(), nullptr, res::CResLock()));
    // No manager may be set after the two refusals, although the first call was given a valid one.
    EXPECT_EQ(engine.GetResManager(), nullptr);
    // A process has one audio output: the application's engine lets go of
    // its sound module so that this one can open the device.
    mApp->GetEngine()->GetMediaLibrary() = sndMediaLibrary();
    mApp->GetEngine()->GetSndDevice() = sndDevice();
    mApp->GetEngine()->GetSndAPI() = sndAPI();
    EXPECT_TRUE(engine.Init(&mApp->GetScheduler(), mApp->GetResManager(), res::CResLock()));
    engine.SetResolution(640, 480, true);
    // Saves 640x480; the pop after the change to 1024x768 brings it back.
    engine.PushResolution();
    engine.SetResolution(1024, 768, true);
    engine.PopResolution();
    EXPECT_EQ(engine.GetResolution().mWidth, 640);
    // This pop has no push left to match and must leave 640x480 in place.
    engine.PopResolution();
    EXPECT_EQ(engine.GetResolution().mHeight, 480);
}

} // namespace
} // namespace qor::apptest
