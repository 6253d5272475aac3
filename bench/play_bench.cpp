// A headless frame of play against the empty rink's frame.
//
// The program's frame: the whole game run headless (drawn off screen, one
// game update of 50 ms a frame), its frames timed while the wave
// "full.wave" plays (six defenders on patrol, the goalkeeper, three score
// patches, two barriers and a shot area) against its frames while
// "empty.wave" plays (the same rink, HUD and play states with nobody on the
// ice but the player). Each run is one start of the program; the time is
// the median frame of a window of settled frames.
//
// The dressed frame: the same program at 960 x 640 while "full.wave" plays
// in the arena (stands and crowd, glass, figures, their shadows and
// reflections in the ice), the median frame of a window against one of its
// frames recorded through the GL dispatch table and replayed by plain GL
// calls (BenchGlFrame.h): the same triangles in the same passes, the same
// picture. Each frame's time is split where its drawing starts (its first
// clear): before it the update, after it the drawing, both medians of the
// window.
//
// The module's frame: one second of skating (20 game updates) of the game
// module alone with that wave on the ice, against the same second with only
// the player and the puck; no graphics, no input. This is what play's own
// logic costs over the empty rink's, without the drawing that dominates a
// frame of the program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchGameRink.h"
#include "BenchGlFrame.h"
#include "BenchRequire.h"
#include "game/BrevinarGame.h"
#include "game/Playfield.h"
#include "game/WaveRecords.h"
#include "game/entities/Player.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/platform/Folders.h"
#include "vyn/app/IApplication.h"

using namespace qor;

namespace {

constexpr int kUpdates = 20; // one second of play
constexpr EPlayState kSkating = EPlayState::Skating;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

TPolyline Square(float cx, float cy, float half, const char* name, bool closedRing)
{
    TPolyline p;
    if (name) p.mName = HStr(name);
    for (const GVec3<float>& o : {GVec3<float>(-half, -half, 0), GVec3<float>(half, -half, 0),
                                  GVec3<float>(half, half, 0), GVec3<float>(-half, half, 0)})
        (void)p.mPoints.push_back(GVec3<float>(cx + o.x, cy + o.y, 0.0f));
    // A barrier's perimeter repeats its first point; a path is closed by flag.
    if (!closedRing) (void)p.mPoints.push_back(p.mPoints[0]);
    p.mClosed = closedRing;
    return p;
}

// The full wave: every pool defender on a patrol of its own ahead of the
// player, the goalkeeper playing, patches and barriers in the middle of the
// rink, one shot area before the goal.
TWaveData FullWave()
{
    static const char* const kPaths[] = {"p0", "p1", "p2", "p3", "p4", "p5"};
    TWaveData w;
    w.mWaveTime = 600000;
    for (std::uint32_t i = 0; i < TWaveData::kMaxDefenders; ++i) {
        const float cx = 10.0f + 5.0f * static_cast<float>(i);
        const float cy = 30.0f + 9.0f * static_cast<float>(i);
        (void)w.mPaths.push_back(Square(cx, cy, 3.0f, kPaths[i], true));
        TWaveDefender d;
        d.mPosition = GVec3<float>(cx - 3.0f, cy - 3.0f, 0.0f);
        d.mAwarenessRadius = 12.0f;
        d.mInterceptionRadius = 6.0f;
        d.mPatrolPath = HStr(kPaths[i]);
        (void)w.mDefenders.push_back(d);
    }
    for (int i = 0; i < 3; ++i) {
        TWaveScorePatch p;
        p.mWidth = 2.0f;
        p.mDepth = 2.0f;
        p.mPosition = GVec3<float>(12.0f + 10.0f * static_cast<float>(i), 50.0f, 0.01f);
        p.mScore = 50;
        (void)w.mScorePatches.push_back(p);
    }
    (void)w.mBarriers.push_back(Square(14.0f, 70.0f, 2.0f, nullptr, false));
    (void)w.mBarriers.push_back(Square(30.0f, 75.0f, 2.0f, nullptr, false));
    TShootArea a;
    a.mMinX = 16.0f;
    a.mMinY = 93.5f;
    a.mWidth = 12.0f;
    a.mDepth = 6.0f;
    a.mScore = 200;
    (void)w.mShootAreas.push_back(a);
    return w;
}

// A game module loaded as the loader does, without graphics or
// configuration files, in skating.
struct TGame {
    explicit TGame(bool full)
    {
        mGame.CreatePlayerObject();
        mGame.AdoptPlayfield(new CPlayfield(benchrink::Rink(), nullptr));
        mGame.LoadPlayer();
        if (full) {
            mGame.LoadGoalkeeper();
            mGame.LoadDefenders();
            mGame.StartupWave(FullWave());
        } else {
            TWaveData empty;
            empty.mWaveTime = 600000;
            mGame.StartupWave(empty);
        }
        mGame.LoadProcessEnd();
        mGame.SetLives(3);
    }
    ~TGame() { mGame.OnLeave(); }
    void Second()
    {
        mGame.RestartWave();
        mGame.SetState(kSkating);
        for (int u = 0; u < kUpdates; ++u) mGame.Step(50);
    }
    CBrevinarGame mGame;
};

void Run(benchmark::State& state, bool full)
{
    BenchRequire(benchrink::Started(), "runtime");
    auto game = std::make_unique<TGame>(full);
    BenchRequire(game->mGame.IsLoaded() && game->mGame.GetPlayer(), "the game module loaded");
    game->Second();
    BenchRequire(game->mGame.GetState() == kSkating, "a second of skating without an outcome");
    for (auto _ : state) {
        game->Second();
        benchmark::DoNotOptimize(game->mGame.GetPlayer()->mPos);
    }
}

void BM_PlayFrame_FullWave(benchmark::State& state) { Run(state, true); }
void BM_PlayFrame_EmptyRink(benchmark::State& state) { Run(state, false); }

// ---- The program's frame ----------------------------------------------------

constexpr std::uint32_t kSettle = 30;  // frames let pass before timing
constexpr std::uint32_t kWindow = 200; // frames timed

struct TProgramRun {
    std::uint32_t mFrom = 0; // the first frame of the window (0: not yet known)
    std::chrono::steady_clock::time_point mLast;
    std::vector<double> mFrameSeconds;
    bool mPlayed = false; // the wave was loaded in the window
};

qor::CBrevinarGame* GameOf(qor::CGameApp& app)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    const int id = modules ? modules->GetGameModuleIDFromName(HStr("Game")) : -1;
    return modules ? static_cast<qor::CBrevinarGame*>(modules->GetGameModule(id)) : nullptr;
}

