// Resource dumps: the pieces of text both writers send for small trees,
// long lines, references, and inputs that produce nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit_fixture.h"
#include "node_fixture.h"
#include "res/CResLock.h"
#include "res/util_dbg.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

using Pieces = std::vector<std::string>;

// One entry per Write: the dumps write one piece per call.
class CPieces : public vyn::IOutputStream {
public:
    // Taking the whole count tells the writer that nothing fell short, so a dump into this stream
    // is not cut off by a partial write.
    unsigned int Write(const void* buffer, unsigned int count) override
    {
        // The length bounds the copy, so a piece needs no terminating zero, and the writer is free
        // to reuse its buffer for the next one.
        mPieces.emplace_back(static_cast<const char*>(buffer), count);
        return count;
    }
    Pieces mPieces;
};

// Installs the tree in a resource local to the call and dumps it from the root. The pieces are
// copies, so they stay valid once image and resource are gone.
Pieces DumpLoaded(const CTree& tree)
{
    CImage image(tree);
    CTestRes res;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(image.Install(res));
    CPieces out;
    // The temporary lock lasts until the end of this statement, so the resource stays locked for
    // the whole dump and no longer.
    Dump(CResLock(&res), &out);
    return out.mPieces;
}

// Ten 4-byte words of which only the first is not zero. Its bytes 44 33 22 11 read as 0x11223344
// with the low byte first, the value both binary array dumps expect.
std::vector<unsigned char> TenWords()
{
    std::vector<unsigned char> bytes(40, 0);
    bytes[0] = 0x44;
    bytes[1] = 0x33;
    bytes[2] = 0x22;
    bytes[3] = 0x11;
    return bytes;
}

// The expected pieces fix where the text is split as well as what it says: the same characters cut
// elsewhere fail the case.
struct TLoadedCase {
    const char* name;
    CTree tree;
    Pieces expected;
};

} // namespace

// A dictionary with one plain pair fits in a single piece, while a second pair or a container
// value gives the brackets pieces of their own. Here the plus sign marks unsigned values: I(5)
// gives 5 and U(7) gives +7. U(0x80000000u) shows the same 32 bits read as signed, -2147483648.
TEST(ResDump, LoadedTreesGiveTheirPieces)
{
    // For the reference case, the root is node 0, its two keys and two values are nodes 1 to 4,
    // and the elements of the array are nodes 5 and 6. RefTo(6) therefore prints as key 'b', index
    // 1.
    const TLoadedCase cases[] = {
        {"two pairs", D({{"a", I(1)}, {"b", A({I(1), I(2)})}}), {"[", ".'a' 1 ", ".'b' ", "[", "1 2 ", "]", "]"}},
        {"one plain pair", D({{"a", I(1)}}), {"[ .'a' 1 ]"}},
        {"one string pair", D({{"s", S("hi")}}), {"[ .'s' \"hi\" ]"}},
        {"one array pair", D({{"k", A({I(1)})}}), {"[", ".'k' ", "[", "1 ", "]", "]"}},
        {"empty dictionary", D({}), {"[", "]"}},
        {"empty array", A({}), {"[", "]"}},
        {"signs", A({I(-5), I(5), U(7), U(0x80000000u)}), {"[", "-5 5 +7 -2147483648 ", "]"}},
        {"float and typed arrays",
         A({F(1.5f), IA({-1, 2}), UA({3}), FA({0.5f})}),
         {"[", "1.500000 < -1 2 > < +3 > < 0.500000 > ", "]"}},
        {"file id without extension", File("gui/menu"), {"@\"gui/menu.\" "}},
        {"id and null", A({Id("walk"), Null()}), {"[", "'walk' NULL ", "]"}},
        {"binary array", D({{"bin", Bin(4, TenWords())}}), {"[", ".'bin' [ bin(   10, 4) -> 0x11223344]", "]"}},
        {"short binary array", A({Bin(1, {0xAB})}), {"[", "[ bin(    1, 1) -> 0xab]", "]"}},
        {"plain function", Fn("max", {I(1), I(2)}), {"( max 1 2 )"}},
        {"function with a container", Fn("f", {A({I(1)})}), {"(", "f ", "[", "1 ", "]", ")"}},
        // Node 6 is element 1 of the array under 'b' (children follow their container).
        {"reference",
         D({{"b", A({I(1), I(2)})}, {"r", RefTo(6)}}),
         {"[", ".'b' ", "[", "1 2 ", "]", ".'r' >[ 'b' 1 ]", "]"}},
    };
    for (const auto& c : cases) EXPECT_EQ(DumpLoaded(c.tree), c.expected) << c.name;
}

