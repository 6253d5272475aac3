#pragma once
// The whole game run headless over a configuration of its own: a read
// folder of links to every entry of the built data beside a copy of its
// configuration with some of its texts replaced, a fixture that makes it
// with an empty save folder, and a run through the platform shell.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Startup/InputScript.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/platform/Folders.h"
#include "vyn/app/IApplication.h"

namespace communitytest {

// A text of the configuration and what it becomes: the first match of the
// pattern (ECMAScript, letter case ignored, across lines) is replaced by
// the replacement's format ("$01" the first group, two digits so a digit may follow).
struct TConfigEdit {
    std::string mPattern;
    std::string mReplacement;
};

// The game's own back end off: no request to a server the test has not
// started.
inline const TConfigEdit kOwnBackEndOff = {R"((\.type\s+wyndell[^}]*\.Enabled\s+)1)", "$010"};
// Both communities off: the platform service (its stand-in) makes no
// request either, and no answer moves a screen on.
inline const std::vector<TConfigEdit> kCommunitiesOff = {
    {R"((\.type\s+GCenter\s+\.Enabled\s+)1)", "$010"},
    kOwnBackEndOff,
};

// Fills `folder` (made when missing) for `dataDir`; empty, or the edit
// whose pattern the configuration does not hold.
inline std::string MakeReadFolder(const std::filesystem::path& folder, const std::filesystem::path& dataDir,
                                  const std::vector<TConfigEdit>& edits)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(dataDir))
        if (entry.path().filename() != "appconfig_20.cfg")
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    std::ifstream in(dataDir / "appconfig_20.cfg", std::ios::binary);
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const TConfigEdit& edit : edits) {
        const std::regex pattern(edit.mPattern, std::regex::ECMAScript | std::regex::icase);
        if (!std::regex_search(config, pattern)) return edit.mPattern;
        config = std::regex_replace(config, pattern, edit.mReplacement, std::regex_constants::format_first_only);
    }
    std::ofstream(folder / "appconfig_20.cfg", std::ios::binary) << config;
    return {};
}

// A root folder of the test's own under /tmp holding "read" and "save",
// the application's folders while the test runs.
class CConfiguredGameTest : public ::testing::Test {
protected:
    // From SetUp: the folders, the read folder's configuration edited.
    void MakeFolders(const std::vector<TConfigEdit>& edits)
    {
        char name[] = "/tmp/qorhockey_game_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mRoot = name;
        ASSERT_EQ(MakeReadFolder(mRoot / "read", QOR_TEST_DATA_DIR, edits), "") << "the configuration lacks the text";
        std::filesystem::create_directories(mRoot / "save");
        ASSERT_TRUE(qor::sal::SetAppReadPath((mRoot.string() + "/read/").c_str()));
        ASSERT_TRUE(qor::sal::SetAppWritePath((mRoot.string() + "/save/").c_str()));
    }
    void TearDown() override
    {
        EXPECT_TRUE(qor::sal::SetAppReadPath(nullptr));
        EXPECT_TRUE(qor::sal::SetAppWritePath(nullptr));
        std::error_code ignored;
        if (!mRoot.empty()) std::filesystem::remove_all(mRoot, ignored);
    }
    std::filesystem::path mRoot;
};

// An input script's lines for a tap of view point (x, y): the finger down
// after frame `frame`, up after the next.
inline std::string Tap(std::uint32_t frame, int x, int y)
{
    const std::string at = " 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
    return std::to_string(frame) + " touch began" + at + std::to_string(frame + 1) + " touch ended" + at;
}

// The events of `script` (a failure of the test when it does not read).
inline std::vector<qorhockey::TScriptEvent> ReadScript(const std::string& script)
{
    std::vector<qorhockey::TScriptEvent> events;
    std::string error;
    EXPECT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error)) << error;
    return events;
}

// Runs the game headless for `frames` frames of w x h pixels on the
// shell's clock of `stepMs` a frame, entering `state` first, with `hook`
// called after every frame; the shell's exit code. Only the frames `draws`
// asks for (with `user`) are drawn: none without it.
inline int RunGame(qor::sal::app::sdl::TFrameHook hook, void* user, int w, int h, std::uint32_t stepMs,
                   std::uint32_t frames, const char* state, qor::sal::app::sdl::TDrawQuery draws = nullptr)
{
    qor::sal::app::sdl::CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(hook, user);
    shell.SetDrawQuery(draws, user);
    qor::sal::app::sdl::TShellOptions options;
    options.mHeadless = true;
    options.mDrawWritten = true;
    options.mStepMs = stepMs;
    options.mFrames = frames;
    options.mWidth = w;
    options.mHeight = h;
    std::vector<std::string> args = {"qorhockey", "--state", state, "--seed", "7"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return shell.Run(static_cast<int>(args.size()), argv.data(), options);
}

} // namespace communitytest
