// From text to the game: a small folder of text documents goes through the
// data build (qres, qpak) into a package, which the engine then mounts on
// the file-system stack the way the application does, from the "Pak"
// section of a configuration document, and reads through the binary
// document factory and locks.
#include "snd/soft/formats/Wave.h"
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CResRef.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

using namespace tooltest;
using namespace qor;

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

class CHeldRes : public res::CBinRes {
public:
    ~CHeldRes() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// The application's side: a configuration read as text, the package it
// names mounted, and the binary document factory on a resource manager.
class CGameSide {
public:
    CGameSide()
    {
        vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
        mOldWorkingFolder = stack->GetWorkingFolder();
        EXPECT_TRUE(mManager.Init());
        void* p = vyn::mem::Alloc(sizeof(res::CQDFFactory), vyn::mem::kDefaultCategory);
        EXPECT_NE(mManager.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                      ::new (p) res::CQDFFactory(qor::vyn::io::CFileSystem::GetInstance())),
                  nullptr);
    }
    ~CGameSide()
    {
        mConfig.FreeData();
        while (mManager.Garbage(-1) != 0) {}
        mManager.Done();
        vyn::io::DestroyPackagerFilesystem(mPackage);
        EXPECT_TRUE(vyn::io::CFileSystem::GetInstance()->Init(mOldWorkingFolder));
    }

    // Reads the configuration document `folder` + `name` as text, then
    // mounts the package its "Pak" "File" names, relative to `folder`.
    bool Start(const std::string& folder, const std::string& name)
    {
        const std::string text = CTemp::Read(folder + name);
        vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
        if (!res::CTextParser::Load(&in, mConfig)) return false;
        const resFileId pak = res::CResLock(&mConfig)(HStr("Pak"))(HStr("File")).AsFile(resFileId());
        const std::string header = folder + pak.GetFullText();
        mPackage = vyn::io::CreatePackagerFilesystemForReading(*qor::vyn::io::CFileSystem::GetInstance(),
                                                               vyn::io::CFileId(header.c_str()), vyn::io::CPath());
        if (!mPackage) return false;
        vyn::io::CFileSystem* stack = vyn::io::CFileSystem::GetInstance();
        stack->AddFileSystem(mPackage);
        return stack->Init(mPackage->GetWorkingFolder());
    }

    res::CResRef Load(const char* name)
    {
        res::CResIdQDF<res::CBinRes> id(&mManager, resFileId(name));
        return res::CResRef(id.Load());
    }

    CHeldRes mConfig;

private:
    vyn::io::CPath mOldWorkingFolder;
    res::CResManager mManager;
    vyn::io::IFileSystem* mPackage = nullptr;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.Ok());
        ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
        ASSERT_NE(vyn::io::CFileSystem::GetInstance(), nullptr);
    }

    // The data build over `source`, into `output`.
    TRun BuildData(const std::string& source, const std::string& output) const
    {
        return RunTool(QOR_CMAKE,
                       {"-DQRES=" QOR_QRES, "-DQPAK=" QOR_QPAK, "-DQSYNTH=" QOR_QSYNTH, "-DSOURCE=" + source,
                        "-DOUTPUT=" + output, "-P", QOR_BUILD_DATA_SCRIPT},
                       mTemp);
    }

    CTemp mTemp;
};

