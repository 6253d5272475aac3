// The text resource writer: its layout, the text of every kind of cell, and
// the cells that have no text reading back as themselves, which fail the
// save instead of being written wrong.
#include "res/parser.h"

#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "vyn/streams/DynamicMemOutputStream.h"
#include "vyn/streams/MemInputStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace qor::res;
using HStr = EditResRef::HStrNS;

namespace {

// The length is passed along with the pointer, so the parser gets exactly the bytes of the string
// and doesn't depend on a terminating zero. The return value is the parser's own verdict, and
// callers must check it before they use `res`.
bool ParseText(const std::string& text, EditRes& res)
{
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    return CTextParser::Load(&in, res);
}

// The text Save writes, or "<failed>" followed by what was written.
std::string Write(const EditResRef& ref)
{
    // The stream grows from its starting 256 bytes, so no expected text here is limited by that
    // number. The text is built from pointer and size after Save returns, on success or failure,
    // which lets a failed save still show how far it got.
    qor::vyn::CDynamicMemOutputStream out(256);
    const bool ok = CTextParser::Save(&out, ref);
    const std::string text(reinterpret_cast<const char*>(out.mData), out.mSize);
    return ok ? text : "<failed>" + text;
}

// Parses the text, then saves from the root of the result, so one string comparison covers both
// directions. A parse failure gives "<unparsed>" and not "<failed>", because the tests that expect
// a failed save look for the second prefix and must not pass on input that was never read.
std::string Rewrite(const std::string& text)
{
    EditRes res;
    if (!ParseText(text, res)) return "<unparsed>";
    return Write(res.GetRoot());
}

// Accepts the first `mRoom` bytes, then refuses everything.
class CFullStream : public qor::vyn::IOutputStream {
public:
    // The room is the total for the stream's whole life, not for one call.
    explicit CFullStream(unsigned int room) : mRoom(room) {}
    unsigned int Write(const void* data, unsigned int count) override
    {
        // A write that crosses the limit is cut and not refused whole: with 3 bytes of room and a
        // count of 5, three bytes are stored, 3 is returned and the next call returns 0. The short
        // count is the only sign of failure the writer gets.
        const unsigned int n = count < mRoom ? count : mRoom;
        mText.append(static_cast<const char*>(data), n);
        mRoom -= n;
        return n;
    }
    unsigned int mRoom;
    std::string mText;
};

} // namespace

TEST(TextWriter, LaysContainersOutByTheirSizeAndContents)
{
    // The input sits on both sides of the line limits: 5 array elements stay on one line and 6
    // don't, 3 function arguments stay and 4 don't. `.nest` and `.list` are short but hold a
    // container, which is enough to break them. The input spacing is uneven on purpose of the
    // comparison, since none of it may survive.
    const std::string text =
        Rewrite("{ .n 42 .short [ 1 2 3 4 5 ] .long [ 1 2 3 4 5 6 ] .inner { .x -1 } .fn (add 1 2 3) .fn4 (add 1 2 3 4)"
                " .nest (f [ 1 ]) .t < 1 2 > .ti < +1 -2 > .b [!1 0a0b0c ] .r >[ inner x ] .none NULL"
                " .list [ { .a 1 } 2 ] .empty { } }");
    // A key whose value moves to the next line keeps its trailing space, and so does a closing
    // ">". These blanks are part of the layout, so the comparison is exact. Binary digits given in
    // one run, 0a0b0c, come back split by element.
    EXPECT_EQ(text, "{\r\n"
                    "    .n 42\r\n"
                    "    .short [ 1 2 3 4 5 ]\r\n"
                    "    .long \r\n"
                    "    [\r\n"
                    "        1\r\n        2\r\n        3\r\n        4\r\n        5\r\n        6\r\n"
                    "    ]\r\n"
                    "    .inner \r\n"
                    "    {\r\n"
                    "        .x -1\r\n"
                    "    }\r\n"
                    "    .fn ( add 1 2 3 )\r\n"
                    "    .fn4 \r\n"
                    "    ( add\r\n"
                    "        1\r\n        2\r\n        3\r\n        4\r\n"
                    "    )\r\n"
                    "    .nest \r\n"
                    "    ( f\r\n"
                    "        [ 1 ]\r\n"
                    "    )\r\n"
                    "    .t < 1 2 > \r\n"
                    "    .ti < +1 -2 > \r\n"
                    "    .b [! 1 0a 0b 0c ]\r\n"
                    "    .r >[ inner x ]\r\n"
                    "    .none NULL\r\n"
                    "    .list \r\n"
                    "    [\r\n"
                    "        {\r\n"
                    "            .a 1\r\n"
                    "        }\r\n"
                    "        2\r\n"
                    "    ]\r\n"
                    "    .empty \r\n"
                    "    {\r\n"
                    "    }\r\n"
                    "}\r\n");
    // Empty containers differ: a dictionary still takes a line for each brace, while an array
    // closes on the line where it opened.
    EXPECT_EQ(Rewrite("{ }"), "{\r\n}\r\n");
    EXPECT_EQ(Rewrite("[ ]"), "[ ]\r\n");
    EXPECT_EQ(Rewrite("7"), "7\r\n");
}

