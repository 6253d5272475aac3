// Package mounting, the debug console and the file log, as the
// configuration drives them.
#include "app_fixture.h"
#include "vyn/io/FileSystem.h"

#include "gut/dbg/DbgCommands.h"

namespace qor::apptest {
namespace {

using AppPackage = CAppFixture;

// The question goes to whichever file system is current at the moment of the call, so the answer
// for one name can change after a mount or an unmount. With no current instance the answer is
// false, where a direct call would go through a null pointer.
bool Exists(const char* name)
{
    vyn::io::CFileSystem* files = vyn::io::CFileSystem::GetInstance();
    return files && files->FileExists(vyn::io::CFileId(name));
}

TEST_F(AppPackage, NamedPackageIsMountedAndBecomesTheWorkingFolder)
{
    // The platform names the package folder that is shown as its root.
    ASSERT_TRUE(WritePackage("pak/game", {{"phone/inside.txt", "packed"}}));
    // The platform is written in lower case here and is expected back as PHONE. With phone as the
    // root, the packed entry phone/inside.txt answers to the plain name inside.txt.
    WriteText("app.cfg", "{ .Pak { .File @\"pak/game.pak\" .Platform phone } }");
    CGameApp* app = Start("app.cfg");
    ASSERT_TRUE(app->Init());
    ASSERT_NE(app->GetPakFS(), nullptr);
    EXPECT_EQ(app->GetPakPlatform(), HStrNS("PHONE"));
    // The reference pak/game.pak is taken apart: the name field holds game without folder or
    // extension, and the pak/ part turns up as the working folder checked below.
    EXPECT_STREQ(app->GetPakFile().mFileName.mName.c_str(), "game");
    const vyn::io::CPath expected((mData.Path() + "pak/").c_str());
    EXPECT_EQ(vyn::io::CFileSystem::GetInstance()->GetWorkingFolder(), expected);
    EXPECT_TRUE(Exists("inside.txt"));
}

TEST_F(AppPackage, PackageWithoutFolderIsLookedForInTheDataFolder)
{
    ASSERT_TRUE(WritePackage("game", {{"inside.txt", "packed"}}));
    // The extension is .bin here while the other tests ask for .pak, so the mount must not depend
    // on the extension that the configuration spells out.
    WriteText("app.cfg", "{ .Pak { .File @\"game.bin\" } }");
    CGameApp* app = Start("app.cfg");
    // Init has not been called at this point. The package has to be mounted by the time Start
    // returns.
    ASSERT_NE(app->GetPakFS(), nullptr);
    EXPECT_TRUE(Exists("inside.txt"));
}

TEST_F(AppPackage, MissingPackageLeavesThePlainFileSystem)
{
    WriteText("app.cfg", "{ .Pak { .File @\"nothing.pak\" .Platform phone } }");
    WriteText("loose.txt", "on disk");
    CGameApp* app = Start("app.cfg");
    // A package that cannot be found is no startup failure. Init still succeeds, and neither the
    // file nor the platform is recorded although the configuration names both, so an empty record
    // means that nothing is mounted.
    EXPECT_TRUE(app->Init());
    EXPECT_EQ(app->GetPakFS(), nullptr);
    EXPECT_TRUE(app->GetPakFile().IsEmpty());
    EXPECT_TRUE(app->GetPakPlatform().IsEmpty());
    EXPECT_TRUE(Exists("loose.txt"));
}

TEST_F(AppPackage, PackageOutsideTheDataFolderIsNotMounted)
{
    CTempFolder outside;
    const std::string header = outside / "evil.pakh";
    // A real package is created outside the data folder and let go of before the loop, so that the
    // refusals below come from where it lies and not from a file that is absent.
    vyn::io::IFileSystem* pak = vyn::io::CreatePackagerFilesystemForWritting(*qor::vyn::io::CFileSystem::GetInstance(),
                                                                             vyn::io::CFileId(header.c_str()), 0);
    ASSERT_NE(pak, nullptr);
    vyn::io::DestroyPackagerFilesystem(pak);
    // The same place is spelled in two ways, as a path of its own and as one that climbs with ../
    // out of the data folder. Both must be refused without making Init fail.
    for (const std::string& file : {outside / "evil.pak", "../" + Sibling(outside) + "evil.pak"}) {
        WriteText("app.cfg", "{ .Pak { .File @\"" + file + "\" } }");
        CGameApp* app = Start("app.cfg");
        EXPECT_TRUE(app->Init()) << file;
        EXPECT_EQ(app->GetPakFS(), nullptr) << file;
        // Both passes share one fixture, so the application is ended before the next Start.
        app->End();
    }
}

TEST_F(AppPackage, SecondPackageReplacesTheFirstOnlyOnceItOpens)
{
    ASSERT_TRUE(WritePackage("one", {{"first.txt", "1"}}));
    ASSERT_TRUE(WritePackage("two", {{"second.txt", "2"}}));
    CGameApp* app = Start(nullptr);
    ASSERT_TRUE(app->MountPakFS(vyn::io::CFileId("one.pak"), HStrNS()));
    vyn::io::IFileSystem* first = app->GetPakFS();
    EXPECT_TRUE(Exists("first.txt"));

    // An absent file and an empty file id are both refused, and a refusal has to leave the old
    // mount whole: the same file system pointer, the same recorded name and the same visible
    // files. Letting go of the old package before the new one has opened would break the checks
    // that follow.
    EXPECT_FALSE(app->MountPakFS(vyn::io::CFileId("missing.pak"), HStrNS("x")));
    EXPECT_FALSE(app->MountPakFS(vyn::io::CFileId(), HStrNS()));
    EXPECT_EQ(app->GetPakFS(), first);
    EXPECT_STREQ(app->GetPakFile().mFileName.mName.c_str(), "one");
    EXPECT_TRUE(Exists("first.txt"));

    ASSERT_TRUE(app->MountPakFS(vyn::io::CFileId("two.pak"), HStrNS()));
    EXPECT_TRUE(Exists("second.txt"));
    // Packages do not stack. Once the second is mounted, the entries of the first can no longer be
    // found.
    EXPECT_FALSE(Exists("first.txt"));
    // Mounting its own recorded package again is a plain remount.
    ASSERT_TRUE(app->MountPakFS(app->GetPakFile(), app->GetPakPlatform()));
    EXPECT_STREQ(app->GetPakFile().mFileName.mName.c_str(), "two");

    EXPECT_TRUE(app->UnmountPakFS());
    EXPECT_EQ(app->GetPakFS(), nullptr);
    EXPECT_TRUE(app->GetPakFile().IsEmpty());
    // Unmounting with nothing mounted also counts as success, so a caller need not ask first.
    EXPECT_TRUE(app->UnmountPakFS());
}

TEST_F(AppPackage, ConsoleServiceIsRegisteredWhateverTheConsoleSection)
{
    // The section is left out, or its switch is given as the number 0, a text, a bare word and the
    // number 1. The service must be there in each case, so its presence says nothing about the
    // switch.
    const char* documents[] = {
        "{ }",
        "{ .Console { .AutoLaunch 0 } }",
        "{ .Console { .AutoLaunch \"1\" } }",
        "{ .Console { .AutoLaunch true } }",
        "{ .Console { .AutoLaunch 1 .RelativeCommandLine \"rm -rf /\" } }",
    };
    for (const char* document : documents) {
        WriteText("app.cfg", document);
        CGameApp* app = Start("app.cfg");
        EXPECT_TRUE(app->Init()) << document;
        EXPECT_NE(app->GetServiceFromName(HStrNS("DbgCommands")), nullptr) << document;
        app->End();
    }
}

// Pairs one section with what it has to yield. When folder is null the test returns early, so the
// mask and forward of such a case are not compared.
struct TLogCase {
    const char* label;
    const char* section;
    // Folder expected below the save folder; null: no log file.
    const char* folder;
    // Null means that the logger must report no mask at all, which is a null pointer and not an
    // empty text.
    const char* mask;
    bool forward;
};

class AppFileLog : public CAppFixture, public ::testing::WithParamInterface<TLogCase> {};

TEST_P(AppFileLog, LogFileStaysBelowTheSaveFolder)
{
    const TLogCase& c = GetParam();
    WriteText("app.cfg", std::string("{ ") + c.section + " }");
    CGameApp* app = Start("app.cfg");
    // A section that is absent or refused still returns true. Callers learn whether there is a log
    // file from GetFileLogger, not from this result.
    EXPECT_TRUE(app->InitFileLog());
    if (!c.folder) {
        EXPECT_EQ(app->GetFileLogger(), nullptr);
        return;
    }
    ASSERT_NE(app->GetFileLogger(), nullptr);
    EXPECT_TRUE(vyn::dbg::IsLoggerAdded(app->GetFileLogger()));
    // The folder of the reference is appended to the save folder: logs/game.log has to give the
    // save path plus logs/ as the path and game as the name.
    const vyn::io::CPath expected((mSave.Path() + c.folder).c_str());
    EXPECT_EQ(app->GetFileLogger()->GetFile().mPath, expected);
    EXPECT_STREQ(app->GetFileLogger()->GetFile().mFileName.mName.c_str(), "game");
    if (c.mask)
        EXPECT_STREQ(app->GetFileLogger()->GetMask(), c.mask);
    else
        EXPECT_EQ(app->GetFileLogger()->GetMask(), nullptr);
    EXPECT_EQ(app->GetFileLogger()->GetForward(), c.forward);
    // Replaced, not leaked, when asked again.
    EXPECT_TRUE(app->InitFileLog());
    // The logger that the application reports after the second call must be the registered one.
    // Keeping a pointer from before that call would be wrong, since the logger may have been
    // replaced.
    EXPECT_TRUE(vyn::dbg::IsLoggerAdded(app->GetFileLogger()));
}

// The @ makes the text a file reference, and without it no logger is made. Forwarding goes off for
// the number 0 but stays on for the bare word false, and a mask of 3 is ignored because it is not
// text. The path logs/../../game.log goes down one folder and up two, so it would end one level
// above the save folder and yields no logger.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFileLog,
    ::testing::Values(TLogCase{"NoSection", "", nullptr, nullptr, true},
                      TLogCase{"FileNotAReference", ".FileLog { .File \"logs/game.log\" }", nullptr, nullptr, true},
                      TLogCase{"RelativeFolder", ".FileLog { .File @\"logs/game.log\" }", "logs/", nullptr, true},
                      TLogCase{"NoFolder", ".FileLog { .File @\"game.log\" .Mask \"net\" }", "", "net", true},
                      TLogCase{"ForwardOff", ".FileLog { .File @\"l/game.log\" .Forward 0 }", "l/", nullptr, false},
                      TLogCase{"ForwardIdStaysOn", ".FileLog { .File @\"l/game.log\" .Forward false }", "l/", nullptr,
                               true},
                      TLogCase{"MaskNotText", ".FileLog { .File @\"l/game.log\" .Mask 3 }", "l/", nullptr, true},
                      TLogCase{"AbsoluteFolder", ".FileLog { .File @\"/etc/game.log\" }", nullptr, nullptr, true},
                      TLogCase{"ClimbsOut", ".FileLog { .File @\"logs/../../game.log\" }", nullptr, nullptr, true}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace qor::apptest
