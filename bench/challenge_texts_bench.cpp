// The challenge screens' rank and time texts against {fmt} (libfmt-dev)
// formatting the same texts, over 20,000 values: the challenge menu's and
// the results' rank texts ("-", "999", "1.5K+", "1.0K+", "3M+") and the
// "mm:ss.hh" time texts. Ours end as interned names, as the screens keep
// them; the peer's as std::string. Both sides are checked once, outside the
// timing, to give the same texts.
#include "BenchRequire.h"
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/ZFGameModes.h"
#include "game/menus/ChallengeRankings.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;

// A fixed pseudo-random set of ranks and times feeds four benchmarks: two run the engine's
// converters, two run PeerRank and PeerTime, which follow the same rules through {fmt}. main
// builds the shared fixture first, which also starts the vyn runtime, then compares both sides
// value by value and starts the benchmarks only when every text matches. The fixture is a
// function-local static, so all four benchmarks read the same inputs in the same order.
constexpr int kValues = 20000;

struct TFixture {
    std::vector<std::uint32_t> mRanks;
    std::vector<float> mSeconds;
    TFixture()
    {
        // Callers get their values through Fixture(), so starting the runtime here puts it ahead
        // of every engine conversion.
        BenchRequire(vyn::Init(nullptr), "runtime");
        std::uint32_t x = 12345u;
        for (int i = 0; i < kValues; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run.
            x = x * 1664525u + 1013904223u;
            // A third below a thousand, the rest thousands and millions.
            const std::uint32_t r = x >> 8;
            // r has 24 bits, at most 16,777,215, so each remainder can take its full range. The
            // first group can also give 0, which covers the "-" text.
            mRanks.push_back(i % 3 == 0 ? r % 1000u : i % 3 == 1 ? r % 1000000u : r % 5000000u);
            // Gives 0.00 to 5999.99 seconds, that is up to 99:59.99, so the minutes stay within
            // two digits.
            mSeconds.push_back(static_cast<float>(r % 600000u) / 100.0f);
        }
    }
};

TFixture& Fixture()
{
    static TFixture f;
    return f;
}

// The same rule with {fmt}: the number as "{:f}", cut to one to three
// characters, then the unit.
std::string PeerRank(std::uint32_t rank, ERankRule rule)
{
    if (rank == 0) return "-";
    if (rank < 1000) return fmt::format("{}", rank);
    const bool thousands = rank < 1000000;
    // Rank 12,345 gives v = 12.345, printed as "12.345000" and cut to "12", then "12K+". Cutting
    // never rounds up: 1,999 becomes "1.9K+".
    const float v = static_cast<float>(rank) / (thousands ? 1000.0f : 1000000.0f);
    fmt::memory_buffer number;
    fmt::format_to(std::back_inserter(number), "{:f}", v);
    // Three characters suit both "150" and "1.5". The two-digit case takes 2 so that the text
    // doesn't end in a bare point.
    std::size_t taken = 3;
    if (v >= 100.0f)
        taken = 3;
    else if (v >= 10.0f)
        taken = 2;
    else if (v == 1.0f || (rule == ERankRule::Menu && number[2] == '0'))
        taken = 1;
    return fmt::format("{}{}", std::string_view(number.data(), taken), thousands ? "K+" : "M+");
}

std::string PeerTime(float seconds)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes
    // zero.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    // The cap keeps the minutes, at most 166,666, well inside int for the cast below.
    if (seconds > 1.0e7f) seconds = 1.0e7f;
    const int minutes = static_cast<int>(seconds / 60.0f);
    const float rest = seconds - 60.0f * static_cast<float>(minutes);
    const int whole = static_cast<int>(rest);
    // Truncates, never rounds, so the hundredths can't reach 100. For 83.5 seconds: 1 minute, rest
    // 23.5, whole 23, hundredths 50, text "01:23.50".
    const int hundredths = static_cast<int>((rest - std::floor(rest)) * 100.0f);
    std::string text = fmt::format("{:02}:{:02}.{:02}", minutes, whole, hundredths);
    // From 100 minutes on the text outgrows eight characters and loses its tail: 6000 seconds
    // gives "100:00.00", cut to "100:00.0".
    if (text.size() > 8) text.resize(8);
    return text;
}

void BM_RankTexts(benchmark::State& state)
{
    const TFixture& f = Fixture();
    for (auto _ : state)
        for (std::uint32_t r : f.mRanks) {
            benchmark::DoNotOptimize(RankText(r, ERankRule::Menu));
            benchmark::DoNotOptimize(RankText(r, ERankRule::Results));
        }
    // Each value is converted twice, once per rule, hence the factor 2.
    state.SetItemsProcessed(state.iterations() * kValues * 2);
}
BENCHMARK(BM_RankTexts)->Unit(benchmark::kMicrosecond);

void BM_FmtRankTexts(benchmark::State& state)
{
    const TFixture& f = Fixture();
    for (auto _ : state)
        for (std::uint32_t r : f.mRanks) {
            benchmark::DoNotOptimize(PeerRank(r, ERankRule::Menu));
            benchmark::DoNotOptimize(PeerRank(r, ERankRule::Results));
        }
    state.SetItemsProcessed(state.iterations() * kValues * 2);
}
BENCHMARK(BM_FmtRankTexts)->Unit(benchmark::kMicrosecond);

void BM_TimeTexts(benchmark::State& state)
{
    const TFixture& f = Fixture();
    for (auto _ : state)
        for (float s : f.mSeconds) benchmark::DoNotOptimize(CZFGameModes::ConvertTimeToStrId(s));
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_TimeTexts)->Unit(benchmark::kMicrosecond);

void BM_FmtTimeTexts(benchmark::State& state)
{
    const TFixture& f = Fixture();
    for (auto _ : state)
        for (float s : f.mSeconds) benchmark::DoNotOptimize(PeerTime(s));
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_FmtTimeTexts)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const TFixture& f = Fixture();
    for (std::uint32_t r : f.mRanks)
        for (ERankRule rule : {ERankRule::Menu, ERankRule::Results})
            if (PeerRank(r, rule) != RankText(r, rule).c_str()) {
                std::fprintf(stderr, "rank %u: ours %s, {fmt} %s\n", r, RankText(r, rule).c_str(),
                             PeerRank(r, rule).c_str());
                return EXIT_FAILURE;
            }
    for (float s : f.mSeconds)
        if (PeerTime(s) != CZFGameModes::ConvertTimeToStrId(s).c_str()) {
            std::fprintf(stderr, "time %f: ours %s, {fmt} %s\n", static_cast<double>(s),
                         CZFGameModes::ConvertTimeToStrId(s).c_str(), PeerTime(s).c_str());
            return EXIT_FAILURE;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
