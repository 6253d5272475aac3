// What the running game wires to the platform libraries, headless in this
// process at 960 x 640: the rate answer "Sure" advancing the fan achievement
// (saved and read back by the next run), and the frame loop answering each
// screenshot request with the one frame drawn after it.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "SysInfoLib/SysInfoLib.h"
#include "game/ZFAchievements.h"
#include "gut/app/GameApp.h"
#include "headless_fixture.h"
#include "png_reader.h"
#include "sal/app/sdl/SdlShell.h"

namespace {

using qor::sal::app::sdl::CSdlShell;

constexpr qor::CZFAchievements::EAchievementIDs kFanAchievement = 41;

struct THook {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    std::function<void(qor::CGameApp&, std::uint32_t)> mOnFrame;
};

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& hook = *static_cast<THook*>(user);
    if (hook.mPlayer) hook.mPlayer->Feed(frame, shell);
    if (auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication()); app && hook.mOnFrame)
        hook.mOnFrame(*app, frame);
}

class PlatformHooks : public headlesstest::CHeadlessGameTest {
protected:
    // The game from the main menu for `frames` frames with `script`'s
    // touches; `onFrame` runs after each frame.
    void Run(const char* script, std::uint32_t frames, std::function<void(qor::CGameApp&, std::uint32_t)> onFrame,
             const std::string& png = {})
    {
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        ASSERT_TRUE(qorhockey::ReadInputScript(script, std::char_traits<char>::length(script), events, error)) << error;
        qorhockey::CInputScriptPlayer player(events);
        THook hook{&player, std::move(onFrame)};
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &hook);
        EXPECT_EQ(headlesstest::RunHeadless(shell, frames, 960, 640, {"--state", "MainMenu", "--seed", "7"}, 33, png),
                  0);
    }
};

TEST_F(PlatformHooks, RatingTheGameAdvancesTheFanAchievementAndSavesIt)
{
    // RATE, then "Sure" on the prompt (view points: half the pixels).
    const char* const script = "10 touch began 0 400 181\n11 touch ended 0 400 181\n"
                               "25 touch began 0 325 206\n26 touch ended 0 325 206\n";
    float before = -1.0f, after = -1.0f;
    Run(script, 35, [&](qor::CGameApp& app, std::uint32_t frame) {
        auto* keeper = app.GetService<qor::CZFAchievements>();
        if (!keeper) return;
        if (frame == 5) before = keeper->GetProgress(kFanAchievement);
        if (frame == 34) after = keeper->GetProgress(kFanAchievement);
    });
    EXPECT_EQ(before, 0.0f);
    EXPECT_GT(after, 0.0f) << "the answer reached the achievement";
    float stored = -1.0f;
    Run("", 3, [&](qor::CGameApp& app, std::uint32_t frame) {
        if (auto* keeper = app.GetService<qor::CZFAchievements>(); keeper && frame == 2)
            stored = keeper->GetProgress(kFanAchievement);
    });
    EXPECT_EQ(stored, after) << "saved with the game data";
}

// The screenshot file decoded to RGB rows, top first; empty when missing.
std::vector<unsigned char> ReadJpeg(const std::string& path, int& w, int& h)
{
    std::ifstream in(path, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> rgb;
    tjhandle decoder = tjInitDecompress();
    int sub = 0, space = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    if (!jpeg.empty() && tjDecompressHeader3(decoder, bytes, jpeg.size(), &w, &h, &sub, &space) == 0) {
        rgb.resize(static_cast<std::size_t>(w) * h * 3);
        if (tjDecompress2(decoder, bytes, jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) != 0) rgb.clear();
    }
    tjDestroy(decoder);
    return rgb;
}

TEST_F(PlatformHooks, EachScreenshotRequestIsAnsweredByTheNextFrameOnly)
{
    const std::string shot = mSave + "Documents/LastScreenGrab.jpg";
    bool afterFirst = false, whileStillRequested = true, requested = false;
    Run(
        "", 12,
        [&](qor::CGameApp&, std::uint32_t frame) {
            if (frame == 3) SI_RequestScreenshot();
            if (frame == 4) {
                afterFirst = std::filesystem::exists(shot);
                std::filesystem::remove(shot);
            }
            if (frame == 7) {
                // The flag stays set, and no later frame writes the file again.
                requested = SI_ScreenshotRequested();
                whileStillRequested = std::filesystem::exists(shot);
                SI_RequestScreenshot();
            }
        },
        mSave + "last.png");
    SI_ClearScreenshotRequest();
    EXPECT_TRUE(afterFirst);
    EXPECT_TRUE(requested);
    EXPECT_FALSE(whileStillRequested);

    // The second request's frame, the right way up: it matches the last
    // frame's picture (the menu stands still) far better than its mirror.
    int w = 0, h = 0, pw = 0, ph = 0;
    const std::vector<unsigned char> rgb = ReadJpeg(shot, w, h);
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(headlesstest::ReadPng(mSave + "last.png", pw, ph, rgba));
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 640);
    ASSERT_EQ(pw, w);
    ASSERT_EQ(ph, h);
    long long same = 0, mirrored = 0;
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4)
            for (int c = 0; c < 3; ++c) {
                const int v = rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c];
                same += std::abs(v - rgba[(static_cast<std::size_t>(y) * w + x) * 4 + c]);
                mirrored += std::abs(v - rgba[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4 + c]);
            }
    const long long samples = (h / 4) * (w / 4) * 3;
    EXPECT_LT(same / samples, 6) << "within the JPEG's loss";
    EXPECT_GT(mirrored, same * 3);
}

} // namespace