TEST(TextWriter, BreaksBinaryArraysIntoLinesThatFitTheWidth)
{
    // 200 one-byte elements in the root's entry, two frames deep:
    // (100 - 8) / 3 = 30 a line; the last line holds the 20 left over.
    std::string bytes;
    // The digits are joined without blanks, so the line breaks and spaces in the result come from
    // the writer alone.
    for (int i = 0; i < 200; ++i) bytes += "5a";
    const std::string text = Rewrite("{ .b [!1 " + bytes + " ] }");
    std::string expected = "{\r\n    .b \r\n    [!\r\n        1\r\n        ";
    // Every 30th element is followed by a break and the next line's indent instead of a blank. 200
    // is 6 * 30 + 20, so breaks fall after 30, 60 and so on up to 180, and the 200th element keeps
    // its trailing blank before the closing lines.
    for (int i = 1; i <= 200; ++i) expected += i % 30 == 0 ? "5a\r\n        " : "5a ";
    expected += "\r\n    ]\r\n}\r\n";
    EXPECT_EQ(text, expected);
    // Wide elements never share a line once the indent leaves no room.
    EXPECT_NE(Rewrite("[!64 " + std::string(6 * 128, '1') + " ]").find("\r\n    " + std::string(128, '1') + "\r\n"),
              std::string::npos);
}

