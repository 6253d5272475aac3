// Starting other programs: programs run directly with their arguments, never
// through a shell, in the folder asked for, and the caller's working folder
// stays where it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "TempFolder.h"
#include "sal/sys/Command.h"

using qor::sal::ExecuteCommand;
using qor::sal::QorCreateProcess;
using qor::vyn::io::CFileId;
using qor::vyn::io::CPath;

namespace {

bool Exists(const std::string& path)
{
    // Any failure of stat counts as absent, not just a missing name, and a folder would count as
    // present.
    struct stat s;
    return ::stat(path.c_str(), &s) == 0;
}

std::string WorkingFolder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

TEST(SysLayerCommand, ArgumentsReachTheProgramVerbatimInTheAskedFolder)
{
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string before = WorkingFolder();
    // Texts a shell would act on are plain file names here.
    const qor::dtl::string arguments("a(b)  c\\d\t$(id) ;x *");
    // The text is split at blanks and tabs, with runs of them counting as one break, so touch gets
    // five names: a(b), c\d, $(id), ;x and *. The backslashes in the program's path still lead to
    // /usr/bin/touch.
    EXPECT_EQ(ExecuteCommand(CPath(folder.Path().c_str()), CFileId("\\usr\\bin\\touch"), arguments), 0);
    EXPECT_EQ(WorkingFolder(), before);
    for (const char* name : {"a(b)", "c\\d", "$(id)", ";x", "*"}) EXPECT_TRUE(Exists(folder / name)) << name;
    // This name would appear if the parentheses had been escaped for a shell and the escapes had
    // reached the program.
    EXPECT_FALSE(Exists(folder / "a\\(b\\)"));
}

TEST(SysLayerCommand, AnArgumentVectorKeepsBlanksInsideArguments)
{
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const char* arguments[] = {"two words", "x > y"};
    // The count of 2 marks the end of the array, which has no closing null.
    EXPECT_EQ(ExecuteCommand(CPath(folder.Path().c_str()), CFileId("/usr/bin/touch"), arguments, 2), 0);
    EXPECT_TRUE(Exists(folder / "two words"));
    EXPECT_TRUE(Exists(folder / "x > y"));
}

TEST(SysLayerCommand, StatusAndFailuresAreReported)
{
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const CPath here(folder.Path().c_str());
    // A program that ran hands back its own exit status, here 1, while -1 stands for one that
    // could not be started.
    EXPECT_EQ(ExecuteCommand(here, CFileId("/usr/bin/false"), qor::dtl::string()), 1);
    EXPECT_EQ(ExecuteCommand(here, CFileId("/usr/bin/no-such-program"), qor::dtl::string()), -1);
    EXPECT_EQ(ExecuteCommand(CPath((folder / "missing/").c_str()), CFileId("/usr/bin/touch"), qor::dtl::string("f")),
              -1);
    // A missing folder must stop the start altogether, not let touch run in the parent folder.
    EXPECT_FALSE(Exists(folder / "f"));
    const char* withNull[] = {"a", nullptr};
    // A null inside the counted range refuses the whole call, although the first argument is
    // usable.
    EXPECT_EQ(ExecuteCommand(here, CFileId("/usr/bin/touch"), withNull, 2), -1);
    EXPECT_EQ(ExecuteCommand(here, CFileId(), qor::dtl::string("g")), -1);
}

TEST(SysLayerCommand, CreateProcessStartsNothing)
{
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string target = folder / "made";
    EXPECT_EQ(QorCreateProcess(("/usr/bin/touch " + target).c_str()), 0);
    // Both forms return 0, so that result says nothing about a program having run; the absent
    // target shows that none did.
    EXPECT_EQ(QorCreateProcess("/usr/bin/touch", target.c_str()), 0);
    EXPECT_FALSE(Exists(target));
}

} // namespace
