// The one-pass writer: the tree it makes is the one the handles make from
// the same steps (cells, ids and their order), its containers outgrow the
// room they were made with, and the steps it refuses change nothing.
#include "edit_fixture.h"

#include "res/EditWriter.h"

namespace edittest {
namespace {

using qor::res::CEditWriter;
using WriterTest = EditTest;

// Under the root: "list" [ { "name" id, "score" int, "share" float,
// "values" [ ... ] } x entries ], written with the writer ...
void Write(EditRes& res, std::uint32_t entries, std::uint32_t values)
{
    CEditWriter w(res);
    const std::uint32_t list = w.Array(1);
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::uint32_t entry = w.Dict(2);
        w.PutId(entry, w.Key(HStr("name")), HStr(("player" + std::to_string(e)).c_str()));
        w.PutInt(entry, w.Key(HStr("score")), -static_cast<int>(e));
        w.PutFloat(entry, w.Key(HStr("share")), 0.5f * static_cast<float>(e));
        const std::uint32_t parts = w.Dict(3);
        const std::uint32_t keys[3] = {w.Key(HStr("a")), w.Key(HStr("b")), w.Key(HStr("c"))};
        const float shares[3] = {1.0f, 2.0f, static_cast<float>(e)};
        w.PutFloats(parts, keys, shares, 3);
        w.PutCell(entry, w.Key(HStr("parts")), parts);
        const std::uint32_t inner = w.Array(2);
        for (std::uint32_t v = 0; v < values; ++v) {
            const std::uint32_t pair = w.Dict(1);
            w.PutInt(pair, w.Key(HStr("v")), static_cast<int>(v));
            w.Append(inner, pair);
        }
        w.PutCell(entry, w.Key(HStr("values")), inner);
        w.Append(list, entry);
    }
    ASSERT_TRUE(w.Ok());
    ASSERT_TRUE(res.GetRoot().AddPair(HStr("list"), w.Handle(list)));
}

// ... and the same with the handles, cell for cell in the same order.
void Build(EditRes& res, std::uint32_t entries, std::uint32_t values)
{
    EditResRef list = res.Create(Array{});
    for (std::uint32_t e = 0; e < entries; ++e) {
        EditResRef entry = res.Create(Dict{});
        ASSERT_TRUE(entry.AddPair(HStr("name"), HStr(("player" + std::to_string(e)).c_str())));
        ASSERT_TRUE(entry.AddPair(HStr("score"), -static_cast<int>(e)));
        ASSERT_TRUE(entry.AddPair(HStr("share"), 0.5f * static_cast<float>(e)));
        EditResRef parts = res.Create(Dict{});
        ASSERT_TRUE(parts.AddPair(HStr("a"), 1.0f));
        ASSERT_TRUE(parts.AddPair(HStr("b"), 2.0f));
        ASSERT_TRUE(parts.AddPair(HStr("c"), static_cast<float>(e)));
        ASSERT_TRUE(entry.AddPair(HStr("parts"), parts));
        EditResRef inner = res.Create(Array{});
        for (std::uint32_t v = 0; v < values; ++v) {
            EditResRef pair = res.Create(Dict{});
            ASSERT_TRUE(pair.AddPair(HStr("v"), static_cast<int>(v)));
            ASSERT_TRUE(inner.Add(pair));
        }
        ASSERT_TRUE(entry.AddPair(HStr("values"), inner));
        ASSERT_TRUE(list.Add(entry));
    }
    ASSERT_TRUE(res.GetRoot().AddPair(HStr("list"), list));
}

TEST_F(WriterTest, WritesTheTreeTheHandlesBuildWhateverRoomItsContainersWereMadeWith)
{
    // Containers filled within their room, past a small block, past a full
    // one.
    for (const std::uint32_t entries : {1u, 3u, 300u})
        for (const std::uint32_t values : {0u, 2u, 40u}) {
            SCOPED_TRACE(testing::Message() << entries << " entries of " << values << " values");
            EditRes written;
            EditRes built;
            Write(written, entries, values);
            Build(built, entries, values);
            EXPECT_TRUE(written == built);
            EXPECT_EQ(written.GetCellCount(), built.GetCellCount());
            // Attached where they were put: the entries hang in the list.
            const std::uint32_t list = written.GetCell(0)->Value(0);
            const TEditCell& cells = *written.GetCell(list);
            ASSERT_EQ(cells.mCount, entries);
            for (std::uint32_t e = 0; e < entries; ++e) ASSERT_EQ(written.GetCell(cells.Value(e))->mParent, list);
        }
}

TEST_F(WriterTest, RefusedStepsChangeNothingAndClearOk)
{
    struct TCase {
        const char* what;
        void (*step)(CEditWriter& w, std::uint32_t dict, std::uint32_t array, std::uint32_t key);
    };
    const TCase cases[] = {
        {"a key past the id table",
         [](CEditWriter& w, std::uint32_t dict, std::uint32_t, std::uint32_t key) { w.PutInt(dict, key + 100, 1); }},
        {"a run of pairs with a key past the id table",
         [](CEditWriter& w, std::uint32_t dict, std::uint32_t, std::uint32_t key) {
             const std::uint32_t keys[2] = {key, key + 100};
             const float values[2] = {1.0f, 2.0f};
             w.PutFloats(dict, keys, values, 2);
             EXPECT_EQ(Cell(w.Handle(dict)).mCount, 0u) << "none of them";
         }},
        {"a pair into an array",
         [](CEditWriter& w, std::uint32_t, std::uint32_t array, std::uint32_t key) { w.PutFloat(array, key, 1.0f); }},
        {"a pair into no cell", [](CEditWriter& w, std::uint32_t, std::uint32_t,
                                   std::uint32_t key) { w.PutId(CEditWriter::kNone, key, HStr("x")); }},
        {"an element into a dictionary",
         [](CEditWriter& w, std::uint32_t dict, std::uint32_t array, std::uint32_t) { w.Append(dict, array); }},
        {"a container into itself",
         [](CEditWriter& w, std::uint32_t dict, std::uint32_t, std::uint32_t key) { w.PutCell(dict, key, dict); }},
        {"a container into what it holds",
         [](CEditWriter& w, std::uint32_t dict, std::uint32_t array, std::uint32_t key) {
             w.Append(array, dict);
             w.PutCell(dict, key, array);
         }},
        {"a cell that hangs elsewhere already",
         [](CEditWriter& w, std::uint32_t dict, std::uint32_t array, std::uint32_t key) {
             w.PutCell(dict, key, array);
             const std::uint32_t other = w.Array();
             w.Append(other, array);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EditRes res;
        CEditWriter w(res);
        const std::uint32_t key = w.Key(HStr("k"));
        const std::uint32_t dict = w.Dict();
        const std::uint32_t array = w.Array();
        ASSERT_TRUE(w.Ok());
        c.step(w, dict, array, key);
        EXPECT_FALSE(w.Ok());
        // No container lists more than the step that was allowed, nor any
        // loop: every listed cell names its container as its parent.
        for (std::uint32_t i = 0; i < res.GetCellCount(); ++i) {
            const TEditCell& cell = *res.GetCell(i);
            const std::uint32_t words = cell.WordCount();
            for (std::uint32_t n = 0; n < words; ++n) EXPECT_EQ(res.GetCell(cell.Words()[n])->mParent, i);
        }
        EXPECT_LE(Cell(w.Handle(dict)).mCount + Cell(w.Handle(array)).mCount, 1u);
    }
    EditRes res;
    CEditWriter w(res);
    EXPECT_TRUE(w.Handle(CEditWriter::kNone).IsEmpty());
}

} // namespace
} // namespace edittest
