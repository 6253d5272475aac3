// The platform libraries' screens in the program, headless: each reached
// from the main menu by scripted touches (--input), probed in its --png
// picture (the same bytes on every run), and answered by a scripted touch
// whose outcome lands in the save folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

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

// The folders of this run's programs: one per test process, so two test
// runs on one machine (two checkouts, or CI beside a developer) never clear
// each other's save folders.
std::vector<std::string>& RunFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

std::string RunFolder(const std::string& name)
{
    std::string folder = ::testing::TempDir() + "platformscreens_" + std::to_string(getpid()) + "_" + name + "/";
    RunFolders().push_back(folder);
    return folder;
}

// They go once every test has run (the runs are kept for the whole suite).
class CRunFoldersCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::error_code ignored;
        for (const std::string& folder : RunFolders()) std::filesystem::remove_all(folder, ignored);
    }
};
[[maybe_unused]] ::testing::Environment* const kRunFoldersCleanup =
    ::testing::AddGlobalTestEnvironment(new CRunFoldersCleanup);

// A data folder like the built one whose configuration names the vCard
// fixture as the address book: links to the built data beside a changed
// copy of the configuration.
std::string DataWithContacts()
{
    const std::string dir = RunFolder("data");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(QOR_TEST_DATA_DIR))
        if (entry.path().filename() != "appconfig_20.cfg")
            std::filesystem::create_symlink(entry.path(), dir + entry.path().filename().string());
    std::ifstream in(std::string(QOR_TEST_DATA_DIR) + "/appconfig_20.cfg");
    std::stringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    const std::size_t end = config.rfind('}');
    if (end == std::string::npos) return {};
    config.insert(end, std::string(".PlatformLibs { .ContactsFile \"") + QOR_TEST_FIXTURES + "/contacts.vcf\" }\n");
    std::ofstream(dir + "appconfig_20.cfg") << config;
    return dir;
}

// Runs the program from the main menu for `frames` frames with the touches
// of `script`, in a save folder of its own, on `data` (empty: the built
// data); with `shot` above 0 that frame's picture is written as well
// (--png-frames). Only the written frames are drawn.
TRun RunProgram(const std::string& name, int frames, const std::string& script, const std::string& data = {},
                int shot = 0)
{
    TRun run;
    run.mSave = RunFolder(name);
    std::filesystem::remove_all(run.mSave);
    std::filesystem::create_directories(run.mSave);
    run.mPng = run.mSave + "frame.png";
    const std::string input = run.mSave + "input.txt";
    std::ofstream(input) << script;
    const std::string command =
        std::string("SDL_AUDIODRIVER=dummy '") + QOR_TEST_PROGRAM + "' --headless --draw-written --data '" +
        (data.empty() ? std::string(QOR_TEST_DATA_DIR) : data) + "' --save '" + run.mSave +
        "' --state MainMenu --step 33 --seed 7 --frames " + std::to_string(frames) + " --png '" + run.mPng +
        "' --input '" + input + "'" + (shot > 0 ? " --png-frames " + std::to_string(shot) : std::string()) + " > '" +
        run.mSave + "out.txt' 2>&1";
    int w = 0, h = 0;
    run.mOk =
        std::system(command.c_str()) == 0 && headlesstest::ReadPng(run.mPng, w, h, run.mRgba) && w == kW && h == kH;
    return run;
}

// The picture of frame `shot` that a run made with RunProgram's `shot`
// wrote on the way to its last.
TRun ShotOf(const TRun& run, int shot)
{
    TRun picture;
    picture.mSave = run.mSave;
    picture.mPng = run.mSave + "frame-" + std::to_string(shot) + ".png";
    int w = 0, h = 0;
    picture.mOk = run.mOk && headlesstest::ReadPng(picture.mPng, w, h, picture.mRgba) && w == kW && h == kH;
    return picture;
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

// The main menu's buttons and the screens' own, in pixels of the picture.
const std::string kMoreGames = Tap(10, 800, 202);
const std::string kNews = Tap(10, 160, 202);
const std::string kRate = Tap(10, 800, 362);
const std::string kMail = Tap(10, 160, 362);
const std::string kContacts = Tap(20, 810, 44);

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

std::vector<std::string> Mails(const std::string& folder)
{
    std::vector<std::string> mails;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".eml") mails.push_back(entry.path().string());
    return mails;
}

// The answers' runs, each made once for the suite: a screen's own run
// ends where its answer's run, the same touches so far, passes on to the
// answer's touch, so that run's picture of the screen's frame (written on
// the way) stands for one of the screen's two runs.
constexpr int kScreenFrames = 22;
const std::string kCrossSellBack = kMoreGames + Tap(25, 480, 615);
const std::string kRateSure = kRate + Tap(25, 650, 412);
std::string MailAnswer(int x) { return kMail + Tap(25, x, 572); }

const TRun& AnswerRun(const std::string& name, int frames, const std::string& script)
{
    static std::map<std::string, TRun> sRuns;
    auto run = sRuns.find(name);
    if (run == sRuns.end()) run = sRuns.emplace(name, RunProgram(name, frames, script, {}, kScreenFrames)).first;
    return run->second;
}

