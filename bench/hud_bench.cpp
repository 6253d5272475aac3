// The in-game HUD's frame on a bare GUI (no device: the batches keep their
// sprite vertices and draw lists, nothing is uploaded), each against a
// peer on the same work: a frame with every label animating, so that all
// three batches are refilled, against a plain loop writing the same sprite
// quads into an array; and a frame in which nothing changed against the
// HUD's empty frame (the same calls with no sprites loaded).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "game/BrevinarHUD.h"
#include "gfx/gui/CGui.h"
#include "gfx/gui/GuiSpriteQuad.h"
#include "gfx/root/CAPI.h"
#include "gui/game/Settings.h"
#include "res/CRes.h"
#include "res/parser.h"
#include "vyn/mem/memory.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

const char* const kLayout = R"({
    .hudTopPos [ 448 8 ] .hudWaveOffset [ -160 0 ] .hudLifeOffset [ 112 0 ] .hudLabelsSize [ 96 32 ]
    .hudNumberSize [ 24 32 ] .hudTimerOffset [ 32 16 ] .hudTimerNumberGap 0 .hudSeparatorOffset [ 28 12 ]
    .hudSeparatorStride 4 .messagesScale 1 .showboatBonusPos [ 440 200 ] .scorePos [ 24 64 ]
    .scoreFinalPos [ 24 64 ] .multiplierPos [ 24 104 ] .multiplierFinalPos [ 24 104 ] .multGainedPos [ 420 260 ]
    .multGainedFinalPos [ 24 104 ] .multGainedSpeed [ 600 300 ] .waveTitlePos [ 280 240 ] .waveTitleSize [ 400 96 ]
    .centeredMessagePos [ 280 240 ] .timeExpiredPos [ 230 240 ] .timeExpiredSize [ 500 96 ]
    .outOfBoundsPos [ 230 240 ] .outOfBoundsSize [ 500 96 ] .gameOverPos [ 280 240 ] .patchMessagePos [ 400 180 ]
    .patchBonusPos [ 440 220 ] .patchBonusSpeed [ 500 400 ] .scoreGainedPos [ 440 300 ]
    .scoreGainedSpeed [ 600 500 ] .miscScorePos [ 440 320 ] .miscScoreSpeed [ 600 500 ]
    .nearMissLabelSize [ 130 25 ] .actionLabelSize [ 120 25 ]
    .showboatMovement [ { .endPos [ 520 140 ] .currentPos [ 440 200 ] .speed [ 160 120 ] }
                        { .endPos [ 520 260 ] .currentPos [ 440 200 ] .speed [ 160 120 ] } ] })";

