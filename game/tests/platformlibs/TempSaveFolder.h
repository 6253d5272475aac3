#pragma once
// A save folder of its own for a test: a new temporary folder set as the
// application's save folder for the fixture's life, then removed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sal/platform/Folders.h"

namespace qor::test {

class CTempSaveFolder {
public:
    CTempSaveFolder()
    {
        char pattern[] = "/tmp/qor_platformlibs_XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) mPath = std::string(made) + "/";
        EXPECT_FALSE(mPath.empty());
        EXPECT_TRUE(qor::sal::SetAppWritePath(mPath.c_str()));
    }
    ~CTempSaveFolder()
    {
        (void)qor::sal::SetAppWritePath(nullptr);
        std::error_code ignored;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
    }
    CTempSaveFolder(const CTempSaveFolder&) = delete;
    CTempSaveFolder& operator=(const CTempSaveFolder&) = delete;

    // Ends in '/'.
    [[nodiscard]] const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

} // namespace qor::test
