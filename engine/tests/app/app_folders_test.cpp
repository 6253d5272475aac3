// The data and save folders: fixed by the program, else from the
// environment, always ending in '/'.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sal/platform/Folders.h"

namespace qor::sal {
namespace {

TEST(AppFolders, FixedFoldersEndInASeparator)
{
    EXPECT_TRUE(SetAppReadPath("/srv/data"));
    EXPECT_TRUE(SetAppWritePath("/srv/save/"));
    const char* read = GetAppReadPath();
    EXPECT_STREQ(read, "/srv/data/");
    EXPECT_EQ(GetAppReadPath(), read);
    EXPECT_STREQ(GetAppWritePath(), "/srv/save/");
    EXPECT_TRUE(SetAppReadPath(nullptr));
    EXPECT_TRUE(SetAppWritePath(nullptr));
}

TEST(AppFolders, EnvironmentNamesTheFoldersWhenNothingIsFixed)
{
    setenv("QOR_DATA_DIR", "/env/data", 1);
    setenv("QOR_SAVE_DIR", "/env/save", 1);
    EXPECT_STREQ(GetAppReadPath(), "/env/data/");
    EXPECT_STREQ(GetAppWritePath(), "/env/save/");
    unsetenv("QOR_SAVE_DIR");
    setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_STREQ(GetAppWritePath(), "/xdg/qorhockey/");
    unsetenv("QOR_DATA_DIR");
    unsetenv("XDG_DATA_HOME");
    // Beside the running program otherwise.
    const std::string read = GetAppReadPath();
    EXPECT_GT(read.size(), 6u);
    EXPECT_EQ(read.substr(read.size() - 6), "/data/");
}

TEST(AppFolders, FolderTooLongForItsBufferKeepsTheOldOne)
{
    ASSERT_TRUE(SetAppWritePath("/kept"));
    EXPECT_STREQ(GetAppWritePath(), "/kept/");
    // 1023 characters with the '/' added, and the terminator, fill the buffer.
    EXPECT_FALSE(SetAppWritePath(("/" + std::string(1100, 'x')).c_str()));
    EXPECT_FALSE(SetAppWritePath(std::string(1023, 'y').c_str()));
    EXPECT_STREQ(GetAppWritePath(), "/kept/");
    EXPECT_TRUE(SetAppWritePath(std::string(1022, 'y').c_str()));
    EXPECT_EQ(std::string(GetAppWritePath()), std::string(1022, 'y') + "/");
    // From the environment: a folder that does not fit leaves the last answer.
    EXPECT_TRUE(SetAppWritePath(nullptr));
    setenv("QOR_SAVE_DIR", "/env/save", 1);
    EXPECT_STREQ(GetAppWritePath(), "/env/save/");
    setenv("QOR_SAVE_DIR", std::string(1100, 'z').c_str(), 1);
    EXPECT_STREQ(GetAppWritePath(), "/env/save/");
    unsetenv("QOR_SAVE_DIR");
}

} // namespace
} // namespace qor::sal
