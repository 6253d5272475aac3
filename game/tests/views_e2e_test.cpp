// The views' demo screen, headless at 960 x 640: entered with --state,
// driven by a script of touches through the real GUI routing, checked
// through the states it reaches and the views it holds, and by the pixels
// of its last frame; a second run draws the same picture byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Startup/InputScript.h"
#include "gui/CreditsView.h"
#include "gui/StatsView.h"
#include "gui/TableView.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Translate.h"
#include "gui/guiGID.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "headless_fixture.h"
#include "png_reader.h"
#include "sal/app/sdl/SdlShell.h"

// Named: the tests are built together, beside the widgets' screen's own.
namespace viewstest {

using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

// Touches are in view points, half the pixels of the frame. The statistics
// view is dragged a page on, flicked a page on and flicked back, and its
// first icon tapped; the table is dragged up and flicked, then a row
// tapped. The credits run by themselves; the language changes at frame
// kLanguageFrame.
const char* const kScript = "5 touch began 0 200 80\n"
                            "6 touch moved 0 160 80\n"
                            "7 touch moved 0 100 80\n"
                            "8 touch ended 0 100 80\n"
                            "20 touch began 0 200 80\n"
                            "21 touch moved 0 170 80\n"
                            "22 touch ended 0 170 80\n"
                            "35 touch began 0 200 80\n"
                            "36 touch moved 0 170 80\n"
                            "37 touch ended 0 170 80\n"
                            "64 touch began 0 22 62\n"
                            "65 touch ended 0 22 62\n"
                            "70 touch began 0 360 55\n"
                            "71 touch moved 0 360 45\n"
                            "72 touch moved 0 360 35\n"
                            "73 touch ended 0 360 35\n"
                            "90 touch began 0 360 40\n"
                            "91 touch ended 0 360 40\n";
constexpr std::uint32_t kLanguageFrame = 100;

struct TRun {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    std::vector<std::string> mStates; // each change, lower case
    std::vector<std::uint32_t> mStateFrames;
    std::string mBoundValue; // the second row's, bound to "demo_goals"
    float mPageAfterDrag = -1.0f;
    float mPageAfterFlick = -1.0f;
    float mPageAfterFlickBack = -1.0f;
    float mTableOffsetAtStart = -1.0f; // scrolled to the player's row
    float mTableOffsetDragged = -1.0f;
    float mTableOffsetSettled = -1.0f;
    float mTableHeight = -1.0f; // its virtual height
    float mSelectedRow = -1.0f;
    int mHighlightedRow = -1;
    std::string mFirstLineBefore;
    std::string mFirstLineAfter;
    std::string mVersionLine;
    bool mPictureLine = false;
    std::int32_t mScrollAtChange = 0;
    std::int32_t mScrollAfterChange = 0;
};

template <class T> T* Find(qor::CGameApp& app, const char* name)
{
    qor::gui::CGuiSystem* gui = app.GetGuiSystem();
    return gui ? dynamic_cast<T*>(gui->FindControl(HStr(name))) : nullptr;
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    run.mPlayer->Feed(frame, shell);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    auto* states = app->GetService<qor::CGameStates>();
    if (!states) return;
    const std::string state = headlesstest::Lower(states->GetCurrentStateName().c_str());
    if (run.mStates.empty() || run.mStates.back() != state) {
        run.mStates.push_back(state);
        run.mStateFrames.push_back(frame);
    }
    if (auto* stats = Find<qor::gui::CStatsView>(*app, "stats")) {
        const float page = stats->GetPropertyTReal(qor::gui::CStatsView::ePropVisiblePage);
        if (frame == 19) run.mPageAfterDrag = page;
        if (frame == 34) run.mPageAfterFlick = page;
        if (frame == 49) run.mPageAfterFlickBack = page;
        if (frame == 3 && stats->GetStats().size() > 1) run.mBoundValue = stats->GetStats()[1].mValue.c_str();
    }
    if (auto* table = Find<qor::gui::CTableView>(*app, "table")) {
        const float offset = table->GetVisiblePropertyTReal(qor::gui::CTableView::ePropOffset);
        if (frame == 69) run.mTableOffsetAtStart = offset;
        if (frame == 73) run.mTableOffsetDragged = offset;
        if (frame == 89) run.mTableOffsetSettled = offset;
        run.mHighlightedRow = table->HighlightedRow();
        run.mTableHeight = table->GetPropertyTReal(qor::gui::CTableView::ePropVirtualHeight);
        run.mSelectedRow = table->GetPropertyTReal(qor::gui::CTableView::ePropSelectedOption);
    }
    if (auto* credits = Find<qor::gui::CCreditsView>(*app, "credits")) {
        const auto& lines = credits->GetLines();
        if (frame == kLanguageFrame - 1 && lines.size() > 2) {
            run.mFirstLineBefore = lines[0].mText;
            run.mVersionLine = lines[1].mText;
            run.mPictureLine = lines[2].mIsImage;
        }
        if (frame == kLanguageFrame) {
            run.mScrollAtChange = credits->GetScroll();
            auto* translate =
                dynamic_cast<qor::gui::CTranslate*>(app->GetGameDataManager()->FindProvider(qor::gui::gid_translate));
            if (translate) translate->SetCurrentLanguage(1.0f);
        }
        if (frame == kLanguageFrame + 2 && !lines.empty()) {
            run.mFirstLineAfter = lines[0].mText;
            run.mScrollAfterChange = credits->GetScroll();
        }
    }
}

class ViewsScreen : public headlesstest::CHeadlessGameTest {
protected:
    TRun Run(const std::string& png, std::uint32_t frames)
    {
        (void)std::system(("rm -f '" + mSave + "settings.dat'").c_str());
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        EXPECT_TRUE(qorhockey::ReadInputScript(kScript, std::char_traits<char>::length(kScript), events, error))
            << error;
        qorhockey::CInputScriptPlayer player(events);
        TRun run;
        run.mPlayer = &player;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        EXPECT_EQ(
            headlesstest::RunHeadless(shell, frames, 960, 640, {"--state", "views", "--seed", "7"}, 33, png, true), 0);
        return run;
    }
};

struct TProbe {
    const char* what;
    int x0, y0, x1, y1; // the region searched, in pixels
    int r, g, b;
};

// The pixels of a region of the PNG that pass `test`.
template <class F> std::size_t CountPixels(const std::string& png, int x0, int y0, int x1, int y1, F test)
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    if (!headlesstest::ReadPng(png, width, height, rgba) || width != 960 || height != 640) return 0;
    std::size_t count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) count += test(&rgba[(static_cast<std::size_t>(y) * 960 + x) * 4]) ? 1 : 0;
    return count;
}