TEST(TextWriter, WritesEachKindOfValueInAFormThatReadsBack)
{
    // The table pairs cells with their exact text. Signed integers carry a sign even when
    // positive, which keeps +5 apart from the unsigned 5. Ids get quotes when the bare word would
    // not do: with a blank, empty, starting with a digit, or starting like the null word. In
    // strings a lone line feed gets a backslash before it, while one that follows a carriage
    // return is written as it is.
    EditRes res;
    const float tiny = 1e-7f;
    const float subnormal = std::numeric_limits<float>::denorm_min();
    const float big = 3e38f;
    // The nearest float is 123456.7890625, since floats of this size are 1/128 apart, so the six
    // printed decimals are enough to find it again.
    const float precise = 123456.789f;
    // A null `text` means the exact wording is left open and just the reading back is checked, as
    // for the smallest subnormal float, whose digits would be long.
    struct TValue {
        EditResRef cell;
        const char* text;
    } values[] = {
        {res.Create(5), "+5"},
        {res.Create(-5), "-5"},
        {res.Create(5u), "5"},
        {res.Create(4294967295u), "4294967295"},
        {res.Create(0.1f), "0.100000"},
        {res.Create(1.5f), "1.500000"},
        {res.Create(-0.0f), "-0.000000"},
        // "%f" would print these as 0.000000 or cut digits that matter.
        {res.Create(tiny), "0.0000001"},
        {res.Create(subnormal), nullptr},
        {res.Create(big), "300000000549775575777803994281145270272.000000"},
        {res.Create(precise), "123456.789062"},
        {res.Create(HStr("plain_id:2")), "plain_id:2"},
        {res.Create(HStr("my id")), "'my id'"},
        {res.Create(HStr("nullable")), "'nullable'"},
        {res.Create(HStr("NULL")), "'NULL'"},
        {res.Create(HStr("")), "''"},
        {res.Create(HStr("9lives")), "'9lives'"},
        {res.Create(StrData("say \"hi\" \\ now")), "\"say \\\"hi\\\" \\\\ now\""},
        {res.Create(StrData("lf\ncrlf\r\ncr\r")), "\"lf\\\ncrlf\r\ncr\r\""},
        {res.Create(qor::resFileId("data/gui/main.list")), "@\"data/gui/main.list\""},
        {res.Create(qor::resFileId("noext")), "@\"noext\""},
        {res.Create(eNull), "NULL"},
    };
    for (const TValue& v : values) {
        const std::string text = Write(v.cell);
        if (v.text) {
            EXPECT_EQ(text, std::string(v.text) + "\r\n");
        }
        // Whatever the text, it reads back as the same cell.
        EditRes back;
        // This has to be an ASSERT, because the lines below read the cell that the parse was to
        // create.
        ASSERT_TRUE(ParseText(text, back)) << text;
        const TEditCell* a = v.cell.GetCell();
        const TEditCell* b = back.GetCell(0);
        EXPECT_EQ(a->mType, b->mType) << text;
        // `mValue` of a string is an offset into its own resource's character data, and the two
        // resources are filled differently. The bytes are compared, with `mCount` as the length.
        if (a->mType == TEditCell::kTypeString) {
            EXPECT_EQ(std::string(res.mStrData.data() + a->mValue, a->mCount),
                      std::string(back.mStrData.data() + b->mValue, b->mCount));
        } else if (a->mType == TEditCell::kTypeId) {
            // Ids and file names are numbers into each resource's own context, so they are looked
            // up on both sides before they are compared.
            EXPECT_EQ(*res.mContext.GetID(a->mValue), *back.mContext.GetID(b->mValue)) << text;
        } else if (a->mType == TEditCell::kTypeFileId) {
            EXPECT_TRUE(*res.mContext.GetFile(a->mValue) == *back.mContext.GetFile(b->mValue)) << text;
        } else {
            // The remaining kinds are compared by the stored value itself. For floats this is
            // stricter than nearly equal: a text that lost digits would fail here.
            EXPECT_EQ(a->mValue, b->mValue) << text;
        }
    }
}

