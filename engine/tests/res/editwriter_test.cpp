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
// "parts" { ... }, "mixed" { ... }, "values" [ ... ] } x entries ] and
// "many" { 150 floats }, written with the writer (its tables sized first
// when `reserve`) ...
void Write(EditRes& res, std::uint32_t entries, std::uint32_t values, bool reserve)
{
    CEditWriter w(res);
    // The second figure covers the distinct names this function writes through the writer: one
    // player name per entry, 150 "m" keys, 13 field names and at most seven "p" names, which makes
    // entries + 170.
    if (reserve) ASSERT_TRUE(w.Reserve(entries * (20 + 3 * values), entries + 170));
    // Room for one element, though up to 300 entries are appended, so the list has to grow while
    // its earlier entries stay attached.
    const std::uint32_t list = w.Array(1);
    for (std::uint32_t e = 0; e < entries; ++e) {
        // Made for two pairs but given six: name, score, share, parts, mixed and values.
        const std::uint32_t entry = w.Dict(2);
        w.PutId(entry, w.Key(HStr("name")), HStr(("player" + std::to_string(e)).c_str()));
        w.PutInt(entry, w.Key(HStr("score")), -static_cast<int>(e));
        w.PutFloat(entry, w.Key(HStr("share")), 0.5f * static_cast<float>(e));
        const std::uint32_t parts = w.Dict(3);
        // A braced list is evaluated left to right, so the ids of "a", "b" and "c" are entered in
        // that order, and "parts" only after them. Build enters them in the same order; moving a
        // Key call can change the order of the ids.
        const std::uint32_t keys[3] = {w.Key(HStr("a")), w.Key(HStr("b")), w.Key(HStr("c"))};
        const float shares[3] = {1.0f, 2.0f, static_cast<float>(e)};
        w.PutFloats(parts, keys, shares, 3);
        w.PutCell(entry, w.Key(HStr("parts")), parts);
        const std::uint32_t mixed = w.Dict(3);
        // Evaluated left to right as well: "who", then its "p" name, then "n" and "f". The names
        // repeat after seven entries, so entry 7 asks for "p0" again and must get the id that
        // entry 0 entered.
        const qor::res::TEditPair kinds[] = {w.Id(w.Key(HStr("who")), HStr(("p" + std::to_string(e % 7)).c_str())),
                                             CEditWriter::Int(w.Key(HStr("n")), static_cast<int>(e)),
                                             CEditWriter::Float(w.Key(HStr("f")), -1.5f)};
        w.PutPairs(mixed, kinds, 3);
        w.PutCell(entry, w.Key(HStr("mixed")), mixed);
        const std::uint32_t inner = w.Array(2);
        for (std::uint32_t v = 0; v < values; ++v) {
            const std::uint32_t pair = w.Dict(1);
            w.PutInt(pair, w.Key(HStr("v")), static_cast<int>(v));
            w.Append(inner, pair);
        }
        w.PutCell(entry, w.Key(HStr("values")), inner);
        w.Append(list, entry);
    }
    // Past a stretch of pairs and past a full block of child words.
    const std::uint32_t many = w.Dict(8);
    std::uint32_t keys[150];
    float numbers[150];
    // The keys are all looked up before the single PutFloats call, which then takes the 150 pairs
    // as one run. Quarters are exact in a float (i = 3 gives 0.75), and Build uses the same
    // expression.
    for (std::uint32_t i = 0; i < 150; ++i) {
        keys[i] = w.Key(HStr(("m" + std::to_string(i)).c_str()));
        numbers[i] = static_cast<float>(i) / 4.0f;
    }
    w.PutFloats(many, keys, numbers, 150);
    // No step is checked on the way; Ok is read once, after the last of them.
    ASSERT_TRUE(w.Ok());
    // "list" goes in before "many", which is why the test below finds the list as value 0 of the
    // root.
    ASSERT_TRUE(res.GetRoot().AddPair(HStr("list"), w.Handle(list)));
    ASSERT_TRUE(res.GetRoot().AddPair(HStr("many"), w.Handle(many)));
}