// Whether some pixel of each probe's region is within 12 of its colour.
void ExpectProbes(const std::string& png, const std::vector<TProbe>& probes)
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(headlesstest::ReadPng(png, width, height, rgba));
    ASSERT_EQ(width, 960);
    ASSERT_EQ(height, 640);
    for (const TProbe& p : probes) {
        bool found = false;
        for (int y = p.y0; y < p.y1 && !found; ++y)
            for (int x = p.x0; x < p.x1 && !found; ++x) {
                const unsigned char* px = &rgba[(static_cast<std::size_t>(y) * 960 + x) * 4];
                found = std::abs(px[0] - p.r) <= 12 && std::abs(px[1] - p.g) <= 12 && std::abs(px[2] - p.b) <= 12;
            }
        EXPECT_TRUE(found) << p.what;
    }
}

TEST_F(ViewsScreen, TheViewsAnswerTheScriptAndTheCreditsEnd)
{
    const std::string png = mSave + "views.png";
    const TRun run = Run(png, 150);
    std::string trace;
    for (const std::string& s : run.mStates) trace += s + " ";
    for (std::uint32_t f : run.mStateFrames) trace += std::to_string(f) + " ";
    // The icon's Action0, the picked row's PICKED, the credits' END (its
    // frame follows the height of the credits' lines in font slot 4).
    EXPECT_EQ(trace, "views viewsicon viewspicked viewsend 1 66 92 108 ");

    // Pages of the statistics (counted from 1): the layout shows the
    // second first; a drag, a flick and a flick back, wrapping over two.
    EXPECT_EQ(run.mBoundValue, "42");
    EXPECT_FLOAT_EQ(run.mPageAfterDrag, 1.0f);
    EXPECT_FLOAT_EQ(run.mPageAfterFlick, 2.0f);
    EXPECT_FLOAT_EQ(run.mPageAfterFlickBack, 1.0f);

    // The table starts scrolled to the player's row, is dragged up and
    // springs back within its bounds; the tap picked a data row.
    EXPECT_GT(run.mTableOffsetAtStart, 0.0f);
    EXPECT_GT(run.mTableOffsetDragged, run.mTableOffsetAtStart);
    EXPECT_GE(run.mTableOffsetSettled, 0.0f);
    EXPECT_LE(run.mTableOffsetSettled, run.mTableHeight - 120.0f);
    EXPECT_GE(run.mSelectedRow, 0.0f);
    EXPECT_EQ(run.mHighlightedRow, 9); // "YOU", the table's tenth row

    // The credits' keys in English, the version line and the picture line;
    // a language change rebuilds the lines where they are.
    EXPECT_EQ(run.mFirstLineBefore, "Credits");
    EXPECT_EQ(run.mVersionLine, "\xC2\xAC"
                                "C3Version 1.0.0");
    EXPECT_TRUE(run.mPictureLine);
    EXPECT_EQ(run.mFirstLineAfter, "Creditos");
    EXPECT_GT(run.mScrollAfterChange, run.mScrollAtChange);
    EXPECT_LT(run.mScrollAfterChange, run.mScrollAtChange + 20);

    ExpectProbes(png, {
                          {"the statistics' first page: its section title row", 56, 82, 448, 104, 0, 0, 0},
                          {"the statistics' first page: its row backs", 56, 22, 448, 44, 200, 200, 200},
                          {"the tapped icon's pressed look", 32, 110, 56, 136, 0xe0, 0x80, 0x20},
                          {"an icon of the page", 32, 200, 56, 226, 0x20, 0x60, 0xe0},
                          {"the table's title row", 502, 22, 938, 32, 0, 0, 0},
                          {"the table's rows", 502, 40, 938, 118, 230, 230, 230},
                          {"a ring", 500, 180, 900, 260, 0x20, 0xd0, 0xe0},
                          {"the logo sliding in", 560, 290, 960, 360, 0xe0, 0x20, 0x20},
                      });
    // The table's bitmap font draws black on light grey; only the glow
    // behind the player's row leaves grey pixels.
    EXPECT_GT(CountPixels(png, 502, 34, 938, 138, [](const unsigned char* p) { return p[0] > 20 && p[0] < 200; }), 20u)
        << "the player's row glowing";

    const std::string second = mSave + "views2.png";
    (void)Run(second, 150);
    std::ifstream a(png, std::ios::binary), b(second, std::ios::binary);
    const std::string bytesA((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string bytesB((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(bytesA == bytesB) << "two runs draw the same frame";
}

TEST_F(ViewsScreen, TheCreditsLinesAreDrawnWhileTheyPass)
{
    const std::string png = mSave + "credits.png";
    (void)Run(png, 30);
    ExpectProbes(png, {
                          {"a white credits line", 20, 340, 460, 600, 255, 255, 255},
                          {"the version line in colour 3", 20, 340, 460, 600, 255, 255, 0},
                          {"the picture line", 200, 340, 280, 600, 0xe0, 0x20, 0x20},
                      });
}

} // namespace viewstest
