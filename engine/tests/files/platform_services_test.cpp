// The desktop conveniences answer "not available" without touching their
// arguments, so callers fall back to their own paths.
#include "vyn/io/FileId.h"
#include "vyn/utils/Platform.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qor::vyn;

TEST(PlatformServices, DialogsAndClipboardAreAbsent)
{
    io::CFileId file;
    file.SetFullName("data/levels/rink.grp");
    char before[256];
    ASSERT_TRUE(file.GetFullName(before, sizeof before));
    EXPECT_FALSE(utils::CreateOpenFileDlg(file, "*.grp"));
    EXPECT_FALSE(utils::CreateSaveFileDlg(file, "*.grp"));
    char after[256];
    ASSERT_TRUE(file.GetFullName(after, sizeof after));
    EXPECT_STREQ(before, after);

    utils::SetClipboardText(HashString<CHStrMgrNS>("copied"));
    EXPECT_TRUE(utils::GetClipboardText().IsEmpty());
}