TEST_F(EndToEnd, TextDocumentsArePackedMountedAndReadThroughLocks)
{
    mTemp.Put("src/app.cfg", "{ .AppName \"e2e\" .Pak { .File @\"game.pakh\" } }\n");
    mTemp.Put("src/pak/config.res.txt", "// the game's settings\n"
                                        "{\n"
                                        "    .speed 2.5\n"
                                        "    .items [ 1 2 3 ]\n"
                                        "    .menu @\"gui/menu.res\"\n"
                                        "}\n");
    mTemp.Put("src/pak/gui/menu.res.txt",
              "{ .title \"Main menu\" .entries [ { .label \"Play\" .next 'play' } { .label \"Quit\" .next quit } ] }");
    mTemp.Put("src/pak/levels/notes.list", "{ .kept 'as text' }");

    const TRun built = BuildData(mTemp / "src", mTemp / "out");
    ASSERT_EQ(built.mStatus, 0) << built.mOut << built.mErr;
    EXPECT_EQ(mTemp.Get("out/app.cfg"), mTemp.Get("src/app.cfg")) << "the configuration stays text, beside the package";

    CGameSide game;
    ASSERT_TRUE(game.Start(mTemp / "out/", "app.cfg"));
    EXPECT_STREQ(res::CResLock(&game.mConfig)(HStr("AppName")).AsChar(""), "e2e");

    res::CResRef config = game.Load("config.res");
    ASSERT_FALSE(config.IsEmpty());
    const res::CResLock settings(config);
    EXPECT_FLOAT_EQ(settings(HStr("speed")).AsFloat(0), 2.5f);
    EXPECT_EQ(settings(HStr("items")).GetCount(), 3u);
    EXPECT_EQ(settings(HStr("items")).ArrayVal(2).AsUnsigned(0), 3u);

    // A file reference inside a document leads to another packaged document.
    const resFileId menuId = settings(HStr("menu")).AsFile(resFileId());
    res::CResRef menu = game.Load(menuId.GetFullText());
    ASSERT_FALSE(menu.IsEmpty());
    const res::CResLock m(menu);
    EXPECT_STREQ(m(HStr("title")).AsChar(""), "Main menu");
    EXPECT_EQ(m(HStr("entries")).ArrayVal(1)(HStr("next")).AsStrId(HStr()), HStr("QUIT"));

    // A file without the .txt suffix is packed as it is.
    vyn::IInputStream* in = vyn::io::CFileSystem::GetInstance()->OpenInputStream(vyn::io::CFileId("levels/notes.list"));
    ASSERT_NE(in, nullptr);
    char text[64] = {};
    in->Read(text, sizeof text - 1);
    EXPECT_TRUE(vyn::io::CFileSystem::GetInstance()->Close(in));
    EXPECT_STREQ(text, "{ .kept 'as text' }");

    EXPECT_TRUE(game.Load("missing.res").IsEmpty());
}

TEST_F(EndToEnd, ADocumentThatDoesNotParseStopsTheBuildWithItsPlace)
{
    mTemp.Put("src/pak/good.res.txt", "{ .a 1 }");
    mTemp.Put("src/pak/broken.res.txt", "{\n    .a 1\n    .b [1,2]\n}\n");
    const TRun built = BuildData(mTemp / "src", mTemp / "out");
    EXPECT_NE(built.mStatus, 0);
    EXPECT_NE(built.mErr.find("broken.res.txt:3:"), std::string::npos) << built.mErr;
    EXPECT_FALSE(CTemp::Exists(mTemp / "out/game.pakh"));

    mTemp.Put("src2/pak/Capital.res.txt", "{ .a 1 }");
    const TRun capital = BuildData(mTemp / "src2", mTemp / "out2");
    EXPECT_NE(capital.mStatus, 0);
    EXPECT_NE(capital.mErr.find("data file names are lower-case"), std::string::npos) << capital.mErr;
}

// The project's own data set, as the build made it.
TEST_F(EndToEnd, TheBuiltDataSetMountsAndReads)
{
    CGameSide game;
    ASSERT_TRUE(game.Start(QOR_DATA_DIR "/", "appconfig_20.cfg"));
    const res::CResLock config(&game.mConfig);
    EXPECT_STREQ(config(HStr("AppName")).AsChar(""), "Qor_Application");
    EXPECT_EQ(config(HStr("Engine"))(HStr("Display"))(HStr("Width")).AsUnsigned(0), 1024u);
    // The own back end, after the platform's game service, stays on this machine.
    EXPECT_STREQ(config(HStr("Community")).ArrayVal(1)(HStr("serverip")).AsChar(""), "127.0.0.1");

    res::CResRef version = game.Load("version.res");
    ASSERT_FALSE(version.IsEmpty());
    EXPECT_EQ(res::CResLock(version)(HStr("Version")).AsUnsigned(0), 1u);

    // Every sound the synthesiser's list names was synthesised into the
    // package and plays.
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    std::ifstream listFile(QOR_DATA_SOURCE "/synth.list", std::ios::binary);
    ASSERT_TRUE(listFile.good());
    const std::string list((std::istreambuf_iterator<char>(listFile)), std::istreambuf_iterator<char>());
    int sounds = 0;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        vyn::IInputStream* in = files->OpenInputStream(vyn::io::CFileId(name.c_str()));
        ASSERT_NE(in, nullptr) << name;
        snd::CWave wave;
        EXPECT_TRUE(wave.Load(in)) << name;
        EXPECT_GT(wave.mFrameCount, 1000u) << name;
        EXPECT_TRUE(files->Close(in));
        ++sounds;
    }
    EXPECT_GE(sounds, 5);
}

} // namespace
