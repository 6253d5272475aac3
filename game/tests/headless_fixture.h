#pragma once
// What the tests of the whole game running headless in this process share:
// the built data as the read folder and a save folder of the test's own
// (removed afterwards), and a run of the game through the platform shell
// for a number of frames of a given size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/BrevinarGame.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/platform/Folders.h"

namespace headlesstest {

// A new empty folder under /tmp, with its trailing slash; empty on failure.
inline std::string MakeTempFolder()
{
    char name[] = "/tmp/qorhockey_test_XXXXXX";
    const char* made = mkdtemp(name);
    return made ? std::string(made) + "/" : std::string();
}

class CHeadlessGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSave = MakeTempFolder();
        ASSERT_FALSE(mSave.empty());
        ASSERT_TRUE(qor::sal::SetAppReadPath(QOR_TEST_DATA_DIR));
        ASSERT_TRUE(qor::sal::SetAppWritePath(mSave.c_str()));
    }
    void TearDown() override
    {
        EXPECT_TRUE(qor::sal::SetAppReadPath(nullptr));
        EXPECT_TRUE(qor::sal::SetAppWritePath(nullptr));
        (void)std::system(("rm -rf '" + mSave + "'").c_str());
    }
    std::string mSave;
};

// Runs the game headless for `frames` frames of w x h pixels, with the
// shell's frame hook as the caller set it and `args` as the program's
// arguments after its name, on the shell's own clock of `stepMs` a frame
// when not 0, writing the last frame to `png` when one is named; the
// shell's exit code. With `drawWritten` only the frames the shell's draw
// query asks for (and the last, when `png` is named) are drawn.
inline int RunHeadless(qor::sal::app::sdl::CSdlShell& shell, std::uint32_t frames, unsigned w, unsigned h,
                       std::vector<std::string> args = {}, std::uint32_t stepMs = 0, const std::string& png = {},
                       bool drawWritten = false)
{
    qor::sal::app::sdl::TShellOptions options;
    options.mHeadless = true;
    options.mDrawWritten = drawWritten;
    options.mStepMs = stepMs;
    options.mFrames = frames;
    options.mWidth = static_cast<int>(w);
    options.mHeight = static_cast<int>(h);
    options.mPngPath = png.empty() ? nullptr : png.c_str();
    args.insert(args.begin(), "qorhockey");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return shell.Run(static_cast<int>(args.size()), argv.data(), options);
}

// A draw query (CSdlShell::SetDrawQuery) drawing the frames of the list of
// frame numbers `user` points to (a std::vector<std::uint32_t>).
inline bool DrawsListedFrame(void* user, std::uint32_t frame)
{
    const auto& frames = *static_cast<const std::vector<std::uint32_t>*>(user);
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// The game module ("Game") of the running application; null before it is
// made.
inline qor::CBrevinarGame* Game(qor::CGameApp& app)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    const int id = modules ? modules->GetGameModuleIDFromName(qor::CGameApp::HStrNS("Game")) : -1;
    return modules ? static_cast<qor::CBrevinarGame*>(modules->GetGameModule(id)) : nullptr;
}

// A state or screen name in lower case; empty for none.
inline std::string Lower(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace headlesstest
