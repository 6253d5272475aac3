// The game's table and credits views against the text libraries a desktop
// program would use, with fonts from the same face (DejaVu Sans at 14
// pixels; ours rasterised once by qfont's rasteriser, SDL2_ttf's and
// Pango's through FreeType):
//  - Table_Views: a table of 100 rows and four columns from its provider
//    built into sprites (cells loaded and translated, measured, column
//    widths shared out, every cell rendered into shared texture pages),
//    against Table_SDL2ttf: SDL2_ttf (Debian libsdl2-ttf-dev) rendering the
//    same 400 texts into surfaces (TTF_RenderUTF8_Blended) and freeing
//    them, as a program that keeps no glyph cache of its own would.
//  - Credits_Views: the credits' lines of a 250-line text laid out
//    (measured and broken into lines, nothing drawn), against
//    Credits_Pango: Pango (Debian libpango1.0-dev, its FreeType back end)
//    laying out the same text at the same width, centred, and reading its
//    lines.
// Before timing, each pair is checked to agree: the table's 400 sprites
// against SDL2_ttf's surfaces (every cell rendered, the texts' measured
// widths summed within 10% of the surfaces'), the credits' 250 lines
// against Pango's line count.
//
// Medians of five repetitions (CPU time), a loaded machine, five runs: the
// table 0.73 to 0.79 ms against 0.60 to 0.62 ms (1.21 to 1.26; 1.16 in a
// run that slowed both to 1.17 and 1.01 ms; 2.24 to 2.66 while every cell
// was laid out twice and each right-aligned cell, as wide as its column,
// had a texture of its own; 4.0 while every cell had one), the credits
// 0.077 ms against 4.86 ms (0.016; 0.07 while glyphs were found by a
// search of their code's list). The table's time is now mostly the driver
// making and filling the pages, allocation, and the glyphs drawn.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <pango/pangoft2.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchGuiScreen.h"
#include "BenchRequire.h"
#include "TrueType.h"
#include "gui/CreditsView.h"
#include "gui/GameWidgets.h"
#include "gui/TableView.h"
#include "gui/base/ControlFactory.h"
#include "gui/game/GameDataManager.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

constexpr int kFontPixels = 14;
constexpr int kRows = 100, kColumns = 4;
constexpr int kCreditsLines = 250;
constexpr int kCreditsWidth = 440;

std::string CellText(int r, int c)
{
    static const char* const kNames[] = {"Ann Berg", "Ben Cole", "Carol Dunn", "Dan Ellis", "Eve Ford"};
    char text[64];
    switch (c) {
    case 0: std::snprintf(text, sizeof text, "%d", r + 1); break;
    case 1: std::snprintf(text, sizeof text, "%s %d", kNames[r % 5], r); break;
    case 2: std::snprintf(text, sizeof text, "%d", 100000 - r * 731); break;
    default: std::snprintf(text, sizeof text, "2026-%02d-%02d", 1 + r % 12, 1 + r % 28); break;
    }
    return text;
}

std::string CreditsText()
{
    static const char* const kRoles[] = {"Programming", "Art", "Sound", "Design", "Testing"};
    std::string text;
    for (int i = 0; i < kCreditsLines; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%s: Team member %03d%s", kRoles[i % 5], i, i + 1 < kCreditsLines ? "\n" : "");
        text += line;
    }
    return text;
}

class CTable final : public gui::ITableProvider {
public:
    CTable()
    {
        for (int r = 0; r < kRows; ++r) {
            auto& row = mTableRows.emplace_back();
            for (int c = 0; c < kColumns; ++c) row.emplace_back(CellText(r, c).c_str());
        }
        mTableColumnCount = kColumns;
        mPlayerRank = -1;
    }
};

