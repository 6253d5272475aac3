// Scene descriptions: reading a large description (500 groups, 200 triggers
// with their action lists, 10 sequences of 3 shots) from its text into the
// scene manager's tables, against the resource system's own parse of the
// same text into a document; and writing the tables back as text, against
// the text writer alone on the tree that writing builds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gut/scene/CSceneManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/parser.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

namespace {

const std::string& Description()
{
    static const std::string text = [] {
        std::string t = "{\n    .Groups\n    {\n";
        char buf[512];
        for (int g = 0; g < 500; ++g) {
            std::snprintf(buf, sizeof buf, "        .group_%d { .File @\"groups/group_%d.grp\" .Layer %d }\n", g, g,
                          g % 4);
            t += buf;
        }
        t += "    }\n    .Sequences\n    {\n";
        for (int s = 0; s < 10; ++s) {
            std::snprintf(buf, sizeof buf, "        .sequence_%d { .Loop %s .Shots {\n", s, s % 2 ? "true" : "false");
            t += buf;
            for (int shot = 0; shot < 3; ++shot) {
                std::snprintf(buf, sizeof buf,
                              "            .shot_%d { .Actions [ { .LoadGroup [ group_%d ] }\n"
                              "                { .SetAnimation { .Group group_%d .Anim anim_%d\n"
                              "                  .Events [ { .OnAnimTime { .Time %d .Name event_%d } } ] } } ] }\n",
                              shot, s * 3 + shot, s * 3 + shot, shot, 100 * shot, shot);
                t += buf;
            }
            t += "        } }\n";
        }
        t += "    }\n    .Triggers\n    {\n";
        for (int i = 0; i < 200; ++i) {
            std::snprintf(
                buf, sizeof buf,
                "        .trigger_%d [\n"
                "            { .LoadGroupList [ group_%d group_%d ] }\n"
                "            { .SetFlags { .Group [ group_%d ] .Flags { .Visible 1 .Enabled 0 } } }\n"
                "            { .SetAnimation [ { .Group group_%d .Anim anim_%d } { .Camera camera .Anim anim_%d } ] }\n"
                "            { .SetTransform { .Group group_%d .Position [ %d.5 0.0 1.0 ] } }\n"
                "            { .CustomAction { .Name custom_%d } }\n"
                "        ]\n",
                i, i, i + 1, i, i, i % 8, i % 8, i, i, i % 5);
            t += buf;
        }
        t += "    }\n}\n";
        return t;
    }();
    return text;
}

bool LoadText(qor::res::CUnmanagedRes& res)
{
    const std::string& text = Description();
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    return qor::res::CTextParser::Load(&in, res);
}

// Ours: the text read into a document and the document into the tables.
void BM_Parse_Description(benchmark::State& state)
{
    qor::CSceneManager scenes(nullptr);
    for (auto _ : state) {
        qor::res::CUnmanagedRes doc;
        if (!LoadText(doc) || !scenes.Parse(qor::res::CResLock(&doc))) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(scenes.GetTriggers().size());
    }
    if (scenes.GetGroups().size() != 500 || scenes.GetTriggers().size() != 200)
        state.SkipWithError("tables not filled");
}
BENCHMARK(BM_Parse_Description)->Unit(benchmark::kMillisecond);

// Peer: the resource system's parse of the same text into a document.
void BM_Parse_ResourceText(benchmark::State& state)
{
    for (auto _ : state) {
        qor::res::CUnmanagedRes doc;
        if (!LoadText(doc)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(qor::res::CResLock(&doc).GetCount());
    }
}
BENCHMARK(BM_Parse_ResourceText)->Unit(benchmark::kMillisecond);

// Ours: the tables built into a tree and written as text.
void BM_Serialize_Description(benchmark::State& state)
{
    qor::CSceneManager scenes(nullptr);
    qor::res::CUnmanagedRes doc;
    if (!LoadText(doc) || !scenes.Parse(qor::res::CResLock(&doc))) {
        state.SkipWithError("parse failed");
        return;
    }
    for (auto _ : state) {
        qor::vyn::CDynamicMemOutputStream out(1u << 20);
        if (!scenes.WriteText(&out)) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out.mData);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Serialize_Description)->Unit(benchmark::kMillisecond);

// Peer: the text writer alone on the tree that writing the tables builds.
void BM_Serialize_TextWriter(benchmark::State& state)
{
    qor::CSceneManager scenes(nullptr);
    qor::res::CUnmanagedRes doc;
    qor::res::EditRes tree;
    if (!LoadText(doc) || !scenes.Parse(qor::res::CResLock(&doc)) || !scenes.SerializeTo(tree.GetRoot())) {
        state.SkipWithError("parse failed");
        return;
    }
    // Like for like: the peer writes the very text the description writer does.
    qor::vyn::CDynamicMemOutputStream ours(1u << 20), peer(1u << 20);
    if (!scenes.WriteText(&ours) || !qor::res::CTextParser::Save(&peer, tree.GetRoot()) || ours.mSize != peer.mSize ||
        std::memcmp(ours.mData, peer.mData, ours.mSize) != 0) {
        state.SkipWithError("the two writers disagree");
        return;
    }
    for (auto _ : state) {
        qor::vyn::CDynamicMemOutputStream out(1u << 20);
        if (!qor::res::CTextParser::Save(&out, tree.GetRoot())) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out.mData);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Serialize_TextWriter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
