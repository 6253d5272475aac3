// GUI stock widgets: a screen of 50 widgets that show text (20 labels, 10
// buttons, 10 label menus of three options, 10 entry boxes) redrawn after a
// language change, against the same texts rendered directly with the text
// generator. The difference is the widgets' overhead per frame.
//
// The language change is real: the translation provider switches between
// two language tables, every label, button and menu option is shown in the
// other language and renders again, the entry boxes (whose typed texts do
// not translate) lay theirs out again, and everything is drawn through the
// canvas. Loading the other table is left out of the timing, on both sides.
// The peer renders the label, button and option texts into textures with
// the same boxes, alignments and effects, and lays out the entry boxes'
// texts the way a box measures them. Before timing, the texts each widget
// shows are checked against the peer's list.
//
// The font and the language tables are written with the engine's writers
// into a temporary folder: 8 x 10 glyphs for the printable ASCII range.

#include "BenchGuiScreen.h"
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gal/RenderAPI.h"
#include "gfx/root/gfxAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CText.h"
#include "gui/base/CTextGen.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/FontWriter.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CCanvasPool.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Translate.h"
#include "gui/widgets/CLabelMenu.h"
#include "gui/widgets/CTextButton.h"
#include "gui/widgets/CTextEntryBox.h"
#include "gui/widgets/CTextLabel.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/egl/EGLContext.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec = GVec2<float>;

constexpr int kLabels = 20, kButtons = 10, kMenus = 10, kEntries = 10, kOptions = 3;
constexpr int kWidgets = kLabels + kButtons + kMenus + kEntries;
static_assert(kWidgets == 50);
constexpr float kScreenW = bench::CGuiBenchScreen::kScreenW, kScreenH = bench::CGuiBenchScreen::kScreenH;
constexpr float kCellW = 180.0f, kCellH = 60.0f;
constexpr int kBoxW = 160, kBoxH = 48;

// One text the peer renders: into a texture, or only laid out (an entry
// box's unchanged text).
struct TPeerText {
    std::string mText;
    GVec2<int> mBox;
    gui::ETextAlignment mAlignment;
    gui::ETextEffect mEffect;
    bool mTexture;
};

class CScreen : public bench::CGuiBenchScreen {
public:
    // Null when the screen is ready, else what failed.
    const char* Init()
    {
        if (const char* failure = InitScreen("Widgets", 1)) return failure;
        for (int language = 0; language < 2; ++language) {
            if (!WriteLanguage(language)) return "a language table could not be written";
            mTranslate.AddLanguageTable(language, vyn::io::CFileId(mTableFiles[language].c_str()));
        }
        mData.mResManager = &mRes;
        BenchRequire(mData.AddProvider(&mTranslate), "translation provider");
        mTranslate.SetLanguage(0);
        for (int i = 0; i < kWidgets; ++i)
            if (!AddWidget(i)) return "a widget's description could not be read";
        return nullptr;
    }
    // The temporary files go; the screen's graphics objects are left to the
    // end of the process.
    void RemoveFiles() const
    {
        for (const std::string& file : mTableFiles)
            if (!file.empty()) (void)::unlink(file.c_str());
        RemoveScreenFiles();
    }

    // The other language's table, loaded outside the timing.
    void ChangeLanguage(benchmark::State* state)
    {
        if (state) state->PauseTiming();
        mLanguage ^= 1;
        mTranslate.SetLanguage(static_cast<unsigned>(mLanguage));
        if (state) state->ResumeTiming();
    }

    // One frame after a language change: every widget ticks (a menu notices
    // the language there) and is drawn again.
    void DrawWidgets(benchmark::State* state)
    {
        ChangeLanguage(state);
        for (const auto& widget : mWidgets) widget->OnTick();
        mRoot->Clear();
        for (const auto& widget : mWidgets) widget->Draw(mRoot.get(), Vec(0, 0));
        mRoot->OnRender();
    }