class CScreen : public bench::CGuiBenchScreen {
public:
    const char* Init()
    {
        if (const char* failure = InitScreen("GameViews", 0)) return failure;
        // The face rasterised into a font document in the screen's folder.
        gui::TFontSource source;
        if (!tools::RasteriseFace(tools::kDefaultFace, kFontPixels, tools::TCodeRanges{{0x20, 0x7E}}, source))
            return "no font face (fonts-dejavu-core)";
        mFaceFile = mFolder + "/face.fnt";
        res::EditRes doc;
        res::CUnmanagedRes binary;
        if (!gui::WriteFontDocument(source, doc) || !doc.Binarize(binary) ||
            !res::SaveRes(*vyn::io::CFileSystem::GetInstance(), resFileId(mFaceFile.c_str()), binary,
                          res::eCompressionNone, false) ||
            !mFonts.AddFont(0, resFileId(mFaceFile.c_str())))
            return "the face's font could not be written";
        BenchRequire(gui::RegisterGameWidgets(mFactory, &mServices), "the game's widget types");
        gui::CTableView::RegisterProvider(HStr("BenchTable"), &mTable);
        mTableView.reset(dynamic_cast<gui::CTableView*>(
            Make("{ .type tableview .width 800 .height 600 .tableprovider BenchTable }")));
        mCredits.reset(dynamic_cast<gui::CCreditsView*>(Make("{ .type creditsview .width 440 .height 300 }")));
        if (!mTableView || !mCredits) return "the views could not be made";
        mCredits->SetPropertyTextId(gui::CCreditsView::ePropText, gui::CControl::TextId(CreditsText().c_str()));
        return nullptr;
    }
    void RemoveFiles() const
    {
        if (!mFaceFile.empty()) (void)::unlink(mFaceFile.c_str());
        RemoveScreenFiles();
    }

    void BuildTable()
    {
        mTableView->UpdateProvider();
        mTableView->GenerateSprites();
    }
    void LayOutCredits() { mCredits->GenerateSprites(); }
    // The width of `text` as the table measures it.
    float Measure(const char* text)
    {
        return gui::gamewidgets::MeasureText(&mServices, &mContext, text, 0, 800, 600, gui::eTextAlignLeft).x;
    }
    const gui::CTableView& Table() const { return *mTableView; }
    const gui::CCreditsView& Credits() const { return *mCredits; }

private:
    gui::CControl* Make(const char* text)
    {
        vyn::CMemInputStream in(text, static_cast<unsigned int>(std::strlen(text)));
        auto doc = std::make_unique<res::CUnmanagedRes>();
        if (!res::CTextParser::Load(&in, *doc)) return nullptr;
        gui::CControl* control =
            gui::CControl::Create(res::CResLock(doc.get()), mRoot.get(), &mContext, &mData, nullptr, &mFactory);
        mDocs.push_back(std::move(doc));
        return control;
    }

    gui::CGameDataManager mData;
    gui::TGameWidgetServices mServices; // no sound, no settings, the context's own sprites
    gui::CControlFactory mFactory;
    CTable mTable;
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mDocs;
    std::unique_ptr<gui::CTableView> mTableView;
    std::unique_ptr<gui::CCreditsView> mCredits;
    std::string mFaceFile;
};

CScreen& Screen()
{
    static CScreen* screen = [] {
        BenchRequire(vyn::CHStrMgr::mHolder.Init() && CPropHolder::StartGlobal(), "the runtime");
        auto* s = new CScreen;
        if (const char* failure = s->Init()) {
            std::fprintf(stderr, "benchmark set-up failed: %s\n", failure);
            std::abort();
        }
        std::atexit([] { Screen().RemoveFiles(); });
        return s;
    }();
    return *screen;
}

struct TTtf {
    TTtf()
    {
        if (TTF_Init() == 0) mFont = TTF_OpenFont(tools::kDefaultFace, kFontPixels);
    }
    ~TTtf()
    {
        if (mFont) TTF_CloseFont(mFont);
        TTF_Quit();
    }
    TTF_Font* mFont = nullptr;
};

TTtf& Ttf()
{
    static TTtf ttf;
    return ttf;
}

