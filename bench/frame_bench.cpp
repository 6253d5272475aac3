// A steady frame of the program's first screen (the title over the rink)
// against the same frame drawn by a minimal OpenGL ES 2.0 program.
//
// The program's frame: the whole game run headless at 960 x 640 (drawn off
// screen, the clock stepped by 50 ms a frame) on its first screen; once the
// title has settled, the median wall time between frames of a window.
//
// The plain frame: one frame of the program recorded through the GL dispatch
// table and replayed by plain GL calls on the same context (BenchGlFrame.h);
// its picture must match the recorded frame's. Both are wall-clock times:
// the software rasteriser draws in threads of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "BenchGlFrame.h"
#include "BenchRequire.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/platform/Folders.h"
#include "vyn/app/IApplication.h"

using namespace qor;

namespace {

constexpr int kWidth = 960, kHeight = 640;
constexpr std::uint32_t kSettle = 60;  // frames before timing: the title has slid in
constexpr std::uint32_t kWindow = 120; // frames timed on each side

// ---- The program's run ----------------------------------------------------------

using benchgl::Median;

struct TTitleRun {
    std::chrono::steady_clock::time_point mLast;
    std::vector<double> mFrameSeconds; // the program's frames, in the window
    std::vector<benchgl::TOp> mOps;
    benchgl::TReplay mReplay;
};

constexpr std::uint32_t kRecordAt = kSettle + kWindow + 1; // the frame recorded

void OnTitleFrame(void* user, std::uint32_t frame, sal::app::sdl::CSdlShell& shell)
{
    auto& run = *static_cast<TTitleRun*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (frame > kSettle && frame <= kSettle + kWindow)
        run.mFrameSeconds.push_back(std::chrono::duration<double>(now - run.mLast).count());
    run.mLast = now;
    if (frame == kRecordAt - 1) {
        benchgl::StartRecording(run.mOps);
        return;
    }
    if (frame != kRecordAt) return;
    benchgl::StopRecording();
    run.mReplay = benchgl::ReplayAndTime(shell, std::move(run.mOps), kWidth, kHeight, kWindow);
    shell.Quit();
}

// The built data as the read folder, a fresh folder for the saves.
bool UseData()
{
    static std::string sSave;
    if (sSave.empty()) {
        char name[] = "/tmp/qorhockey_frame_XXXXXX";
        const char* made = mkdtemp(name);
        if (!made) return false;
        sSave = std::string(made) + "/";
    }
    return sal::SetAppReadPath(QOR_BENCH_DATA_DIR) && sal::SetAppWritePath(sSave.c_str());
}

void RunTitle(benchmark::State& state, bool plain)
{
    BenchRequire(UseData(), "the data and save folders");
    for (auto _ : state) {
        TTitleRun run;
        sal::app::sdl::CSdlShell shell(&vyn::app::IApplication::Create, &vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnTitleFrame, &run);
        sal::app::sdl::TShellOptions options;
        options.mHeadless = true;
        options.mFrames = kRecordAt + 1;
        options.mWidth = kWidth;
        options.mHeight = kHeight;
        options.mStepMs = 50;
        char name[] = "qorhockey";
        char* argv[] = {name, nullptr};
        BenchRequire(shell.Run(1, argv, options) == 0, "the program ran");
        const benchgl::TReplay& replay = run.mReplay;
        BenchRequire(run.mFrameSeconds.size() == kWindow && replay.mPlainSeconds.size() == kWindow,
                     "a whole window of frames on both sides");
        BenchRequire(replay.mDraws > 0, "the recorded frame draws");
        if (replay.mWorstChannel > 1) {
            std::fprintf(stderr, "title frame: the plain frame differs from the program's by %d in a channel\n",
                         replay.mWorstChannel);
            std::abort();
        }
        state.SetIterationTime(Median(plain ? replay.mPlainSeconds : run.mFrameSeconds));
        state.counters["draws"] = static_cast<double>(replay.mDraws);
        state.counters["triangles"] = static_cast<double>(replay.mTriangles);
        state.counters["worst_channel"] = replay.mWorstChannel;
    }
}

void BM_TitleFrame_Program(benchmark::State& state) { RunTitle(state, false); }
void BM_TitleFrame_PlainGL(benchmark::State& state) { RunTitle(state, true); }

} // namespace

// Wall-clock times measured by the benchmark itself: one start of the
// program per iteration, the median of a window of frames.
BENCHMARK(BM_TitleFrame_Program)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleFrame_PlainGL)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