// Each value has seven digits and a space, so the 200 values make 1600 characters, more than one
// line holds. The cuts may fall after any value, so the test checks properties of the pieces
// instead of exact text.
TEST(ResDump, LongLinesSplitAtValuesWithinTheBuffer)
{
    std::vector<CTree> values;
    std::string all;
    for (int i = 0; i < 200; ++i) {
        values.push_back(I(1000000 + i));
        all += std::to_string(1000000 + i) + " ";
    }
    const Pieces pieces = DumpLoaded(A(values));
    // Two brackets and at least four pieces of values. This is fatal because front() and back()
    // need a vector that is not empty.
    ASSERT_GE(pieces.size(), 6u);
    EXPECT_EQ(pieces.front(), "[");
    EXPECT_EQ(pieces.back(), "]");
    // Joining everything between the brackets and comparing it with the full text shows that no
    // value was lost, repeated or changed at a cut.
    std::string joined;
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].size(), TEnum::kLineSize - 1);
        EXPECT_EQ(pieces[i].back(), ' '); // cut between values
        joined += pieces[i];
    }
    EXPECT_EQ(joined, all);
}

TEST(ResDump, LongStringIsCutToTheLine)
{
    const Pieces pieces = DumpLoaded(D({{"a", I(1)}, {"s", S(std::string(3000, 'x'))}}));
    // The value does not fit after its key: the key's piece goes first, and
    // the value is cut to a whole line of its own.
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[1], ".'a' 1 ");
    EXPECT_EQ(pieces[2], ".'s' ");
    // The opening quote and kLineSize - 2 letters make kLineSize - 1 characters, the longest piece
    // allowed. The closing quote is cut off along with the rest of the string.
    EXPECT_EQ(pieces[3], "\"" + std::string(TEnum::kLineSize - 2, 'x'));
}

TEST(ResDump, LockOnASubtreeStartsThere)
{
    CImage image(D({{"b", A({I(1), I(2)})}}));
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    CPieces out;
    // Only the array's own pieces are expected: the key 'b' that led to it belongs to the parent
    // and is not written.
    Dump(CResLock(&res)(HStrNS("b")), &out);
    EXPECT_EQ(out.mPieces, (Pieces{"[", "1 2 ", "]"}));
}

TEST(ResDump, EmptyInputsWriteNothing)
{
    // One stream serves both calls, so the single check below covers the empty lock and the empty
    // reference together.
    CPieces out;
    Dump(CResLock(), &out);
    Dump(EditResRef(), &out);
    EXPECT_TRUE(out.mPieces.empty());

    EditRes cleared;
    cleared.Clear(true);
    // No image is installed in this one, unlike the resource further down.
    CTestRes noData;
    // The numbered channels walk without a sink.
    Dump(CResRef(), 1u);
    Dump(noData, 2u);
    Dump(CResLock(), 3u);
    Dump(EditResRef(), 4u);
    Dump(cleared, 9u);

    // With real data behind them, a numbered channel and a null stream must still return normally.
    CImage image(D({{"a", I(1)}}));
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    Dump(CResRef(&res), 7u);
    Dump(res, 0u);
    Dump(CResLock(&res), static_cast<vyn::IOutputStream*>(nullptr));
    // The temporary references and locks ended with their statements, so a count above zero would
    // mean that a dump had kept one.
    EXPECT_EQ(res.GetLockCount(), 0u);
    EXPECT_EQ(res.GetRefCount(), 0u);
}

// ---- Editable cells -----------------------------------------------------------------