struct TPango {
    TPango()
    {
        mFontMap = pango_ft2_font_map_new();
        pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(mFontMap), 72, 72);
        mContext = pango_font_map_create_context(mFontMap);
        mLayout = pango_layout_new(mContext);
        PangoFontDescription* face = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(face, kFontPixels * PANGO_SCALE);
        pango_layout_set_font_description(mLayout, face);
        pango_font_description_free(face);
        pango_layout_set_width(mLayout, kCreditsWidth * PANGO_SCALE);
        pango_layout_set_wrap(mLayout, PANGO_WRAP_WORD);
        pango_layout_set_alignment(mLayout, PANGO_ALIGN_CENTER);
    }
    ~TPango()
    {
        g_object_unref(mLayout);
        g_object_unref(mContext);
        g_object_unref(mFontMap);
    }
    // The text laid out; its line count.
    int LayOut(const std::string& text)
    {
        pango_layout_set_text(mLayout, text.data(), static_cast<int>(text.size()));
        int width = 0, height = 0;
        pango_layout_get_pixel_size(mLayout, &width, &height);
        benchmark::DoNotOptimize(height);
        return pango_layout_get_line_count(mLayout);
    }
    PangoFontMap* mFontMap = nullptr;
    PangoContext* mContext = nullptr;
    PangoLayout* mLayout = nullptr;
};

TPango& Pango()
{
    static TPango pango;
    return pango;
}

void CheckTableOnce()
{
    static bool checked = false;
    if (checked) return;
    checked = true;
    CScreen& screen = Screen();
    screen.BuildTable();
    const auto& cells = screen.Table().GetCells();
    BenchRequire(cells.size() == std::size_t(kRows) * kColumns, "the table's 400 cells");
    double ours = 0.0, theirs = 0.0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            BenchRequire(gui::gamewidgets::HasImage(cells[std::size_t(r) * kColumns + c].mSprite),
                         "every cell rendered");
            ours += screen.Measure(CellText(r, c).c_str());
            SDL_Surface* surface =
                TTF_RenderUTF8_Blended(Ttf().mFont, CellText(r, c).c_str(), SDL_Color{255, 255, 255, 255});
            BenchRequire(surface != nullptr, "every text rendered by SDL2_ttf");
            theirs += surface->w;
            SDL_FreeSurface(surface);
        }
    BenchRequire(std::fabs(ours - theirs) <= 0.1 * theirs, "the two sides' text widths agree within 10%");
}

void CheckCreditsOnce()
{
    static bool checked = false;
    if (checked) return;
    checked = true;
    Screen().LayOutCredits();
    BenchRequire(Screen().Credits().GetLines().size() == std::size_t(kCreditsLines), "our 250 credits lines");
    BenchRequire(Pango().LayOut(CreditsText()) == kCreditsLines, "Pango's 250 lines");
}

void Table_Views(benchmark::State& state)
{
    CheckTableOnce();
    CScreen& screen = Screen();
    for (auto _ : state) {
        screen.BuildTable();
        benchmark::DoNotOptimize(screen.Table().GetCells().data());
    }
}
BENCHMARK(Table_Views)->Unit(benchmark::kMicrosecond);

void Table_SDL2ttf(benchmark::State& state)
{
    if (!Ttf().mFont) {
        state.SkipWithError("no font face (fonts-dejavu-core)");
        return;
    }
    CheckTableOnce();
    std::vector<std::string> texts;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) texts.push_back(CellText(r, c));
    for (auto _ : state) {
        for (const std::string& text : texts) {
            SDL_Surface* surface = TTF_RenderUTF8_Blended(Ttf().mFont, text.c_str(), SDL_Color{255, 255, 255, 255});
            benchmark::DoNotOptimize(surface);
            SDL_FreeSurface(surface);
        }
    }
}
BENCHMARK(Table_SDL2ttf)->Unit(benchmark::kMicrosecond);

void Credits_Views(benchmark::State& state)
{
    CheckCreditsOnce();
    CScreen& screen = Screen();
    for (auto _ : state) {
        screen.LayOutCredits();
        benchmark::DoNotOptimize(screen.Credits().GetLines().data());
    }
}
BENCHMARK(Credits_Views)->Unit(benchmark::kMicrosecond);

void Credits_Pango(benchmark::State& state)
{
    CheckCreditsOnce();
    const std::string text = CreditsText();
    for (auto _ : state) benchmark::DoNotOptimize(Pango().LayOut(text));
}
BENCHMARK(Credits_Pango)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