// ... and the same with the handles, cell for cell in the same order.
void Build(EditRes& res, std::uint32_t entries, std::uint32_t values)
{
    // Each container is created detached, filled, and only then attached to its parent, as in
    // Write. Creating or attaching in another order would no longer repeat the writer's steps.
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
        EditResRef mixed = res.Create(Dict{});
        ASSERT_TRUE(mixed.AddPair(HStr("who"), HStr(("p" + std::to_string(e % 7)).c_str())));
        ASSERT_TRUE(mixed.AddPair(HStr("n"), static_cast<int>(e)));
        ASSERT_TRUE(mixed.AddPair(HStr("f"), -1.5f));
        ASSERT_TRUE(entry.AddPair(HStr("mixed"), mixed));
        EditResRef inner = res.Create(Array{});
        for (std::uint32_t v = 0; v < values; ++v) {
            EditResRef pair = res.Create(Dict{});
            ASSERT_TRUE(pair.AddPair(HStr("v"), static_cast<int>(v)));
            ASSERT_TRUE(inner.Add(pair));
        }
        ASSERT_TRUE(entry.AddPair(HStr("values"), inner));
        ASSERT_TRUE(list.Add(entry));
    }
    EditResRef many = res.Create(Dict{});
    for (std::uint32_t i = 0; i < 150; ++i)
        ASSERT_TRUE(many.AddPair(HStr(("m" + std::to_string(i)).c_str()), static_cast<float>(i) / 4.0f));
    ASSERT_TRUE(res.GetRoot().AddPair(HStr("list"), list));
    ASSERT_TRUE(res.GetRoot().AddPair(HStr("many"), many));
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
            // Only the runs with two values reserve tables first; the runs with 0 and 40 values
            // leave the tables to grow.
            Write(written, entries, values, values == 2);
            Build(built, entries, values);
            EXPECT_TRUE(written == built);
            EXPECT_EQ(written.GetCellCount(), built.GetCellCount());
            // Attached where they were put: the entries hang in the list.
            const std::uint32_t list = written.GetCell(0)->Value(0);
            const TEditCell& cells = *written.GetCell(list);
            // Has to hold before the loop, which reads one value of the list for each expected
            // entry.
            ASSERT_EQ(cells.mCount, entries);
            for (std::uint32_t e = 0; e < entries; ++e) ASSERT_EQ(written.GetCell(cells.Value(e))->mParent, list);
        }
}

