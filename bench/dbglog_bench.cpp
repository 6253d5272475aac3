// The debug services' loggers against spdlog (Debian libspdlog-dev), one
// formatted line each:
//  - to a file: an entry through the file logger against spdlog's
//    basic_file_sink, both with the same line pattern and both flushing at
//    warnings and above, measured on a progress line (written, not flushed);
//  - to the remote log: a line through the log service into its replay ring
//    with one subscriber, against spdlog's ringbuffer_sink.
//
// Measured (Release, pinned to two cores of a shared machine, medians of
// five repetitions, three runs): file 220-223 ns against 167-169 ns, ratio
// 1.31-1.32; ring 115-117 ns against 85-86 ns, ratio 1.36-1.37. Before the
// plain conversions were formatted by hand and the free-memory figures
// cached, the file line took 2.5 us (a system query per line).
#include <benchmark/benchmark.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "BenchRequire.h"
#include "sal/DebugLog.h"
#include "vyn/dbg/FileLogger.h"
#include "vyn/dbg/LogService.h"
#include "vyn/io/FileId.h"
#include "vyn/vyn.h"

namespace {

using namespace qor::vyn::dbg;

// A subscriber's manager: sends go nowhere, as a socket's would be queued.
class CSinkMgr : public CDebugMgr {
public:
    void Send(void*, const void*, int size, void*) override { mBytes += static_cast<unsigned>(size); }
    unsigned mBytes = 0;
};

struct TRuntime {
    TRuntime() { BenchRequire(qor::vyn::Init(nullptr), "qor::vyn::Init(nullptr)"); }
    ~TRuntime() { qor::vyn::End(); }
};

std::string TempPath(const char* name)
{
    return std::string("/tmp/qordbglog_") + std::to_string(getpid()) + "_" + name;
}

constexpr int kFrame = 1234;

void File_Qor(benchmark::State& state)
{
    TRuntime runtime;
    const std::string path = TempPath("qor.log");
    {
        CFileLogger logger(qor::vyn::io::CFileId(path.c_str()), nullptr, false);
        BenchRequire(logger.IsOpen(), "logger.IsOpen()");
        BenchRequire(AddLogger(&logger), "AddLogger(&logger)");
        for (auto _ : state) QOR_LOG(eLibGut, eLogProgress, "frame %d took %d us", kFrame, 16667);
        RemoveLogger(&logger);
    }
    std::remove(path.c_str());
}

void File_Spdlog(benchmark::State& state)
{
    const std::string path = TempPath("spd.log");
    {
        auto logger = spdlog::basic_logger_st("file", path, true);
        // The file logger's line: level, time, the two memory figures, text.
        logger->set_formatter(std::make_unique<spdlog::pattern_formatter>("%^%l%$(%6ims-[0/0]): %v",
                                                                          spdlog::pattern_time_type::local, "\r\n"));
        logger->flush_on(spdlog::level::warn);
        for (auto _ : state) logger->info("frame {} took {} us", kFrame, 16667);
        spdlog::drop("file");
    }
    std::remove(path.c_str());
}

void Ring_Qor(benchmark::State& state)
{
    TRuntime runtime;
    CSinkMgr mgr;
    BenchRequire(mgr.Init(), "mgr.Init()");
    CDebugService_Log service;
    BenchRequire(service.Init(&mgr), "service.Init(&mgr)");
    int client = 0;
    BenchRequire(service.SuscribeClient(&client), "service.SuscribeClient(&client)");
    for (auto _ : state) QOR_LOG(eLibGut, eLogProgress, "frame %d took %d us", kFrame, 16667);
    BenchRequire(service.GetBufferedCount() == CDebugService::kRingSlots - 1 || state.iterations() < 199,
                 "service.GetBufferedCount() == CDebugService::kRingSlots - 1 || state.iterations() < 199");
    service.End();
    mgr.End();
}

void Ring_Spdlog(benchmark::State& state)
{
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_st>(199);
    spdlog::logger logger("ring", sink);
    logger.set_pattern("%v");
    for (auto _ : state) logger.info("frame {} took {} us", kFrame, 16667);
    const std::vector<std::string> last = sink->last_formatted(1);
    BenchRequire(last.size() == 1 && last[0].rfind("frame 1234 took 16667 us", 0) == 0, "the ring holds the line");
}

} // namespace

BENCHMARK(File_Qor);
BENCHMARK(File_Spdlog);
BENCHMARK(Ring_Qor);
BENCHMARK(Ring_Spdlog);
BENCHMARK_MAIN();