void OnProgramFrame(void* user, std::uint32_t frame, qor::sal::app::sdl::CSdlShell& shell)
{
    auto& run = *static_cast<TProgramRun*>(user);
    const auto now = std::chrono::steady_clock::now();
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    if (frame == 2) {
        // The wave test gives lives enough that the wave goes on whatever
        // the defenders do.
        if (auto* states = app->GetService<qor::CGameStates>()) (void)states->RaiseAction(HStr("PLAY"));
    }
    const qor::CBrevinarGame* game = GameOf(*app);
    const bool ready = game && game->IsLoaded();
    if (run.mFrom == 0 && ready) run.mFrom = frame + kSettle;
    if (run.mFrom != 0 && frame > run.mFrom && run.mFrameSeconds.size() < kWindow) {
        run.mFrameSeconds.push_back(std::chrono::duration<double>(now - run.mLast).count());
        run.mPlayed = run.mPlayed || (game && game->IsLoaded());
    }
    run.mLast = now;
}

// The built data as the read folder, a fresh folder for the saves.
bool UseData()
{
    static std::string sSave;
    if (sSave.empty()) {
        char name[] = "/tmp/qorhockey_bench_XXXXXX";
        const char* made = mkdtemp(name);
        if (!made) return false;
        sSave = std::string(made) + "/";
    }
    return qor::sal::SetAppReadPath(QOR_BENCH_DATA_DIR) && qor::sal::SetAppWritePath(sSave.c_str());
}

void RunProgram(benchmark::State& state, const char* wave)
{
    BenchRequire(UseData(), "the data and save folders");
    for (auto _ : state) {
        TProgramRun run;
        qor::sal::app::sdl::CSdlShell shell(&qor::vyn::app::IApplication::Create,
                                            &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnProgramFrame, &run);
        qor::sal::app::sdl::TShellOptions options;
        options.mHeadless = true;
        options.mFrames = 60 + kSettle + kWindow;
        options.mWidth = 480;
        options.mHeight = 320;
        options.mStepMs = 50;
        // The wave and the seed reach play as the program's own options.
        std::string waveName = wave;
        char name[] = "qorhockey", seedOption[] = "--seed", seed[] = "66", waveOption[] = "--wave";
        char* argv[] = {name, seedOption, seed, waveOption, waveName.data(), nullptr};
        BenchRequire(shell.Run(5, argv, options) == 0, "the program ran");
        BenchRequire(run.mFrameSeconds.size() == kWindow, "a whole window of frames");
        BenchRequire(run.mPlayed, "the wave played in the window");
        std::vector<double> frames = run.mFrameSeconds;
        std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
        state.SetIterationTime(frames[frames.size() / 2]);
    }
}

void BM_PlayFrame_Program_FullWave(benchmark::State& state) { RunProgram(state, "full.wave"); }
void BM_PlayFrame_Program_EmptyRink(benchmark::State& state) { RunProgram(state, "empty.wave"); }

// ---- The dressed frame against its plain replay -------------------------------

constexpr int kDressedW = 960, kDressedH = 640;
constexpr std::uint32_t kDressedWindow = 120;

struct TDressedRun {
    std::uint32_t mFrom = 0; // the first frame of the window (0: not yet known)
    std::chrono::steady_clock::time_point mLast;
    std::vector<double> mFrameSeconds, mUpdateSeconds, mDrawSeconds;
    std::vector<benchgl::TOp> mOps;
    benchgl::TReplay mReplay;
    bool mDone = false;
};