TEST(TextWriter, FailsOnCellsThatHaveNoTextOfTheirOwn)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    // Saves the cell as the top of its own text. `rfind` with position 0 can match just at the
    // start, so it works as a "starts with" test and a "<failed>" further on would not count.
    const auto failsAlone = [&](const EditResRef& cell) {
        const std::string text = Write(cell);
        return text.rfind("<failed>", 0) == 0;
    };
    EXPECT_TRUE(failsAlone(res.Create(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(failsAlone(res.Create(-std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(failsAlone(res.Create(std::numeric_limits<float>::quiet_NaN())));
    // One bad element is enough: the valid 1.0 before it doesn't save the cell.
    const float withNan[] = {1.0f, std::nanf("")};
    EXPECT_TRUE(failsAlone(res.Create(withNan, 2)));
    // Ids that need quotes are written between apostrophes, so an apostrophe inside would end the
    // id early.
    EXPECT_TRUE(failsAlone(res.Create(HStr("it's"))));
    EXPECT_TRUE(failsAlone(res.Create(StrData("a\0b", 3))));
    // A name with a point and no extension would split at the point.
    EXPECT_TRUE(failsAlone(res.Create(qor::resFileId(HStr("a/"), HStr("b.c"), HStr("")))));
    EXPECT_TRUE(failsAlone(res.Create(qor::resFileId(("\"q\"/" + std::string("x")).c_str()))));
    const unsigned char wide[200] = {};
    EXPECT_TRUE(failsAlone(res.Create(BinArray(wide, 200, 1))));
    EXPECT_TRUE(failsAlone(res.Create(Ref())));
    EXPECT_TRUE(failsAlone(EditResRef()));

    // Keys the parser reads only as ids and unsigned numbers.
    for (EditResRef key : {res.Create(StrData("k")), res.Create(-1), res.Create(1.5f)}) {
        // The keys in the loop belong to `res`, while each dictionary gets a resource of its own.
        // The key is therefore built again inside `one`, chosen by the type of the loop's cell.
        EditRes one;
        EditResRef dict = one.GetRoot();
        EditResRef k = key.GetCell()->mType == TEditCell::kTypeString ? one.Create(StrData("k"))
                       : key.GetCell()->mType == TEditCell::kTypeInt  ? one.Create(-1)
                                                                      : one.Create(1.5f);
        // Adding the pair must succeed, which shows that the resource itself takes such keys and
        // that the failure below comes from the save.
        ASSERT_TRUE(dict.AddPair(k, one.Create(1u)));
        EXPECT_TRUE(failsAlone(dict));
    }
    (void)root;
}

TEST(TextWriter, WritesReferencesAsPathsFromTheWrittenTop)
{
    EXPECT_EQ(Rewrite("{ .a { .b 1 } .r >[ a b ] }"),
              "{\r\n    .a \r\n    {\r\n        .b 1\r\n    }\r\n    .r >[ a b ]\r\n}\r\n");
    // A reference stands for its target when the line mode is chosen, and is
    // written without indent.
    EXPECT_EQ(Rewrite("[ [ 1 2 ] >[ 0 1 ] ]"), "[\r\n    [ 1 2 ]\r\n>[ 0 1 ]\r\n]\r\n");
    // An empty path names the written top. The top is a container here, so the array is broken
    // into lines although it has just two short elements.
    EXPECT_EQ(Rewrite("[ >[ ] 1 ]"), "[\r\n>[ ]\r\n    1\r\n]\r\n");
    // Here the target is a plain number, so the same kind of array stays on one line.
    EXPECT_EQ(Rewrite("[ 1 >[ 0 ] ]"), "[ 1 >[ 0 ] ]\r\n");

    // A dictionary keyed by numbers: the path names the pair's position,
    // which is how a numeric step reads in a dictionary.
    EXPECT_EQ(Rewrite("{ .d { .10 'x' .20 'y' } .r >[ d 1 ] }").find(".r >[ d 1 ]") != std::string::npos, true);

    // A path that names nothing, or leads into a function, has no text.
    EXPECT_EQ(Rewrite("{ .a 1 .r >[ nothing ] }").rfind("<failed>", 0), 0u);
    EXPECT_EQ(Rewrite("{ .f (g 1) .r >[ f 0 ] }").rfind("<failed>", 0), 0u);

    // Written from a subtree, a reference must stay inside it.
    EditRes res;
    // Both references are given as paths from the root, and both lead to the same cell, `x` inside
    // `a`.
    ASSERT_TRUE(ParseText("{ .a { .x 1 .in >[ a x ] } .b { .out >[ a x ] } }", res));
    EditResRef root = res.GetRoot();
    // With `a` as the top, the path a x shrinks to x. Saving `b` has no such path, because the
    // target lies outside it.
    EXPECT_EQ(Write(root.Find(res.Create(HStr("a")))), "{\r\n    .x 1\r\n    .in >[ x ]\r\n}\r\n");
    EXPECT_EQ(Write(root.Find(res.Create(HStr("b")))).rfind("<failed>", 0), 0u);
}

TEST(TextWriter, ReportsAShortWriteAndStopsThere)
{
    EditRes res;
    ASSERT_TRUE(ParseText("{ .a [ 1 2 3 ] .b \"text\" .c [!1 00 ] }", res));
    const std::string whole = Write(res.GetRoot());
    // Tries a cut at every third byte, starting with a stream that takes nothing. The stored text
    // must be the exact start of the full text, so bytes before the refusal are neither lost nor
    // reordered.
    for (unsigned int room = 0; room < whole.size(); room += 3) {
        CFullStream out(room);
        EXPECT_FALSE(CTextParser::Save(&out, res.GetRoot())) << room;
        EXPECT_EQ(out.mText, whole.substr(0, room));
    }
    // Room for exactly the whole text is enough, so the failures above come from missing bytes and
    // not from a reserve the writer wants.
    CFullStream out(static_cast<unsigned int>(whole.size()));
    EXPECT_TRUE(CTextParser::Save(&out, res.GetRoot()));
    EXPECT_FALSE(CTextParser::Save(nullptr, res.GetRoot()));
}
