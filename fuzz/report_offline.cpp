// libFuzzer target: the bytes as a community's offline report file. The
// store loads it, a resend for the logged-in player runs to its end through
// a system that accepts every other report, and a new report is stored; the
// file the store writes must load again with that report in it.
// Coverage: engine/src/com/CReportOffLine.cpp engine/src/com/OffLineFile.cpp
#include <cstddef>
#include <cstdint>

#include "FuzzComFolder.h"
#include "FuzzComSystem.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;
using fuzzcom::HStr;
using fuzzcom::Require;

// Every accepted report rewrites the whole file: keep the inputs small.
constexpr std::size_t kMaxInput = 1 << 14;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    const char* folder = fuzzcom::SaveFolder();
    fuzzcom::WriteFile(std::string(folder) + "/ROffLineV1_fuzz_0.cfg", data, size);

    auto* impl = vyn::mem::New<fuzzcom::CSystem>();
    comSystem system(impl);
    impl->LogIn("P1");
    com::CReportOffLine store;
    vynQueueManager none;
    Require(store.Init(HStr("fuzz"), 0, folder, none));
    store.SetSystem(system);
    const comQuery resend = store.CreateQuery(HStr("ReportOffLine"), nullptr, {});
    Require(resend.IsOk());
    // Each report takes at most three passes of the two managers.
    const unsigned passes = 3 * store.PendingCount() + 8;
    for (unsigned i = 0; i < passes && !resend.IsFinished(); ++i) {
        store.QueryMgr().Get()->Update();
        impl->mQueries.Get()->Update();
    }
    Require(resend.IsFinished());

    res::CUnmanagedRes params;
    dtl::vector<long long> values;
    Require(values.push_back(7) != nullptr);
    com::CreateReportScoreParams(&params, HStr("P1"), HStr("points"), &values);
    Require(store.Save(HStr("ReportScore"), &params));
    Require(store.LoadReportsFromDisk());
    HStr player;
    com::LoadReportOffLineParams(store.PendingAt(store.PendingCount() - 1), &player, nullptr, nullptr);
    Require(player == HStr("P1"));
    return 0;
}