// The first clear of each frame: where its drawing starts.
std::chrono::steady_clock::time_point gFirstClear;
bool gCleared = false;
qor::sal::gles::TDispatch gClearTimer;
const qor::sal::gles::TDispatch* gBeforeTimer = nullptr;

void GL_APIENTRY TimedClear(GLbitfield mask)
{
    if (!gCleared) {
        gFirstClear = std::chrono::steady_clock::now();
        gCleared = true;
    }
    qor::sal::gles::Real().Clear(mask);
}

void OnDressedFrame(void* user, std::uint32_t frame, qor::sal::app::sdl::CSdlShell& shell)
{
    auto& run = *static_cast<TDressedRun*>(user);
    const auto now = std::chrono::steady_clock::now();
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app || run.mDone) return;
    if (frame == 2)
        if (auto* states = app->GetService<qor::CGameStates>()) (void)states->RaiseAction(HStr("PLAY"));
    const qor::CBrevinarGame* game = GameOf(*app);
    if (run.mFrom == 0 && game && game->IsLoaded()) run.mFrom = frame + kSettle;
    const std::uint32_t last = run.mFrom + kDressedWindow;
    if (run.mFrom != 0 && frame > run.mFrom && frame <= last) {
        BenchRequire(game && game->IsLoaded(), "the wave plays through the window");
        run.mFrameSeconds.push_back(std::chrono::duration<double>(now - run.mLast).count());
        BenchRequire(gCleared, "every frame of the window clears");
        run.mUpdateSeconds.push_back(std::chrono::duration<double>(gFirstClear - run.mLast).count());
        run.mDrawSeconds.push_back(std::chrono::duration<double>(now - gFirstClear).count());
    }
    if (run.mFrom != 0 && frame == run.mFrom) {
        gClearTimer = qor::sal::gles::Real();
        gClearTimer.Clear = &TimedClear;
        gBeforeTimer = qor::sal::gles::SetDispatch(&gClearTimer);
    }
    if (run.mFrom != 0 && frame == last) {
        (void)qor::sal::gles::SetDispatch(gBeforeTimer);
        benchgl::StartRecording(run.mOps);
    } else if (run.mFrom != 0 && frame == last + 1) {
        benchgl::StopRecording();
        run.mReplay = benchgl::ReplayAndTime(shell, std::move(run.mOps), kDressedW, kDressedH, kDressedWindow);
        run.mDone = true;
        shell.Quit();
    }
    gCleared = false;
    run.mLast = std::chrono::steady_clock::now();
}

void RunDressed(benchmark::State& state, bool plain)
{
    BenchRequire(UseData(), "the data and save folders");
    for (auto _ : state) {
        TDressedRun run;
        qor::sal::app::sdl::CSdlShell shell(&qor::vyn::app::IApplication::Create,
                                            &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnDressedFrame, &run);
        qor::sal::app::sdl::TShellOptions options;
        options.mHeadless = true;
        options.mFrames = 120 + kSettle + kDressedWindow;
        options.mWidth = kDressedW;
        options.mHeight = kDressedH;
        options.mStepMs = 50;
        char name[] = "qorhockey", seedOption[] = "--seed", seed[] = "66", waveOption[] = "--wave",
             wave[] = "full.wave";
        char* argv[] = {name, seedOption, seed, waveOption, wave, nullptr};
        BenchRequire(shell.Run(5, argv, options) == 0, "the program ran");
        const benchgl::TReplay& replay = run.mReplay;
        BenchRequire(run.mDone && run.mFrameSeconds.size() == kDressedWindow &&
                         replay.mPlainSeconds.size() == kDressedWindow,
                     "a whole window of frames on both sides");
        if (replay.mWorstChannel > 1) {
            std::fprintf(stderr, "dressed frame: the plain frame differs from the program's by %d in a channel\n",
                         replay.mWorstChannel);
            std::abort();
        }
        state.SetIterationTime(benchgl::Median(plain ? replay.mPlainSeconds : run.mFrameSeconds));
        if (!plain) {
            // Microseconds, as the rows are reported.
            state.counters["update_us"] = 1e6 * benchgl::Median(run.mUpdateSeconds);
            state.counters["draw_us"] = 1e6 * benchgl::Median(run.mDrawSeconds);
        }
        state.counters["draws"] = static_cast<double>(replay.mDraws);
        state.counters["triangles"] = static_cast<double>(replay.mTriangles);
    }
}

void BM_PlayFrame_Dressed_Program(benchmark::State& state) { RunDressed(state, false); }
void BM_PlayFrame_Dressed_PlainGL(benchmark::State& state) { RunDressed(state, true); }

} // namespace

BENCHMARK(BM_PlayFrame_Dressed_Program)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrame_Dressed_PlainGL)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrame_Program_FullWave)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrame_Program_EmptyRink)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrame_FullWave);
BENCHMARK(BM_PlayFrame_EmptyRink);
BENCHMARK_MAIN();
