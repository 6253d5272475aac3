// Text resource documents: parse throughput (MB/s) of a generated document
// into an editable tree, and the writer's throughput on the same tree.
//
// Peer, when the DOM parser's headers are installed (QOR_HAVE_RAPIDJSON):
// parsing an equivalent JSON document into a DOM, and writing that DOM with
// its pretty writer. The two documents hold the same values: dictionaries
// become objects, ids and strings JSON strings, typed and binary arrays
// arrays of numbers. The notation's documents are somewhat larger for the
// same data (CR LF line ends, the key points), so MB/s and the time per
// document both matter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

#if defined(QOR_HAVE_RAPIDJSON)
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#endif

namespace {

// Entries shaped like the engine's configuration and scene documents.
struct TDocuments {
    std::string mText;
    std::string mJson;
};

const TDocuments& Documents()
{
    static const TDocuments docs = [] {
        TDocuments d;
        d.mText = "{\n";
        d.mJson = "{\n";
        char buf[512];
        for (int i = 0; i < 6000; ++i) {
            std::snprintf(buf, sizeof buf,
                          "    .object_%d {\n        .name 'node %d' .visible true .layer %d .offset -%d\n"
                          "        .position [ %d.25 %d.5 -%d.75 ] .scale 1.000000\n"
                          "        .title \"Item number %d\" .mask < %d %d %d %d >\n"
                          "        .raw [!4 00010203 0a0b0c0d ]\n    }\n",
                          i, i, i % 16, i % 7, i, i + 1, i + 2, i, i, i + 1, i + 2, i + 3);
            d.mText += buf;
            std::snprintf(buf, sizeof buf,
                          "%s    \"object_%d\": {\n        \"name\": \"node %d\", \"visible\": true, \"layer\": %d, "
                          "\"offset\": -%d,\n        \"position\": [ %d.25, %d.5, -%d.75 ], \"scale\": 1.000000,\n"
                          "        \"title\": \"Item number %d\", \"mask\": [ %d, %d, %d, %d ],\n"
                          "        \"raw\": [ 50462976, 218893066 ]\n    }",
                          i ? ",\n" : "", i, i, i % 16, i % 7, i, i + 1, i + 2, i, i, i + 1, i + 2, i + 3);
            d.mJson += buf;
        }
        d.mText += "}\n";
        d.mJson += "\n}\n";
        return d;
    }();
    return docs;
}

// Parsing alone: the tree of the previous round is freed outside the timing.
void BM_TextParse(benchmark::State& state)
{
    const std::string& text = Documents().mText;
    std::unique_ptr<qor::res::EditRes> res;
    for (auto _ : state) {
        state.PauseTiming();
        res = std::make_unique<qor::res::EditRes>();
        state.ResumeTiming();
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        if (!qor::res::CTextParser::Load(&in, *res)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(res->GetCellCount());
    }
    res.reset();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextParse)->Unit(benchmark::kMillisecond);

// Parsing and freeing the tree, as a document load that is thrown away does.
void BM_TextParseAndFree(benchmark::State& state)
{
    const std::string& text = Documents().mText;
    for (auto _ : state) {
        qor::res::EditRes res;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        if (!qor::res::CTextParser::Load(&in, res)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(res.GetCellCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextParseAndFree)->Unit(benchmark::kMillisecond);

void BM_TextWrite(benchmark::State& state)
{
    const std::string& text = Documents().mText;
    qor::res::EditRes res;
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    if (!qor::res::CTextParser::Load(&in, res)) {
        state.SkipWithError("parse failed");
        return;
    }
    std::size_t written = 0;
    for (auto _ : state) {
        qor::vyn::CDynamicMemOutputStream out(1u << 20);
        if (!qor::res::CTextParser::Save(&out, res.GetRoot())) state.SkipWithError("write failed");
        written = out.mSize;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_TextWrite)->Unit(benchmark::kMillisecond);

#if defined(QOR_HAVE_RAPIDJSON)
void BM_JsonDomParse(benchmark::State& state)
{
    const std::string& json = Documents().mJson;
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(json.c_str(), json.size());
        if (doc.HasParseError()) state.SkipWithError("json parse failed");
        benchmark::DoNotOptimize(doc.MemberCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_JsonDomParse)->Unit(benchmark::kMillisecond);

void BM_JsonPrettyWrite(benchmark::State& state)
{
    const std::string& json = Documents().mJson;
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    std::size_t written = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        written = buffer.GetSize();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_JsonPrettyWrite)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