namespace edittest {
namespace {

using DumpEdit = EditTest;

Pieces DumpCells(const EditResRef& root)
{
    CPieces out;
    Dump(root, &out);
    return out.mPieces;
}

// Cells are written differently from loaded trees. An array of plain values stays on its key's
// line, so 'b' takes one piece here and four there. The plus sign is also the other way round: a
// signed 1 gives +1 and an unsigned 5 gives 5.
TEST_F(DumpEdit, TreesGiveTheirPieces)
{
    {
        EditRes res;
        EditResRef root = res.GetRoot();
        ASSERT_TRUE(root.AddPair(HStr("a"), 1));
        // mVal is the handle of the value just added, so the array can be filled after it has
        // joined the tree.
        EditResRef b = root.AddPair(HStr("b"), Array()).mVal;
        ASSERT_TRUE(b.Add(1));
        ASSERT_TRUE(b.Add(2));
        EXPECT_EQ(DumpCells(root), (Pieces{"[", ".'a' +1 ", ".'b' [ +1 +2 ]", "]"}));
    }
    {
        EditRes res;
        EXPECT_EQ(DumpCells(res.GetRoot()), (Pieces{"[", "]"}));
        ASSERT_TRUE(res.GetRoot().AddPair(HStr("k"), Array()));
        ASSERT_TRUE(res.GetRoot().AddPair(HStr("d"), Dict()));
        // An empty array closes on its key's line, but an empty dictionary still takes separate
        // pieces for its key and both brackets.
        EXPECT_EQ(DumpCells(res.GetRoot()), (Pieces{"[", ".'k' [ ]", ".'d' ", "[", "]", "]"}));
    }
    // Adding is a function because each case passes a value of another type. A failed ASSERT
    // inside it leaves only that function, and the comparison in the loop still runs.
    struct TValue {
        const char* name;
        std::function<void(EditResRef&)> add;
        const char* expected;
    };
    const TValue values[] = {
        {"unsigned", [](EditResRef& r) { ASSERT_TRUE(r.AddPair(HStr("u"), 5u)); }, "[ .'u' 5 ]"},
        {"negative int", [](EditResRef& r) { ASSERT_TRUE(r.AddPair(HStr("i"), -3)); }, "[ .'i' -3 ]"},
        {"float", [](EditResRef& r) { ASSERT_TRUE(r.AddPair(HStr("f"), 0.25f)); }, "[ .'f' 0.250000 ]"},
        {"string", [](EditResRef& r) { ASSERT_TRUE(r.AddPair(HStr("s"), StrData("hi"))); }, "[ .'s' \"hi\" ]"},
        {"id", [](EditResRef& r) { ASSERT_TRUE(r.AddPair(HStr("n"), HStr("walk"))); }, "[ .'n' 'walk' ]"},
        {"file id", [](EditResRef& r) { ASSERT_TRUE(r.AddPair(HStr("f"), qor::resFileId("gui/menu"))); },
         "[ .'f' @\"gui/menu.\" ]"},
        {"typed array",
         [](EditResRef& r) {
             const int v[] = {-1, 2};
             ASSERT_TRUE(r.AddPair(HStr("t"), TypedArray<int>(v, 2)));
         },
         "[ .'t' < -1 +2 > ]"},
        {"null", [](EditResRef& r) { ASSERT_TRUE(r.AddPair(HStr("z"), r.mBase->Create(qor::res::eNull))); },
         "[ .'z' NULL ]"},
    };
    for (const auto& v : values) {
        // A new resource for each case keeps its dictionary at one pair, which is what makes the
        // whole dump a single piece.
        EditRes res;
        EditResRef root = res.GetRoot();
        v.add(root);
        EXPECT_EQ(DumpCells(root), Pieces{v.expected}) << v.name;
    }
}

TEST_F(DumpEdit, BinaryArraysFunctionsAndReferences)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    const std::vector<unsigned char> bytes = TenWords();
    // The element size comes before the count here, while the dump prints the count first: 10
    // elements of 4 bytes.
    ASSERT_TRUE(root.AddPair(HStr("bin"), BinArray(bytes.data(), 4, 10)));
    EXPECT_EQ(DumpCells(root), (Pieces{"[", ".'bin' ", "[ bin(   10, 4) -> 0x11223344]", "]"}));

    EditRes fn;
    EditResRef call = fn.GetRoot().AddPair(HStr("f"), FnHnd("max")).mVal;
    ASSERT_TRUE(call.Add(1));
    ASSERT_TRUE(call.Add(2));
    // The function's name is always a piece of its own.
    EXPECT_EQ(DumpCells(fn.GetRoot()), (Pieces{"[ .'f' ( ", "max ", "+1 +2 )", "]"}));

    EditRes refs;
    EditResRef r = refs.GetRoot();
    EditResRef b = r.AddPair(HStr("b"), Array()).mVal;
    ASSERT_TRUE(b.Add(1));
    // mRef is the handle of the new element itself. The reference made from it is written as the
    // path from the root, key 'b' and then index 1.
    EditResRef second = b.Add(2).mRef;
    ASSERT_TRUE(r.AddPair(HStr("r"), refs.CreateRef(second)));
    EXPECT_EQ(DumpCells(r), (Pieces{"[", ".'b' [ +1 +2 ]", ".'r' >[ 'b' 1 ]", "]"}));
}

TEST_F(DumpEdit, ReferenceIntoFunctionArgumentsEndsTheDump)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    ASSERT_TRUE(root.AddPair(HStr("f"), FnHnd("g")).mVal.Add(1));
    // A path that passes through the function's arguments.
    EditResRef ref = res.Create(Ref());
    // The path is built by hand, one step per element: the key 'f' and then argument 0 of the
    // function stored there.
    EditResRef path = res.Create(Array());
    ASSERT_TRUE(path.Add(HStr("f")));
    ASSERT_TRUE(path.Add(0u));
    ASSERT_TRUE(ref.Add(path));
    ASSERT_TRUE(root.AddPair(HStr("r"), ref).mSuccess);
    // The function before the reference is written in full. After that neither the key 'r' nor the
    // root's closing bracket appears, so the pieces stop at the pair that cannot be followed.
    EXPECT_EQ(DumpCells(root), (Pieces{"[", ".'f' ( ", "g ", "+1 )"}));
}

} // namespace
} // namespace edittest