TEST_F(WriterTest, RefusedStepsChangeNothingAndClearOk)
{
    // The steps capture nothing, so the lambdas convert to a plain function pointer. Each gets a
    // fresh writer with an empty dictionary, an empty array and one valid key.
    struct TCase {
        const char* what;
        void (*step)(CEditWriter& w, std::uint32_t dict, std::uint32_t array, std::uint32_t key);
    };
    const TCase cases[] = {
        {"a key past the id table",
         [](CEditWriter& w, std::uint32_t dict, std::uint32_t, std::uint32_t key) { w.PutInt(dict, key + 100, 1); }},
        {"a run of pairs with a key past the id table",
         [](CEditWriter& w, std::uint32_t dict, std::uint32_t, std::uint32_t key) {
             // The first key is valid and only the second is bad, so a writer that stored pairs as
             // it checked them would leave a count of 1.
             const std::uint32_t keys[2] = {key, key + 100};
             const float values[2] = {1.0f, 2.0f};
             w.PutFloats(dict, keys, values, 2);
             EXPECT_EQ(Cell(w.Handle(dict)).mCount, 0u) << "none of them";
         }},
        {"a run of pairs with a value id past the id table, or a value of no scalar type",
         [](CEditWriter& w, std::uint32_t dict, std::uint32_t, std::uint32_t key) {
             // Two separate runs, each led by a valid Int pair: one fails on the value id, the
             // other on the type eDict.
             for (const qor::res::TEditPair bad :
                  {qor::res::TEditPair{key, qor::res::eId, key + 100}, qor::res::TEditPair{key, qor::res::eDict, 0}}) {
                 const qor::res::TEditPair pairs[2] = {CEditWriter::Int(key, 1), bad};
                 w.PutPairs(dict, pairs, 2);
             }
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
             // This first step is allowed. The second would close a loop, with the array holding
             // the dictionary and the dictionary holding the array.
             w.Append(array, dict);
             w.PutCell(dict, key, array);
         }},
        {"a cell that hangs elsewhere already",
         [](CEditWriter& w, std::uint32_t dict, std::uint32_t array, std::uint32_t key) {
             w.PutCell(dict, key, array);
             // The third container is not part of the count at the end, but the walk over all
             // cells covers it too.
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
        // Shows that the setup was accepted, so a false Ok afterwards comes from the step.
        ASSERT_TRUE(w.Ok());
        c.step(w, dict, array, key);
        EXPECT_FALSE(w.Ok());
        // No container lists more than the step that was allowed, nor any
        // loop: every listed cell names its container as its parent.
        for (std::uint32_t i = 0; i < res.GetCellCount(); ++i) {
            const TEditCell& cell = *res.GetCell(i);
            const std::uint32_t words = cell.WordCount();
            // A cell has a single mParent, so if two containers listed it, the check would fail
            // for at least one of them.
            for (std::uint32_t n = 0; n < words; ++n) EXPECT_EQ(res.GetCell(cell.Words()[n])->mParent, i);
        }
        // Two cases begin with an allowed step and may leave one entry; the others leave both
        // containers empty.
        EXPECT_LE(Cell(w.Handle(dict)).mCount + Cell(w.Handle(array)).mCount, 1u);
    }
    EditRes res;
    CEditWriter w(res);
    EXPECT_TRUE(w.Handle(CEditWriter::kNone).IsEmpty());
}

// A dictionary whose keys were looked up keeps its lookup index as pairs
// are written into it: keys written in a run are found, each at its value.
TEST_F(WriterTest, PairsWrittenIntoALookedUpDictionaryAreFound)
{
    EditRes res;
    CEditWriter w(res);
    const std::uint32_t dict = w.Dict();
    const auto key = [&](std::uint32_t i) { return w.Key(HStr(("k" + std::to_string(i)).c_str())); };
    for (std::uint32_t i = 0; i < 40; ++i) w.PutInt(dict, key(i), static_cast<int>(i));
    ASSERT_TRUE(res.GetRoot().AddPair(HStr("d"), w.Handle(dict)));
    const EditResRef d = w.Handle(dict);
    // Looks a key up through a new string cell that belongs to no container, so each call adds a
    // cell to the document. The stored values run from 0 to 59, which leaves -1 free to mean "not
    // found".
    const auto valueOf = [&](std::uint32_t i) {
        const EditResRef found = d.Find(res.Create(HStr(("k" + std::to_string(i)).c_str())));
        return found.IsEmpty() ? -1 : static_cast<int>(Cell(found).mValue);
    };
    ASSERT_EQ(valueOf(39), 39) << "the lookup that builds the index";
    // Without an index at this point, the run written below would not test that the index is kept
    // up to date.
    ASSERT_NE(Cell(d).mIndex, nullptr);
    qor::res::TEditPair more[20];
    for (std::uint32_t i = 0; i < 20; ++i) more[i] = CEditWriter::Int(key(40 + i), static_cast<int>(40 + i));
    w.PutPairs(dict, more, 20);
    ASSERT_TRUE(w.Ok());
    // Samples both ends of the pairs that were there when the index was built (0 and 39), and the
    // first, a middle and the last of the run added later (40, 51 and 59).
    for (std::uint32_t i : {0u, 39u, 40u, 51u, 59u}) EXPECT_EQ(valueOf(i), static_cast<int>(i)) << i;
    // Key 60 was never written, so the index must also be able to miss.
    EXPECT_EQ(valueOf(60), -1);
    for (std::uint32_t i = 0; i < Cell(d).WordCount(); ++i) EXPECT_EQ(res.GetCell(Cell(d).Words()[i])->mParent, dict);
}

} // namespace
} // namespace edittest
