// The platform libraries' screens in the program, headless: each reached
// with --state, probed in its --png picture (the same bytes on every run),
// and answered by a scripted touch whose outcome lands in the save folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png_reader.h"

namespace {

constexpr int kW = 960, kH = 640;

struct TRun {
    std::string mSave;
    std::string mPng;
    std::vector<unsigned char> mRgba;
    bool mOk = false;
    const unsigned char* At(int x, int y) const { return &mRgba[(static_cast<std::size_t>(y) * kW + x) * 4u]; }
    // Pixels of the box whose brightness is below `dark`.
    int Dark(int x0, int y0, int x1, int y1, int dark = 100) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += (At(x, y)[0] + At(x, y)[1] + At(x, y)[2]) / 3 < dark ? 1 : 0;
        return n;
    }
    std::string Bytes() const
    {
        std::ifstream in(mPng, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Runs the program on `state` for `frames` frames with the touches of
// `script` (empty: none), in a save folder of its own.
TRun RunProgram(const std::string& name, const char* state, int frames, const std::string& script = {})
{
    TRun run;
    run.mSave = ::testing::TempDir() + "platformscreens_" + name + "/";
    std::filesystem::remove_all(run.mSave);
    std::filesystem::create_directories(run.mSave);
    run.mPng = run.mSave + "frame.png";
    std::string command = std::string("SDL_AUDIODRIVER=dummy '") + QOR_TEST_PROGRAM + "' --headless --data '" +
                          QOR_TEST_DATA_DIR + "' --save '" + run.mSave + "' --state " + state +
                          " --step 33 --seed 7 --frames " + std::to_string(frames) + " --png '" + run.mPng + "'";
    if (!script.empty()) {
        const std::string input = run.mSave + "input.txt";
        std::ofstream(input) << script;
        command += " --input '" + input + "'";
    }
    command += " > '" + run.mSave + "out.txt' 2>&1";
    int w = 0, h = 0;
    run.mOk =
        std::system(command.c_str()) == 0 && headlesstest::ReadPng(run.mPng, w, h, run.mRgba) && w == kW && h == kH;
    return run;
}

// A touch of the pixel (x, y) of the 960 x 640 picture: view points are
// half the pixels.
std::string Tap(int frame, int x, int y)
{
    x /= 2;
    y /= 2;
    return std::to_string(frame) + " touch began 0 " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(frame + 1) + " touch ended 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

TEST(PlatformScreens, EachScreenShowsWhatItsLibraryHoldsTheSameEveryRun)
{
    const struct {
        const char* mState;
        // A box that must hold dark text pixels on the screen's light
        // ground, and one that must be dark (a toolbar, a frame).
        int mText[4];
        int mDark[2];
    } cases[] = {
        {"CrossSellWebView", {40, 90, 700, 130}, {10, 620}}, // the seed page's heading; the toolbar
        {"MailComposer", {40, 40, 400, 95}, {45, 125}},      // the challenge mail's subject; inside the body box
        {"ContactsPicker", {60, 45, 700, 95}, {10, 10}},     // "No e-mail addresses..."; the ground
    };
    for (const auto& c : cases) {
        const TRun first = RunProgram(std::string(c.mState) + "_a", c.mState, 20);
        const TRun second = RunProgram(std::string(c.mState) + "_b", c.mState, 20);
        ASSERT_TRUE(first.mOk) << c.mState;
        ASSERT_TRUE(second.mOk) << c.mState;
        EXPECT_EQ(first.Bytes(), second.Bytes()) << c.mState;
        EXPECT_GT(first.Dark(c.mText[0], c.mText[1], c.mText[2], c.mText[3]), 200) << c.mState;
        const bool mustBeDark = std::string(c.mState) == "CrossSellWebView";
        EXPECT_EQ(first.Dark(c.mDark[0], c.mDark[1], c.mDark[0] + 1, c.mDark[1] + 1) == 1, mustBeDark) << c.mState;
    }
    // The prompt over the main menu: its box, dark blue, where the menu's
    // buttons would show.
    const TRun prompt = RunProgram("RankMe", "RankMe", 20);
    ASSERT_TRUE(prompt.mOk);
    const unsigned char* box = prompt.At(480, 300);
    EXPECT_LT(box[0], 80);
    EXPECT_LT(box[1], 80);
    EXPECT_GT(prompt.Dark(150, 200, 810, 340, 200), 500); // the question's text lies on it
}

TEST(PlatformScreens, ScriptedAnswersLandInTheSaveFolder)
{
    // "Sure" rates the game: the count becomes 5; "No Thanks" keeps the one
    // showing.
    const TRun sure = RunProgram("RankMeSure", "RankMe", 30, Tap(20, 650, 412));
    ASSERT_TRUE(sure.mOk);
    EXPECT_EQ(ReadText(sure.mSave + "Documents/RankQuestion"), "5");
    const TRun no = RunProgram("RankMeNo", "RankMe", 30, Tap(20, 310, 412));
    ASSERT_TRUE(no.mOk);
    EXPECT_EQ(ReadText(no.mSave + "Documents/RankQuestion"), "1");

    // Send writes the challenge mail into the outbox, Save into the drafts,
    // Cancel nothing.
    const struct {
        const char* mName;
        int mX;
        const char* mFolder;
    } answers[] = {{"Send", 790, "Mail/outbox"}, {"Save", 480, "Mail/drafts"}, {"Cancel", 170, nullptr}};
    for (const auto& a : answers) {
        const TRun run = RunProgram(std::string("Mail") + a.mName, "MailComposer", 30, Tap(20, a.mX, 572));
        ASSERT_TRUE(run.mOk) << a.mName;
        for (const char* folder : {"Mail/outbox", "Mail/drafts"}) {
            std::size_t mails = 0;
            if (std::filesystem::exists(run.mSave + folder))
                for (const auto& entry : std::filesystem::directory_iterator(run.mSave + folder))
                    mails += entry.path().extension() == ".eml" ? 1 : 0;
            EXPECT_EQ(mails, a.mFolder && std::string(a.mFolder) == folder ? 1u : 0u) << a.mName << " " << folder;
        }
    }
}

} // namespace
