// Resource reads against well-known peers on the same data:
//  - dictionary lookup through a lock against std::unordered_map (by text and
//    by interned item) and, when available, a FlexBuffers map;
//  - loading a binary document from memory, uncompressed and with zlib,
//    against copying and verifying the same content as a FlexBuffers buffer.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../engine/tests/res/node_fixture.h"
#include "res/CResLock.h"
#include "res/VerifiedDocs.h"
#include "res/util_io.h"
#include "vyn/streams/CMD5.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

#if defined(QOR_HAVE_FLATBUFFERS)
#include <flatbuffers/flexbuffers.h>
#endif

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

std::string Key(int i) { return "setting_" + std::to_string(i); }

// A dictionary of n pairs "setting_i" -> i.
struct TDict {
    explicit TDict(int n)
    {
        std::vector<std::pair<std::string, CTree>> pairs;
        for (int i = 0; i < n; ++i) {
            pairs.push_back({Key(i), U(std::uint32_t(i))});
            keys.push_back(HStrNS(Key(i).c_str()));
            texts.push_back(Key(i));
        }
        image = std::make_unique<CImage>(D(pairs));
        image->Install(res);
    }
    std::unique_ptr<CImage> image;
    CTestRes res;
    std::vector<HStrNS> keys;
    std::vector<std::string> texts;
};