TEST(PlatformScreens, EachScreenIsReachedFromTheMainMenuAndShowsTheSameEveryRun)
{
    const struct {
        const char* mName;
        std::string mScript;
        int mFrames;
        // A box that must hold many pixels darker than `dark` (text on a
        // light ground, or a dark box), and a pixel that must be dark or not
        // (a toolbar, the ground).
        int mBox[4];
        int mDark;
        int mPixel[2];
        bool mPixelDark;
    } cases[] = {
        {"CrossSell", kMoreGames, 22, {40, 30, 880, 80}, 100, {10, 620}, true},      // the seed page's heading; toolbar
        {"News", kNews, 22, {40, 30, 400, 80}, 100, {10, 620}, true},                // "News"; the toolbar
        {"RankMe", kRate, 22, {150, 200, 810, 340}, 200, {480, 300}, true},          // the question on its dark box
        {"Mail", kMail, 22, {40, 86, 500, 140}, 100, {45, 200}, false},              // the subject; inside the body box
        {"Picker", kMail + kContacts, 32, {60, 40, 700, 100}, 100, {10, 10}, false}, // "No e-mail ..."; the ground
    };
    // The screens whose answer's run passes their frame on the way.
    const std::map<std::string, const TRun*> answered = {
        {"CrossSell", &AnswerRun("CrossSellBack", 40, kCrossSellBack)},
        {"RankMe", &AnswerRun("RankMeSure", 40, kRateSure)},
        {"Mail", &AnswerRun("MailSend", 40, MailAnswer(790))},
    };
    for (const auto& c : cases) {
        const auto on = answered.find(c.mName);
        const TRun first = on != answered.end() && c.mFrames == kScreenFrames
                               ? ShotOf(*on->second, c.mFrames)
                               : RunProgram(std::string(c.mName) + "_a", c.mFrames, c.mScript);
        const TRun second = RunProgram(std::string(c.mName) + "_b", c.mFrames, c.mScript);
        ASSERT_TRUE(first.mOk) << c.mName;
        ASSERT_TRUE(second.mOk) << c.mName;
        EXPECT_EQ(first.Bytes(), second.Bytes()) << c.mName;
        EXPECT_GT(first.Dark(c.mBox[0], c.mBox[1], c.mBox[2], c.mBox[3], c.mDark), 200) << c.mName;
        EXPECT_EQ(first.Dark(c.mPixel[0], c.mPixel[1], c.mPixel[0] + 1, c.mPixel[1] + 1) == 1, c.mPixelDark) << c.mName;
    }
}

TEST(PlatformScreens, ScriptedAnswersLandInTheSaveFolder)
{
    // The overlay's back button leaves it: the list counts as seen.
    const TRun& back = AnswerRun("CrossSellBack", 40, kCrossSellBack);
    ASSERT_TRUE(back.mOk);
    EXPECT_EQ(ReadText(back.mSave + "Documents/LastCrossSellCount"), "0");
    EXPECT_TRUE(std::filesystem::exists(back.mSave + "Documents/CrossSellCache/Active"));
    EXPECT_EQ(back.Dark(900, 500, 901, 501), 1) << "the main menu's dark ground again, not the page";

    // "Sure" rates the game: the count becomes 5; "No Thanks" keeps the one
    // showing; the button asks once only.
    const TRun& sure = AnswerRun("RankMeSure", 40, kRateSure);
    ASSERT_TRUE(sure.mOk);
    EXPECT_EQ(ReadText(sure.mSave + "Documents/RankQuestion"), "5");
    const TRun no = RunProgram("RankMeNo", 50, kRate + Tap(25, 310, 412) + Tap(35, 800, 362));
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
        const TRun& run = AnswerRun(std::string("Mail") + a.mName, 40, MailAnswer(a.mX));
        ASSERT_TRUE(run.mOk) << a.mName;
        for (const char* folder : {"Mail/outbox", "Mail/drafts"})
            EXPECT_EQ(Mails(run.mSave + folder).size(), a.mFolder && std::string(a.mFolder) == folder ? 1u : 0u)
                << a.mName << " " << folder;
    }

    // The picker's Cancel over the composer's Save answers the picker alone:
    // back in the composer, Send sends the mail and nothing was saved.
    const TRun unpicked = RunProgram("MailPickerCancel", 50, kMail + kContacts + Tap(30, 480, 572) + Tap(40, 790, 572));
    ASSERT_TRUE(unpicked.mOk);
    EXPECT_TRUE(Mails(unpicked.mSave + "Mail/drafts").empty());
    EXPECT_EQ(Mails(unpicked.mSave + "Mail/outbox").size(), 1u);

    // The picker over the composer, on the fixture's address book: its third
    // row fills the recipient of the mail sent.
    const std::string data = DataWithContacts();
    ASSERT_FALSE(data.empty());
    const TRun picked = RunProgram("MailPicked", 50, kMail + kContacts + Tap(30, 850, 208) + Tap(40, 790, 572), data);
    ASSERT_TRUE(picked.mOk);
    const auto sent = Mails(picked.mSave + "Mail/outbox");
    ASSERT_EQ(sent.size(), 1u);
    std::ifstream mail(sent[0]);
    std::stringstream text;
    text << mail.rdbuf();
    EXPECT_NE(text.str().find("\r\nTo: bo@example.net\r\n"), std::string::npos) << text.str().substr(0, 300);
}

} // namespace
