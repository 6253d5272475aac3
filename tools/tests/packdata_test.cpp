// The pack step of the incremental data build: a staged file that no source
// makes any more leaves the staging folder and the package; what the list
// and the sounds list name stays.
#include <gtest/gtest.h>

#include <string>

#include "ToolRunner.h"

using namespace tooltest;

TEST(PackData, StaleStagedFilesLeaveThePackage)
{
    CTemp dir;
    ASSERT_TRUE(dir.Ok());
    dir.Put("stage/version.res", "kept");
    dir.Put("stage/shaders/unlit.shd", "kept");
    dir.Put("stage/shaders/old.shd", "its source was removed");
    dir.Put("stage/sfx/beep.wav", "a sound the list names");
    dir.Put("stage/sounds.list", "sfx/beep.wav\n");
    dir.Put("staged.list", "version.res\nshaders/unlit.shd\nsounds.list\n");
    const TRun run =
        RunTool(QOR_CMAKE,
                {"-DQPAK=" QOR_QPAK, "-DSTAGE=" + (dir / "stage"), "-DLIST=" + (dir / "staged.list"),
                 "-DSOUNDS=" + (dir / "stage/sounds.list"), "-DPACKAGE=" + (dir / "game"), "-P", QOR_PACK_DATA_SCRIPT},
                dir);
    ASSERT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_FALSE(CTemp::Exists(dir / "stage/shaders/old.shd"));
    const TRun list = RunTool(QOR_QPAK, {"list", dir / "game"}, dir);
    ASSERT_EQ(list.mStatus, 0) << list.mErr;
    for (const char* name : {"version.res", "shaders/unlit.shd", "sfx/beep.wav", "sounds.list"})
        EXPECT_NE(list.mOut.find(name), std::string::npos) << name << "\n" << list.mOut;
    EXPECT_EQ(list.mOut.find("old.shd"), std::string::npos) << list.mOut;

    // A pack that fails says so and fails the build.
    const TRun bad =
        RunTool(QOR_CMAKE,
                {"-DQPAK=" QOR_QPAK, "-DSTAGE=" + (dir / "missing"), "-DLIST=" + (dir / "staged.list"),
                 "-DSOUNDS=" + (dir / "none.list"), "-DPACKAGE=" + (dir / "other"), "-P", QOR_PACK_DATA_SCRIPT},
                dir);
    EXPECT_NE(bad.mStatus, 0);
    EXPECT_NE(bad.mErr.find("data build step failed"), std::string::npos) << bad.mErr;
}
