// The gallery's skating picture (scripts/screens.sh: the README's scripted
// goal, frame 200 at 960 x 640), made by the program twice: the same bytes,
// and regions of it probed for what the game should look like there: a
// crowd of many colours above the glass, the player's green jersey on his
// torso, his shadow on the ice beside his skates, an icon on the screen
// buttons and the wave's number in the top bar. The picture among the
// defenders (defenders.wave, frame 160): the opposing team's jersey on the
// nearest defender's torso beside the player's green one. The title
// (frame 40): the outlined logo over the arena. The skating picture again
// at 1920 x 1080: the HUD is the reference layout scaled to the height,
// every icon, the wave's number and the score's digit whole. The wave's
// title, "GOAL!!" and TIME EXPIRED centred on the middle at both sizes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "logo_outline.h"
#include "png_reader.h"

namespace screens_e2e_test {

namespace {

constexpr int kW = 960, kH = 640;

struct TBox {
    int x0, y0, x1, y1; // x1, y1 past the last
};

class CPicture {
public:
    bool Read(const std::string& path, int width = kW, int height = kH)
    {
        int w = 0, h = 0;
        mW = width;
        return headlesstest::ReadPng(path, w, h, mRgba) && w == width && h == height;
    }
    const unsigned char* At(int x, int y) const { return &mRgba[(static_cast<std::size_t>(y) * mW + x) * 4u]; }
    // Pixels of `box` that `test` accepts.
    template <typename F> int Count(const TBox& b, F&& test) const
    {
        int n = 0;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    double Brightness(const TBox& b) const
    {
        double sum = 0;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) sum += At(x, y)[0] + At(x, y)[1] + At(x, y)[2];
        return sum / (3.0 * (b.x1 - b.x0) * (b.y1 - b.y0));
    }

private:
    std::vector<unsigned char> mRgba;
    int mW = kW;
};

bool White(const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool Green(const unsigned char* p) { return p[1] > p[0] + 40 && p[1] > p[2] + 40; }
bool Red(const unsigned char* p) { return p[0] > 180 && p[1] < 130 && p[2] < 130; }

// A 1920 x 1080 screen shows the reference layout scaled by its height
// over a layout 1137 units wide, 177 more than the reference's.
constexpr double kWideScale = 1080.0 / 640.0, kWideExtra = 1137.0 - 960.0;

// A box of the 960 x 640 reference layout where a display `scale` times
// its size shows it.
TBox Scaled(const TBox& b, double scale)
{
    const auto at = [scale](int v) { return static_cast<int>(v * scale); };
    return {at(b.x0), at(b.y0), at(b.x1), at(b.y1)};
}

// The score's "0" at the top left, whole: white on all four sides of its
// box around a dark hole (a glyph cut by too small a text box leaves a
// sliver).
void ExpectWholeScoreDigit(const CPicture& pic, double scale)
{
    const TBox b = Scaled(TBox{26, 64, 46, 90}, scale);
    const int w3 = (b.x1 - b.x0) / 3, h3 = (b.y1 - b.y0) / 3;
    const struct {
        const char* side;
        TBox box;
    } sides[] = {{"left", {b.x0, b.y0 + h3, b.x0 + w3, b.y1 - h3}},
                 {"right", {b.x1 - w3, b.y0 + h3, b.x1, b.y1 - h3}},
                 {"top", {b.x0 + w3, b.y0, b.x1 - w3, b.y0 + h3}},
                 {"bottom", {b.x0 + w3, b.y1 - h3, b.x1 - w3, b.y1}}};
    for (const auto& side : sides) EXPECT_GE(pic.Count(side.box, &White), 8) << "the score's 0, " << side.side;
    EXPECT_EQ(pic.Count(TBox{b.x0 + w3 + 1, b.y0 + h3 + 1, b.x1 - w3 - 1, b.y1 - h3 - 1}, &White), 0)
        << "the hole of the score's 0";
}

// The screen buttons' icons (white inside their coloured faces, where a
// blank button has none) and the wave's number in the top bar, in
// reference units, with the fewest white pixels each shows at 960 x 640.
// (The shot button is dimmed over the ice until a shot can be taken, so
// its face is near white itself: not probed.)
// On a screen wider than 3:2 the buttons of the right half keep to the
// right edge and the top bar to the middle; the rest to the left edge.
enum class EAnchor { Left, Right, Middle };
struct TIconProbe {
    const char* what;
    TBox box;
    int least;
    EAnchor anchor;
};
constexpr TIconProbe kIcons[] = {
    {"showboat", {34, 416, 128, 510}, 500, EAnchor::Left},
    {"left", {224, 528, 288, 592}, 400, EAnchor::Left},
    {"right", {368, 528, 432, 592}, 400, EAnchor::Left},
    {"brake", {624, 512, 704, 576}, 300, EAnchor::Right},
    {"sprint", {800, 480, 896, 576}, 600, EAnchor::Right},
    {"pause", {886, 22, 906, 41}, 40, EAnchor::Right},
    {"the wave's number", {366, 10, 388, 38}, 20, EAnchor::Middle},
};

// `box` moved as `anchor` moves it on a layout `extra` reference units
// wider than the reference.
TBox Anchored(const TBox& box, EAnchor anchor, double extra)
{
    const double by = anchor == EAnchor::Right ? extra : anchor == EAnchor::Middle ? extra * 0.5 : 0.0;
    const auto at = [by](int v) { return static_cast<int>(v + by); };
    return {at(box.x0), box.y0, at(box.x1), box.y1};
}

// The centred messages of the scripted goal, by the pixels of their text
// in reference units: the wave's title over the ice by its red outline
// (frame 60), "GOAL!!" over the dark roof by its white letters (frame 400),
// and TIME EXPIRED as short.wave runs out under the same touches (frame
// 200). Each is probed in a band of rows across the middle `reach` units
// either side, with the fewest of its pixels it shows at 960 x 640 within
// `half` units of the middle.
struct TMessageProbe {
    const char* what;
    const char* wave;
    int frames;
    int y0, y1; // its band of rows
    int half;
    int least;
    bool (*test)(const unsigned char*);
};
constexpr int kReach = 300;
constexpr TMessageProbe kMessages[] = {
    {"the wave's title", "goal.wave", 60, 242, 274, 65, 400, &Red},
    {"GOAL!!", "goal.wave", 400, 243, 274, 59, 400, &White},
    {"TIME EXPIRED", "short.wave", 200, 242, 274, 116, 700, &Red},
};

// Runs the program as scripts/screens.sh does: `frames` frames at 960 x
// 640 (or `size`) with its step and seed, `options` added, drawing only the
// frames it writes unless `drawAll`.
int RunProgram(const std::string& dir, const std::string& name, int frames, const std::string& options,
               const char* size = "960x640", bool drawAll = false)
{
    const std::string save = dir + "/save-" + name;
    const std::string cmd =
        std::string("mkdir -p '") + save + "' && '" + QOR_TEST_PROGRAM + "' --headless --size " + size +
        " --step 50 --seed 66 --frames " + std::to_string(frames) + (drawAll ? "" : " --draw-written") + options +
        " --data '" + QOR_TEST_DATA_DIR "' --save '" + save + "' --png '" + dir + "/" + name + ".png' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Its play pictures: the scripted touches of the README's goal over `wave`,
// with the frames of `shots` written as well (--png-frames) when given.
int Shoot(const std::string& dir, const std::string& name, const char* wave = "goal.wave", int frames = 200,
          const char* size = "960x640", const char* shots = nullptr, bool drawAll = false)
{
    return RunProgram(dir, name, frames,
                      std::string(" --wave ") + wave + " --input '" + QOR_SOURCE_DIR "/scripts/screens-goal.txt'" +
                          (shots ? std::string(" --png-frames ") + shots : std::string()),
                      size, drawAll);
}

// The scripted goal's runs the play pictures come from, each run once for
// the whole suite: one run passes every frame checked of its wave at its
// size and writes each as it passes it, the very picture a run ending
// there leaves (the first test holds one against the other).
struct TPlayRun {
    const char* name;
    const char* wave;
    const char* size;
    int frames;        // its last frame, the run's own picture
    const char* shots; // the frames written on the way
};
constexpr TPlayRun kPlayRuns[] = {
    {"goal-960", "goal.wave", "960x640", 400, "60,200"},
    {"goal-1920", "goal.wave", "1920x1080", 400, "60,200"},
    {"short-960", "short.wave", "960x640", 200, nullptr},
    {"short-1920", "short.wave", "1920x1080", 200, nullptr},
};

class Screens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/qor-screens-XXXXXX";
        if (mkdtemp(pattern)) sDir = pattern;
    }
    static void TearDownTestSuite()
    {
        if (!sDir.empty()) (void)std::system(("rm -rf '" + sDir + "'").c_str());
        sDir.clear();
        sRan.clear();
    }
    void SetUp() override
    {
        ASSERT_FALSE(sDir.empty()) << "no folder for the pictures";
        mDir = sDir;
    }
    // The picture of frame `frame` of the scripted goal over `wave` at
    // `size`, made by the suite's run of them; empty when that run failed
    // or passes no such picture.
    static std::string PlayPicture(const char* wave, const char* size, int frame)
    {
        for (const TPlayRun& run : kPlayRuns) {
            if (std::string(run.wave) != wave || std::string(run.size) != size) continue;
            auto ran = sRan.find(run.name);
            if (ran == sRan.end())
                ran = sRan.emplace(run.name, Shoot(sDir, run.name, run.wave, run.frames, run.size, run.shots)).first;
            if (ran->second != 0) return {};
            const std::string base = sDir + "/" + run.name;
            if (frame == run.frames) return base + ".png";
            const std::string listed = std::string(",") + (run.shots ? run.shots : "") + ",";
            if (listed.find("," + std::to_string(frame) + ",") == std::string::npos) return {};
            return base + "-" + std::to_string(frame) + ".png";
        }
        return {};
    }
    static inline std::string sDir;
    static inline std::map<std::string, int> sRan; // each run's exit code
    std::string mDir;
};

// The scripted goal drawn in every frame and drawn only in the frames it
// writes: the same bytes at each of them, the title's menu, the intro, the
// wave's title, the player sprinting and turning among the HUD, the shot
// and "GOAL!!" at the last. (Drawing code that keeps something from frame
// to frame, as the skaters' does once the sprint starts, would show here.)
// At the phone's size: the run that draws every frame is the cost.
TEST_F(Screens, DrawingOnlyTheWrittenFramesWritesTheSamePictures)
{
    const char* shots = "10,30,60,125,130,160,300";
    ASSERT_EQ(Shoot(mDir, "every", "goal.wave", 400, "480x320", shots, true), 0);
    ASSERT_EQ(Shoot(mDir, "written", "goal.wave", 400, "480x320", shots), 0);
    for (const char* frame : {"-10", "-30", "-60", "-125", "-130", "-160", "-300", ""}) {
        SCOPED_TRACE(std::string("frame ") + (*frame ? frame + 1 : "400"));
        EXPECT_TRUE(headlesstest::SameFile(mDir + "/every" + frame + ".png", mDir + "/written" + frame + ".png"));
    }
}

// Frame 200 written on the way by a longer run, and the last frame of a
// run of 200 frames: two runs, the same bytes.
TEST_F(Screens, TheSkatingPictureIsTheSameTwiceAndLooksLikeHockey)
{
    const std::string a = PlayPicture("goal.wave", "960x640", 200);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(Shoot(mDir, "b"), 0);
    EXPECT_TRUE(headlesstest::SameFile(a, mDir + "/b.png")) << "two runs, the same bytes";
    CPicture pic;
    ASSERT_TRUE(pic.Read(a));

    // The crowd above the glass: shirts of many colours, where a bare rink
    // shows one flat colour.
    const TBox crowd{0, 120, kW, 190};
    const struct {
        const char* what;
        bool (*test)(const unsigned char*);
    } shirts[] = {
        {"red", [](const unsigned char* p) { return p[0] > 150 && p[1] < 90 && p[2] < 90; }},
        {"blue", [](const unsigned char* p) { return p[2] > 150 && p[0] < 90 && p[1] < 130; }},
        {"teal", [](const unsigned char* p) { return p[1] > 120 && p[2] > 120 && p[0] < 90; }},
        {"white", &White},
    };
    for (const auto& s : shirts) EXPECT_GE(pic.Count(crowd, s.test), 100) << s.what << " shirts in the crowd";

    // The player's jersey on his torso.
    EXPECT_GE(pic.Count(TBox{510, 360, 580, 430}, &Green), 2000) << "the green jersey on the player's torso";

    // His shadow: the ice beside his skates darker than the open ice.
    const double shadow = pic.Brightness(TBox{522, 548, 582, 562}), ice = pic.Brightness(TBox{660, 250, 760, 290});
    EXPECT_GT(ice, 200.0) << "open ice";
    EXPECT_LT(shadow, ice - 60.0) << "the shadow beside the skates";

    // The screen buttons' icons, the wave's number, the score's digit.
    for (const TIconProbe& i : kIcons) EXPECT_GE(pic.Count(i.box, &White), i.least) << i.what;
    ExpectWholeScoreDigit(pic, 1.0);
}

// At 1920 x 1080 the reference layout is scaled by the height (1080 / 640)
// over a layout 1137 units wide: each icon where its box scales to, the
// right half's moved by the 177 extra units to the right edge and the top
// bar's by half that to the middle (all kept to the left edge before,
// leaving a band empty at the right), with as many white pixels as its area
// grew, and the score's digit whole (the HUD took a small screen's
// half-size texts on any display not exactly 960 wide and cut the digit to
// a sliver).
TEST_F(Screens, TheHUDAt1920x1080IsTheLayoutScaledWithEveryPartWhole)
{
    const std::string wide = PlayPicture("goal.wave", "1920x1080", 200);
    ASSERT_FALSE(wide.empty());
    CPicture pic;
    ASSERT_TRUE(pic.Read(wide, 1920, 1080));
    const double scale = kWideScale;
    for (const TIconProbe& i : kIcons)
        EXPECT_GE(pic.Count(Scaled(Anchored(i.box, i.anchor, kWideExtra), scale), &White),
                  static_cast<int>(i.least * scale * scale))
            << i.what;
    ExpectWholeScoreDigit(pic, scale);
}

// The centred messages are centred on the screen's middle at 960 x 640 and
// at 1920 x 1080 (a layout 1137 units wide): the leftmost and rightmost of
// their text's pixels in their band are as far either side of the middle,
// and as much of their text lies within their half-width of it as their
// area grew. (The words were drawn from corners meant for narrower boxes,
// GOAL!! centred 85 units left of the middle, and TIME EXPIRED's doubled
// place put it at the bottom right.)
TEST_F(Screens, TheCentredMessagesAreCentredOnTheMiddle)
{
    const struct {
        const char* size;
        int width, height;
        double scale, extra;
    } sizes[] = {{"960x640", kW, kH, 1.0, 0.0}, {"1920x1080", 1920, 1080, kWideScale, kWideExtra}};
    for (const auto& z : sizes)
        for (const TMessageProbe& m : kMessages) {
            SCOPED_TRACE(std::string(m.what) + " at " + z.size);
            const std::string shot = PlayPicture(m.wave, z.size, m.frames);
            ASSERT_FALSE(shot.empty());
            CPicture pic;
            ASSERT_TRUE(pic.Read(shot, z.width, z.height));
            const auto across = [&](int half) {
                return Scaled(Anchored(TBox{kW / 2 - half, m.y0, kW / 2 + half, m.y1}, EAnchor::Middle, z.extra),
                              z.scale);
            };
            EXPECT_GE(pic.Count(across(m.half), m.test), static_cast<int>(m.least * z.scale * z.scale));
            const TBox band = across(kReach);
            int left = band.x1, right = band.x0 - 1;
            for (int y = band.y0; y < band.y1; ++y)
                for (int x = band.x0; x < band.x1; ++x)
                    if (m.test(pic.At(x, y))) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_LE(left, right) << "no text in its band";
            const double middle = (kW + z.extra) * 0.5 * z.scale;
            // Within the few units a face's side bearings leave between its
            // ink and its advance ("1" ends short of its box).
            EXPECT_NEAR((left + right) * 0.5, middle, 6.0 * z.scale) << "from " << left << " to " << right;
        }
}

TEST_F(Screens, TheTitleShowsTheOutlinedLogoOverTheArena)
{
    ASSERT_EQ(RunProgram(mDir, "title", 40, ""), 0);
    CPicture pic;
    ASSERT_TRUE(pic.Read(mDir + "/title.png"));
    // The logo's outline, all of it inside the logo's box at the top, where
    // the picture had no such outline before (the name was plain text).
    const TBox logo{210, 8, 750, 210};
    int inside = 0, outside = 0;
    headlesstest::ForEachLogoOutlinePixel(
        kW, kH, [&](unsigned x, unsigned y) { return pic.At(int(x), int(y)); },
        [&](unsigned x, unsigned y) {
            const bool in = int(x) >= logo.x0 && int(x) < logo.x1 && int(y) >= logo.y0 && int(y) < logo.y1;
            (in ? inside : outside) += 1;
        });
    EXPECT_GE(inside, 1500) << "the logo's outline";
    EXPECT_EQ(outside, 0) << "nothing else drawn like it";
    // Its letters white inside the outline (with the far ice the box holds
    // some 15,000 white pixels without them), the arena's ice below it.
    EXPECT_GE(pic.Count(logo, &White), 20000) << "the logo's letters";
    EXPECT_GE(pic.Count(TBox{300, 250, 660, 330}, &White), 20000) << "the ice below the logo";
}

TEST_F(Screens, AmongTheDefendersTheirJerseyIsTheOpposingTeams)
{
    ASSERT_EQ(Shoot(mDir, "defenders", "defenders.wave", 160), 0);
    CPicture pic;
    ASSERT_TRUE(pic.Read(mDir + "/defenders.png"));
    // The nearest defender stands to the player's left, nearer the camera:
    // his torso in the opposing team's dark green (the first start's team
    // is the third, whose opponent in the wave test is the fourth), dimmer
    // than the player's green and a colour neither the ice nor a plain grey
    // figure has.
    const auto dark = [](const unsigned char* p) { return p[1] > p[0] + 12 && p[1] > p[2] && p[1] < 100; };
    EXPECT_GE(pic.Count(TBox{290, 430, 340, 470}, dark), 1200) << "the opposing jersey on the defender's torso";
    EXPECT_GE(pic.Count(TBox{345, 340, 395, 400}, &Green), 2000) << "the green jersey on the player's torso";
}

} // namespace

} // namespace screens_e2e_test