void BM_DictFind_Lock(benchmark::State& state)
{
    TDict dict(int(state.range(0)));
    const CResLock root(&dict.res);
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (const HStrNS& key : dict.keys) sum += root(key).AsUnsigned(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DictFind_UnorderedMapText(benchmark::State& state)
{
    TDict dict(int(state.range(0)));
    std::unordered_map<std::string, std::uint32_t> map;
    for (int i = 0; i < state.range(0); ++i) map[dict.texts[i]] = std::uint32_t(i);
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (const std::string& key : dict.texts) sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DictFind_UnorderedMapItem(benchmark::State& state)
{
    TDict dict(int(state.range(0)));
    std::unordered_map<const void*, std::uint32_t> map;
    for (int i = 0; i < state.range(0); ++i) map[dict.keys[i].GetItem()] = std::uint32_t(i);
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (const HStrNS& key : dict.keys) sum += map.find(key.GetItem())->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A document of n records {name: text, pos: 3 floats, kind: id, hp: number}.
CTree Document(int n)
{
    std::vector<std::pair<std::string, CTree>> records;
    for (int i = 0; i < n; ++i)
        records.push_back({"obj" + std::to_string(i), D({{"name", S("object number " + std::to_string(i))},
                                                         {"pos", FA({float(i), 2.0f * i, -1.0f})},
                                                         {"kind", Id(i % 2 ? "crate" : "barrel")},
                                                         {"hp", U(std::uint32_t(i % 100))}})});
    return D(records);
}

std::vector<unsigned char> SavedDocument(int n, ECompressionType compression)
{
    CImage image(Document(n));
    CTestRes res;
    vyn::CDynamicMemOutputStream out;
    // No bytes when the document could not be made: the load then fails and
    // the benchmark reports it instead of timing nothing.
    if (!image.Install(res) || !SaveRes(&out, res, compression, false)) return {};
    return std::vector<unsigned char>(out.mData, out.mData + out.mSize);
}

void LoadBench(benchmark::State& state, ECompressionType compression)
{
    const std::vector<unsigned char> bytes = SavedDocument(int(state.range(0)), compression);
    CTestRes res;
    for (auto _ : state) {
        vyn::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
        if (!LoadRes(&in, res)) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
    state.counters["file_bytes"] = double(bytes.size());
}

void BM_Load_None(benchmark::State& state) { LoadBench(state, eCompressionNone); }

// The digest check a load makes, alone over the same file: through the run's
// verified documents, as every load checks it (a document verified before in
// this run is compared with what was kept, not digested again).
void BM_Load_DigestOnly(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = SavedDocument(int(state.range(0)), eCompressionNone);
    if (bytes.size() < 16) {
        state.SkipWithError("no document");
        return;
    }
    const auto body = unsigned(bytes.size() - 16);
    for (auto _ : state) {
        if (!CVerifiedDocs::OfThisRun().Check(bytes.data(), body, bytes.data() + body))
            state.SkipWithError("digest refused");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
    state.counters["file_bytes"] = double(bytes.size());
}

// The MD5 digest over the whole file, computed in full: what the check costs
// the first time a document is seen in a run.
void BM_Load_DigestComputed(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = SavedDocument(int(state.range(0)), eCompressionNone);
    if (bytes.size() < 16) {
        state.SkipWithError("no document");
        return;
    }
    for (auto _ : state) {
        vyn::CMD5 md5;
        md5.AddData(bytes.data(), unsigned(bytes.size() - 16));
        unsigned char digest[16];
        md5.GetHash(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
    state.counters["file_bytes"] = double(bytes.size());
}

// A load of a document not verified before in this run: the kept documents
// are let go before each load, so each one digests its bytes in full.
void BM_Load_NoneFirstSeen(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = SavedDocument(int(state.range(0)), eCompressionNone);
    CTestRes res;
    for (auto _ : state) {
        state.PauseTiming();
        CVerifiedDocs::OfThisRun().Clear();
        state.ResumeTiming();
        vyn::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
        if (!LoadRes(&in, res)) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
    state.counters["file_bytes"] = double(bytes.size());
}

void BM_Load_Zlib(benchmark::State& state) { LoadBench(state, eCompressionZlib); }

#if defined(QOR_HAVE_FLATBUFFERS)

void BM_DictFind_FlexBuffers(benchmark::State& state)
{
    TDict dict(int(state.range(0)));
    flexbuffers::Builder fbb;
    fbb.Map([&] {
        for (int i = 0; i < state.range(0); ++i) fbb.UInt(dict.texts[i].c_str(), std::uint64_t(i));
    });
    fbb.Finish();
    const std::vector<std::uint8_t> buffer = fbb.GetBuffer();
    const flexbuffers::Map map = flexbuffers::GetRoot(buffer).AsMap();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (const std::string& key : dict.texts) sum += std::uint32_t(map[key.c_str()].AsUInt64());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same content, copied into a buffer of its own and verified: what a
// loader of untrusted bytes in that format has to do before it reads.
void BM_Load_FlexBuffersVerified(benchmark::State& state)
{
    flexbuffers::Builder fbb;
    fbb.Map([&] {
        for (int i = 0; i < state.range(0); ++i) {
            fbb.Map(("obj" + std::to_string(i)).c_str(), [&] {
                fbb.String("name", "object number " + std::to_string(i));
                fbb.FixedTypedVector("pos", std::vector<float>{float(i), 2.0f * i, -1.0f}.data(), 3);
                fbb.String("kind", i % 2 ? "crate" : "barrel");
                fbb.UInt("hp", std::uint64_t(i % 100));
            });
        }
    });
    fbb.Finish();
    const std::vector<std::uint8_t> bytes = fbb.GetBuffer();
    std::vector<std::uint8_t> copy;
    for (auto _ : state) {
        copy.assign(bytes.begin(), bytes.end());
        if (!flexbuffers::VerifyBuffer(copy.data(), copy.size())) state.SkipWithError("verify failed");
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
    state.counters["file_bytes"] = double(bytes.size());
}

BENCHMARK(BM_DictFind_FlexBuffers)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_Load_FlexBuffersVerified)->Arg(100)->Arg(2000);

#endif

BENCHMARK(BM_DictFind_Lock)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_DictFind_UnorderedMapText)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_DictFind_UnorderedMapItem)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(BM_Load_None)->Arg(100)->Arg(2000);
BENCHMARK(BM_Load_DigestOnly)->Arg(100)->Arg(2000);
BENCHMARK(BM_Load_DigestComputed)->Arg(100)->Arg(2000);
BENCHMARK(BM_Load_NoneFirstSeen)->Arg(100)->Arg(2000);
BENCHMARK(BM_Load_Zlib)->Arg(100)->Arg(2000);

} // namespace

BENCHMARK_MAIN();