    // The same texts straight through the text generator.
    void DrawDirect(benchmark::State* state)
    {
        ChangeLanguage(state);
        for (const TPeerText& t : mPeer[mLanguage]) {
            const auto* utf8 = reinterpret_cast<const unsigned char*>(t.mText.c_str());
            gui::CTextGen gen = mText.CreateTextGen(utf8, t.mBox, t.mAlignment, t.mEffect, nullptr, false);
            if (t.mTexture) {
                galTexture texture = gen.CreateTexture(&mContext, false);
                benchmark::DoNotOptimize(texture.Get());
            } else {
                gui::CText laidOut;
                benchmark::DoNotOptimize(gen.GenerateText(laidOut));
            }
        }
    }

    // Null when every widget shows, rendered, the text the peer renders for
    // the current language, in the same order; else what differs.
    const char* CheckSameTexts() const
    {
        static std::string sFailure;
        std::vector<std::string> shown;
        for (const auto& widget : mWidgets) {
            if (auto* menu = dynamic_cast<gui::CLabelMenu*>(widget.get())) {
                for (std::uint32_t o = 0; o < menu->GetLoadedOptionCount(); ++o) {
                    if (menu->GetOption(o)->GetSprite().mTexture.IsEmpty()) return "a menu option rendered no texture";
                    shown.emplace_back(menu->GetOption(o)->GetText());
                }
            } else if (auto* box = dynamic_cast<gui::CTextEntryBox*>(widget.get())) {
                shown.emplace_back(box->GetText());
            } else if (auto* label = dynamic_cast<gui::CTextLabel*>(widget.get())) {
                if (label->mScroller.mTexture.IsEmpty()) return "a label rendered no texture";
                shown.emplace_back(label->mLastText.c_str());
            }
        }
        const std::vector<TPeerText>& peer = mPeer[mLanguage];
        if (shown.size() != peer.size()) return "the widgets show another number of texts than the peer renders";
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != peer[i].mText) {
                sFailure = "widget text \"" + shown[i] + "\" against the peer's \"" + peer[i].mText + "\"";
                return sFailure.c_str();
            }
        return nullptr;
    }

