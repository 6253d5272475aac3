// The "settings.dat" file on disk: a save replaces the old file only when
// every byte was stored, a failed save says so, and no stray file is left.
#include "gamedata_fixture.h"
#include "vyn/io/FileSystem.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "vyn/io/FileId.h"

namespace qor::guitest {
namespace {

std::vector<unsigned char> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Lowers the largest file this process may write, so writing stops half
// way the way a full disk stops it; restores the limit on leaving.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        mOk = ::getrlimit(RLIMIT_FSIZE, &mOld) == 0;
        mOldSignal = std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
        rlimit lowered = mOld;
        lowered.rlim_cur = bytes;
        mOk = mOk && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~CFileSizeLimit()
    {
        (void)::setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldSignal);
    }
    bool Ok() const { return mOk; }

private:
    rlimit mOld{};
    void (*mOldSignal)(int) = nullptr;
    bool mOk = false;
};

TEST(SettingsFile, AFailedSaveIsReportedAndLeavesTheOldFileWhole)
{
    CTempFolder folder;
    const std::string path = folder.File("settings.dat");
    const vyn::io::CFileId file(path.c_str());
    gui::CGameDataManager data(vyn::io::CFileSystem::GetInstance());
    gui::CSettings settings(HStrNS("Option"));
    EXPECT_TRUE(data.AddProvider(&settings));

    settings.SetTReal(HStrNS("volume"), 0.75f);
    ASSERT_TRUE(data.Save(file));
    settings.SetTReal(HStrNS("volume"), 0.5f);
    ASSERT_TRUE(data.Save(file)) << "a save over an existing file";
    EXPECT_EQ(Names(folder.File("")), std::vector<std::string>{"settings.dat"}) << "no temporary file stays";
    const std::vector<unsigned char> old = Bytes(path);
    ASSERT_FALSE(old.empty());

    // A value far larger than the limit: the new file cannot be written whole.
    settings.SetString(HStrNS("name"), std::string(256 * 1024, 'n').c_str());
    settings.SetTReal(HStrNS("volume"), 0.25f);
    {
        CFileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(data.Save(file)) << "a save that ran out of room is reported";
    }
    EXPECT_EQ(Bytes(path), old) << "the old file is kept byte for byte";
    EXPECT_EQ(Names(folder.File("")), std::vector<std::string>{"settings.dat"}) << "no half-written file stays";

    gui::CGameDataManager fresh(vyn::io::CFileSystem::GetInstance());
    gui::CSettings loaded(HStrNS("Option"));
    EXPECT_TRUE(fresh.AddProvider(&loaded));
    ASSERT_TRUE(fresh.Load(file));
    EXPECT_EQ(loaded.GetTReal(HStrNS("volume")), 0.5f);
    EXPECT_STREQ(loaded.GetString(HStrNS("name")), "");
}

} // namespace
} // namespace qor::guitest