class CDoc : public res::CBinRes {
public:
    ~CDoc() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

struct TWorld {
    TWorld()
    {
        (void)vyn::Init(nullptr);
        root = vyn::mem::New<gfx::CAPI>();
        root->AddRef();
        auto* g = vyn::mem::New<gfx::CGui>();
        (void)g->Init(root);
        gui = gfxGui(g);
        vyn::CMemInputStream in(kLayout, static_cast<unsigned int>(std::char_traits<char>::length(kLayout)));
        (void)res::CTextParser::Load(&in, doc);
        settings = new gui::CSettings(HStrNS("Option"));
        settings->SetString(HStrNS("life_count"), "3");
        settings->SetString(HStrNS("current_wave"), "4");
        settings->SetInt(HStrNS("multiplier_time_out"), 2500);
        input = new CInputManager(res::CResLock(), gfxGuiSpriteDesc{});
    }
    THUDServices Services()
    {
        THUDServices s;
        s.mGui = gui;
        s.mSettings = settings;
        s.mDisplayWidth = 960.0f;
        return s;
    }
    gfx::CAPI* root = nullptr;
    gfxGui gui;
    CDoc doc;
    gui::CSettings* settings = nullptr;
    CInputManager* input = nullptr;
};

TWorld& World()
{
    static TWorld* sWorld = new TWorld; // lives to the end of the program
    return *sWorld;
}

// A HUD with every label shown: the centred message, the numbers, the
// words and the two flying labels.
struct THUD {
    THUD() : hud(World().input, World().Services(), res::CResLock(&World().doc))
    {
        hud.LoadSprites();
        const GVec2<float> at(100, 100), box(400, 96), target(20, 60), speed(600, 500);
        const struct {
            CBrevinarHUD::EHUDLabel label;
            const char* text;
        } shown[] = {
            {CBrevinarHUD::HUD_LABEL_CENTERED, "WAVE 4"},  {CBrevinarHUD::HUD_LABEL_SCORE, "1234567"},
            {CBrevinarHUD::HUD_LABEL_MULTIPLIER, "x12"},   {CBrevinarHUD::HUD_LABEL_SHOT_SCORE, "250"},
            {CBrevinarHUD::HUD_LABEL_ACTION, "DEKE!"},     {CBrevinarHUD::HUD_LABEL_RHYTHM_BONUS, "RYTHM BONUS!!"},
            {CBrevinarHUD::HUD_LABEL_SCORE_GAINED, "500"}, {CBrevinarHUD::HUD_LABEL_MULT_GAINED, "x3"}};
        for (const auto& s : shown) hud.ShowMessage(s.label, HStrNS(s.text), at, box, 7, 0.0f, target, speed);
        hud.mTopBarShown = hud.mTimerShown = hud.mControlsShown = true;
        hud.mMultFadeStep = CBrevinarHUD::MULT_WARNING;
    }
    // Every label half-faded and marked, the glow pulsing and the timer
    // changed: all three batches refill.
    void Stir(int frame)
    {
        for (std::uint32_t k = 0; k < CBrevinarHUD::kLabels; ++k)
            hud.mSprites[CBrevinarHUD::kLabelEntry + k].second = {0.5f, true};
        hud.SetGlowState(CBrevinarHUD::GLOW_PULSE);
        hud.mTimerText = frame & 1 ? HStrNS("12:34") : HStrNS("12:35");
    }
    std::uint32_t Drawn() const
    {
        return hud.mMarkBatch.Get()->GetSpriteCount() + hud.mTimerBatch.Get()->GetSpriteCount() +
               hud.mTextBatch.Get()->GetSpriteCount();
    }
    CBrevinarHUD hud;
};

void BM_HUDFrame_AllLabels(benchmark::State& state)
{
    THUD h;
    int frame = 0;
    for (auto _ : state) {
        h.Stir(++frame);
        h.hud.Render(1.0f / 60.0f);
    }
    state.counters["sprites"] = h.Drawn();
}
BENCHMARK(BM_HUDFrame_AllLabels);

// The same number of quads as the HUD frame draws, written straight into a
// vertex array: position, texture corner and colour of each corner.
void BM_HUDFrame_PlainQuads(benchmark::State& state)
{
    THUD h;
    h.Stir(1);
    h.hud.Render(1.0f / 60.0f);
    const std::uint32_t n = h.Drawn();
    std::vector<gfx::TGuiSpriteVertex> vertices(n * 4u);
    std::vector<std::uint16_t> indices;
    indices.reserve(n * 6u);
    float alpha = 0.5f;
    for (auto _ : state) {
        alpha = alpha > 0.9f ? 0.1f : alpha + 0.01f;
        indices.clear();
        for (std::uint32_t i = 0; i < n; ++i) {
            const float x = float(i * 13 % 900), y = float(i * 7 % 600);
            const GVec4<float> color(1, 1, 1, alpha);
            vertices[i * 4 + 0] = gfx::TGuiSpriteVertex(GVec3<float>(x, y, 0), GVec2<float>(0, 0), color);
            vertices[i * 4 + 1] = gfx::TGuiSpriteVertex(GVec3<float>(x + 16, y, 0), GVec2<float>(1, 0), color);
            vertices[i * 4 + 2] = gfx::TGuiSpriteVertex(GVec3<float>(x, y + 16, 0), GVec2<float>(0, 1), color);
            vertices[i * 4 + 3] = gfx::TGuiSpriteVertex(GVec3<float>(x + 16, y + 16, 0), GVec2<float>(1, 1), color);
            const std::uint16_t v = static_cast<std::uint16_t>(i * 4);
            for (std::uint16_t k : {v, std::uint16_t(v + 1), std::uint16_t(v + 2), std::uint16_t(v + 2),
                                    std::uint16_t(v + 1), std::uint16_t(v + 3)})
                indices.push_back(k);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["sprites"] = n;
}
BENCHMARK(BM_HUDFrame_PlainQuads);

// Everything shown, hidden again and settled (two seconds of frames): no
// batch is refilled; with `unload` the sprites are then unloaded.
void Settled(benchmark::State& state, bool unload)
{
    THUD h;
    h.hud.HideInGameMessages();
    h.hud.mMultFadeStep = CBrevinarHUD::MULT_HIDDEN;
    for (int i = 0; i < 120; ++i) h.hud.Render(1.0f / 60.0f);
    if (unload) h.hud.UnloadSprites();
    for (auto _ : state) h.hud.Render(1.0f / 60.0f);
}

void BM_HUDFrame_Quiet(benchmark::State& state) { Settled(state, false); }
BENCHMARK(BM_HUDFrame_Quiet);

// The same frame with nothing loaded: the HUD's calls over empty entries.
void BM_HUDFrame_Empty(benchmark::State& state) { Settled(state, true); }
BENCHMARK(BM_HUDFrame_Empty);

} // namespace

BENCHMARK_MAIN();