private:
    // The text of `key` in `language`.
    static std::string Text(const std::string& key, int language) { return (language ? "Jouer " : "Play ") + key; }

    bool AddWidget(int i)
    {
        const float x = 20.0f + float(i % 5) * kCellW, y = 20.0f + float(i / 5) * kCellH;
        char place[96];
        std::snprintf(place, sizeof place, " .x %g .y %g .width %d .height %d ", x, y, kBoxW, kBoxH);
        std::string description;
        std::unique_ptr<gui::CControl> widget;
        const std::string key = "w" + std::to_string(i);
        if (i < kLabels + kButtons) {
            // Labels and buttons: the text key, stroked, left aligned.
            description = "{" + std::string(place) + ".text \"" + key + "\" }";
            if (i < kLabels)
                widget = std::make_unique<gui::CTextLabel>();
            else
                widget = std::make_unique<gui::CTextButton>();
            for (int language = 0; language < 2; ++language)
                mPeer[language].push_back(
                    {Text(key, language), {kBoxW, kBoxH}, gui::eTextAlignLeft, gui::eTextEffectStroke, true});
        } else if (i < kLabels + kButtons + kMenus) {
            description = "{" + std::string(place) + ".options [";
            for (int o = 0; o < kOptions; ++o) description += " \"" + key + "_" + std::to_string(o) + "\"";
            description += " ] }";
            widget = std::make_unique<gui::CLabelMenu>();
        } else {
            // A typed name: it does not translate.
            description = "{" + std::string(place) + ".text \"Player " + std::to_string(i) + "\" }";
            widget = std::make_unique<gui::CTextEntryBox>();
            for (int language = 0; language < 2; ++language)
                mPeer[language].push_back(
                    {"Player " + std::to_string(i), {512, 32}, gui::eTextAlignLeft, gui::eTextEffectNone, false});
        }
        auto doc = std::make_unique<res::CUnmanagedRes>();
        vyn::CMemInputStream in(description.data(), static_cast<unsigned int>(description.size()));
        if (!res::CTextParser::Load(&in, *doc)) return false;
        widget->Init(res::CResLock(doc.get()), &mContext, &mData);
        if (auto* menu = dynamic_cast<gui::CLabelMenu*>(widget.get())) {
            // Each option is rendered in a box as wide as its cell and as
            // high as its row, unstyled.
            const Vec cell = menu->GetOptionSize(0);
            for (int o = 0; o < kOptions; ++o)
                for (int language = 0; language < 2; ++language)
                    mPeer[language].push_back({Text(key + "_" + std::to_string(o), language),
                                               {int(cell.x), int(cell.y)},
                                               gui::eTextAlignLeft,
                                               gui::eTextEffectNone,
                                               true});
        }
        mDocs.push_back(std::move(doc));
        mWidgets.push_back(std::move(widget));
        return true;
    }

    // A language table { keys [...] offsets [...] data <texts> } with the
    // texts of every label, button and menu option.
    bool WriteLanguage(int language)
    {
        mTableFiles[language] = mFolder + "/lang" + std::to_string(language) + ".lang";
        res::EditRes doc;
        res::EditResRef root = doc.GetRoot();
        res::EditResRef keys = root.AddPair(HStr("keys"), res::Array()).mVal;
        res::EditResRef offsets = root.AddPair(HStr("offsets"), res::Array()).mVal;
        std::vector<char> data;
        auto add = [&](const std::string& key) {
            const std::string text = Text(key, language);
            if (!keys.Add(HStr(key.c_str())) || !offsets.Add(static_cast<unsigned>(data.size()))) return false;
            data.insert(data.end(), text.c_str(), text.c_str() + text.size() + 1);
            return true;
        };
        for (int i = 0; i < kLabels + kButtons + kMenus; ++i) {
            const std::string key = "w" + std::to_string(i);
            if (!add(key)) return false;
            for (int o = 0; o < kOptions; ++o)
                if (!add(key + "_" + std::to_string(o))) return false;
        }
        if (!root.AddPair(HStr("data"), res::BinArray(data.data(), 1, static_cast<std::uint32_t>(data.size()))))
            return false;
        res::CUnmanagedRes binary;
        return doc.Binarize(binary) &&
               res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(mTableFiles[language].c_str()), binary,
                            res::eCompressionNone, false);
    }

    gui::CGameDataManager mData;
    gui::CTranslate mTranslate{&mData};
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mDocs;
    std::vector<std::unique_ptr<gui::CControl>> mWidgets;
    std::vector<TPeerText> mPeer[2];
    int mLanguage = 0;
    std::string mTableFiles[2];
};

CScreen* gScreen = nullptr;
CScreen* gStarted = nullptr; // whether or not it started
const char* gFailure = nullptr;

CScreen* Get(benchmark::State& state)
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto* s = new CScreen();
        gStarted = s;
        gFailure = s->Init();
        if (!gFailure) {
            // Both languages, each after a change.
            for (int frame = 0; frame < 2; ++frame) {
                s->DrawWidgets(nullptr);
                if (const char* differs = s->CheckSameTexts()) {
                    std::fprintf(stderr, "widgets: %s\n", differs);
                    std::abort();
                }
            }
            gScreen = s;
        }
        // A screen that failed to start is left alone: its GL objects may
        // be half made.
    }
    if (!gScreen) state.SkipWithError(gFailure ? gFailure : "the screen did not start");
    return gScreen;
}

void BM_StockWidgetsAfterLanguageChange_Widgets(benchmark::State& state)
{
    CScreen* s = Get(state);
    if (!s) return;
    for (auto _ : state) s->DrawWidgets(&state);
}

void BM_StockWidgetsAfterLanguageChange_TextGen(benchmark::State& state)
{
    CScreen* s = Get(state);
    if (!s) return;
    for (auto _ : state) s->DrawDirect(&state);
}

} // namespace

BENCHMARK(BM_StockWidgetsAfterLanguageChange_Widgets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StockWidgetsAfterLanguageChange_TextGen)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!qor::vyn::Init(nullptr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gStarted) gStarted->RemoveFiles();
    return 0;
}
