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
#include <cstdlib>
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

// Parsing and freeing the tree, as a document load that is thrown away does;
// the peer's DOM is parsed and freed inside its timing too.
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
        benchmark::DoNotOptimize(out.mData);
        benchmark::ClobberMemory();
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
        benchmark::DoNotOptimize(buffer.GetString());
        benchmark::ClobberMemory();
        written = buffer.GetSize();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}
BENCHMARK(BM_JsonPrettyWrite)->Unit(benchmark::kMillisecond);
#endif

#if defined(QOR_HAVE_RAPIDJSON)
// Keys in the whole tree: both sides must hold the same dictionaries.
struct TKeyCounter : qor::res::EditResRef::IEnumerate {
    std::size_t mKeys = 0;
    bool OnKey(const qor::res::EditResRef&) override
    {
        ++mKeys;
        return true;
    }
};

std::size_t JsonKeys(const rapidjson::Value& v)
{
    std::size_t n = 0;
    if (v.IsObject())
        for (const auto& m : v.GetObject()) n += 1 + JsonKeys(m.value);
    else if (v.IsArray())
        for (const auto& e : v.GetArray()) n += JsonKeys(e);
    return n;
}

// Both parsers must read the same document before any figure is worth reading.
bool CheckSameOnce()
{
    qor::res::EditRes res;
    qor::vyn::CMemInputStream in(Documents().mText.data(), static_cast<unsigned int>(Documents().mText.size()));
    if (!qor::res::CTextParser::Load(&in, res)) return false;
    TKeyCounter counter;
    static_cast<void>(res.GetRoot().Enumerate(counter, false)); // the counter is the result
    rapidjson::Document doc;
    doc.Parse(Documents().mJson.c_str(), Documents().mJson.size());
    const std::size_t json = doc.HasParseError() ? 0 : JsonKeys(doc);
    if (counter.mKeys != json || json == 0) {
        std::fprintf(stderr, "the documents differ: %zu keys against %zu\n", counter.mKeys, json);
        return false;
    }
    return true;
}
#endif

} // namespace

int main(int argc, char** argv)
{
#if defined(QOR_HAVE_RAPIDJSON)
    if (!CheckSameOnce()) return EXIT_FAILURE;
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
