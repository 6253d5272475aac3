// The text resource parser: what the notation accepts and what each form
// becomes, what it rejects (and where it says it failed), and that the way
// the stream hands out its bytes never changes the result.
#include "res/parser.h"

#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/streams/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <vector>
#include <cstdio>
#include <cstring>
#include <string>

using namespace qor::res;

namespace {

// A canonical text of a cell and everything below it, written from the
// cells themselves so that the expectations below do not depend on the
// writer: u:1 i:-1 f:1.5 s"text" id:name file:folder|name|ext null
// {key=value ...} [a b] <u 1 2> bin4:0a0b0c0d (name args) ref[steps].
std::string CanonicalText(const EditRes& res, std::uint32_t index)
{
    const TEditCell* c = res.GetCell(index);
    if (!c) return "?";
    char buf[64];
    auto number = [&](std::uint32_t type, std::uint32_t bits) {
        if (type == TEditCell::kTypeFloat) {
            float f;
            std::memcpy(&f, &bits, 4);
            std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
        } else if (type == TEditCell::kTypeInt) {
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(bits));
        } else {
            std::snprintf(buf, sizeof buf, "%u", bits);
        }
        return std::string(buf);
    };
    const char* kind = c->mType == TEditCell::kTypeFloat ? "f" : c->mType == TEditCell::kTypeInt ? "i" : "u";
    switch (c->mType) {
    case TEditCell::kTypeUnsigned:
    case TEditCell::kTypeInt:
    case TEditCell::kTypeFloat: {
        if (c->mCount == 0) return std::string(kind) + ":" + number(c->mType, c->mValue);
        std::string s = std::string("<") + kind;
        for (std::uint32_t i = 0; i < c->mCount; ++i) s += " " + number(c->mType, res.mTypedArrayData[c->mValue + i]);
        return s + ">";
    }
    case TEditCell::kTypeString: return "s\"" + std::string(res.mStrData.data() + c->mValue, c->mCount) + "\"";
    case TEditCell::kTypeId: return std::string("id:") + res.mContext.GetID(c->mValue)->c_str();
    case TEditCell::kTypeFileId: {
        const qor::resFileId* f = res.mContext.GetFile(c->mValue);
        return std::string("file:") + f->GetFolder().c_str() + "|" + f->GetName().c_str() + "|" +
               f->GetExtension().c_str();
    }
    case TEditCell::kTypeNull: return "null";
    case TEditCell::kTypeDict: {
        std::string s = "{";
        for (std::uint32_t i = 0; i < c->mCount; ++i)
            s += (i ? " " : "") + CanonicalText(res, c->Key(i)) + "=" + CanonicalText(res, c->Value(i));
        return s + "}";
    }
    case TEditCell::kTypeArray: {
        if (c->mParam != 0) {
            std::string s = "bin" + std::to_string(c->mParam) + ":";
            const auto& block = res.mRawData[c->mValue];
            for (std::uint32_t i = 0; i < c->mCount * c->mParam; ++i) {
                std::snprintf(buf, sizeof buf, "%02x", block[i]);
                s += buf;
            }
            return s;
        }
        std::string s = "[";
        for (std::uint32_t i = 0; i < c->mCount; ++i) s += (i ? " " : "") + CanonicalText(res, c->Value(i));
        return s + "]";
    }
    case TEditCell::kTypeFunction: {
        std::string s = std::string("(") + res.mContext.GetFn(c->mParam)->mName.c_str();
        for (std::uint32_t i = 0; i < c->mCount; ++i) s += " " + CanonicalText(res, c->Value(i));
        return s + ")";
    }
    case TEditCell::kTypeRef: {
        if (c->mCount == 0) return "ref";
        std::string path = CanonicalText(res, c->At(0));
        return "ref" + path;
    }
    default: return "?";
    }
}

bool Parse(const std::string& text, EditRes& res, TTextError* error = nullptr)
{
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    return CTextParser::Load(&in, res, error);
}

// Hands its data out in pieces of at most `mPiece` bytes.
class CTextPieceStream : public qor::vyn::IInputStream {
public:
    CTextPieceStream(const std::string& data, unsigned int piece) : mData(data), mPiece(piece) {}
    unsigned int Read(void* buffer, unsigned int count) override
    {
        const std::size_t n = std::min<std::size_t>({count, mPiece, mData.size() - mPos});
        std::memcpy(buffer, mData.data() + mPos, n);
        mPos += n;
        return static_cast<unsigned int>(n);
    }
    const std::string& mData;
    unsigned int mPiece;
    std::size_t mPos = 0;
};

struct TParseCase {
    const char* text;
    const char* tree; // null: the text must be rejected
};

} // namespace

TEST(TextParser, ReadsEachFormAndRejectsWhatIsNotTheNotation)
{
    static const TParseCase kCases[] = {
        // Numbers: unsigned without sign, int with one, float with a point.
        {"{ .a 1 .b -1 .c 1.0 .d 1. .e 0x1F }", "{id:a=u:1 id:b=i:-1 id:c=f:1 id:d=f:1 id:e=u:31}"},
        {"+5", "i:5"},
        {"5", "u:5"},
        {"5.0", "f:5"},
        {"-5.0", "f:-5"},
        {"-0.0", "f:-0"},
        {"0x00000000FF", "u:255"},
        {"0xaBcD", "u:43981"},
        {"5abc", nullptr},
        {"-5abc", nullptr},
        {"0X1F", nullptr},
        {"0x", nullptr},
        {"0xg", nullptr},
        {"+", nullptr},
        {"-.5", nullptr},
        {".5", nullptr},
        {"[1.5e3]", "[f:1.5 id:e3]"},
        {"{ .a 1.5e3 }", nullptr},
        // 32-bit limits: at the edge read, past it an error (never wrapped).
        {"4294967295", "u:4294967295"},
        {"4294967296", nullptr},
        {"99999999999999999999", nullptr},
        {"0xFFFFFFFF", "u:4294967295"},
        {"0x100000000", nullptr},
        {"+2147483647", "i:2147483647"},
        {"+2147483648", nullptr},
        {"-2147483648", "i:-2147483648"},
        {"-2147483649", nullptr},
        {"{ .4294967296 1 }", nullptr},
        {"< 1 4294967296 >", nullptr},
        {"99999999999.5", "f:9.9999998e+10"},
        // Floats are the nearest float to the decimal, however many digits.
        {"0.1", "f:0.100000001"},
        {"1.00000000001", "f:1"},
        {"0.1234567890123", "f:0.123456791"},
        {"16777217.0", "f:16777216"},
        {"0.0000000000000000000000000000000000000000000000000000000000001", "f:0"},
        {"340282346638528859811704183484516925440.0", "f:3.40282347e+38"},
        {"1000000000000000000000000000000000000000.0", nullptr},
        // NULL in any case, read before everything else; its letters must all
        // be there.
        {"null", "null"},
        {"Null", "null"},
        {"[NULL]", "[null]"},
        {"[nullable]", "[null id:able]"},
        {"{ .a nullable }", nullptr},
        {"N", nullptr},
        {"nu", nullptr},
        {"NUL", nullptr},
        {"[NUL]", "[id:NUL]"},
        {"{ .NULL 1 }", "{id:NULL=u:1}"},
        // Containers.
        {"[ ]", "[]"},
        {"{ }", "{}"},
        {"[ .a 1 ]", "{id:a=u:1}"},
        {"[ . a 1 ]", "{id:a=u:1}"},
        {"[ .5 ]", nullptr},
        // What follows the bracket decides: a point after blanks, comments
        // or line ends makes a dictionary, anything else an array.
        {"[.a 1]", "{id:a=u:1}"},
        {"[  .a 1 ]", "{id:a=u:1}"},
        {"[\r\n\t.a 1 ]", "{id:a=u:1}"},
        {"[ /* c */ .a 1 ]", "{id:a=u:1}"},
        {"[ // c\n .a 1 ]", "{id:a=u:1}"},
        {"[a]", "[id:a]"},
        {"[ a .b ]", nullptr},
        {"[ 1 ]", "[u:1]"},
        {"[\n1]", "[u:1]"},
        {"{ .7 'seven' }", "{u:7=id:seven}"},
        {"[1,2]", nullptr},
        {"[ 1 }", nullptr},
        {"{ .a 1 ]", nullptr},
        {"{ a 1 }", nullptr},
        {"{ .a 1 .a 1 }", "{id:a=u:1}"},
        {"{ .a 1 .a 2 }", nullptr},
        {"[ [ 1 [ 2 ] ] ]", "[[u:1 [u:2]]]"},
        {"[ 1", nullptr},
        {"{ .a", nullptr},
        // Ids: what may follow a plain id, quoted ids.
        {"abc", nullptr},
        {"abc\n", "id:abc"},
        {"[a_b:9 _c]", "[id:a_b:9 id:_c]"},
        {"[a.b]", nullptr},
        {"[a\rb]", nullptr},
        {"[a\r\nb]", "[id:a id:b]"},
        {"[a\tb]", "[id:a id:b]"},
        {"{ .key{ .x 1 } }", "{id:key={id:x=u:1}}"},
        {"{ .key\"x\" }", nullptr},
        {"['my id' '']", "[id:my id id:]"},
        {"['a\nb']", "[id:a\nb]"},
        {"['open", nullptr},
        {"[true false]", "[id:true id:false]"},
        // Comments: touching a plain id is an error; anywhere else skippable.
        {"{ .fast// note\n 1 }", nullptr},
        {"{ .fast // note\n 1 }", "{id:fast=u:1}"},
        {"[ 1// note\n \"s\"/* note */ [ 2 ]// note\n ]", "[u:1 s\"s\" [u:2]]"},
        {"[ /* a /* b */ 1 ]", "[u:1]"},
        {"// only a comment\n", nullptr},
        {" \t\r\n ", nullptr},
        {"", nullptr},
        {"/* not closed", nullptr},
        // Functions.
        {"(add 1 2)", "(add u:1 u:2)"},
        {"( 'my fn' )", "(my fn)"},
        {"(f (g x) NULL)", "(f (g id:x) null)"},
        {"()", nullptr},
        {"(1 2)", nullptr},
        {"(f 1", nullptr},
        // Typed arrays: one kind of number throughout.
        {"< 1 2 3 >", "<u 1 2 3>"},
        {"<1 2>", "<u 1 2>"},
        {"< -1 +2 >", "<i -1 2>"},
        {"< 1.0 2.5 >", "<f 1 2.5>"},
        {"< /* nothing */ >", "[]"},
        {"< 1 -2 >", nullptr},
        {"< -1 2 >", nullptr},
        {"< 1.5 2 >", nullptr},
        {"< 5abc >", nullptr},
        {"< 1 2", nullptr},
        // Binary arrays.
        {"[!4 00010203 0a0b0c0d ]", "bin4:000102030a0b0c0d"},
        {"[!2 0a0B ]", "bin2:0a0b"},
        {"[!1 0a /* between */ 0b\n// line\n0c]", "bin1:0a0b0c"},
        {"[!127 ]", "bin127:"},
        {"[!4 000102 ]", nullptr},
        {"[!0 ]", nullptr},
        {"[!128 ]", nullptr},
        {"[!99999999999 ]", nullptr},
        {"[!x ]", nullptr},
        {"[!4.0 ]", nullptr},
        {"[!4 0g ]", nullptr},
        {"[!4 0 ]", nullptr},
        {"[!1 00", nullptr},
        {"[!1 0a0b]", "bin1:0a0b"},
        {"[!1 0a0", nullptr},
        // Strings: a backslash takes the next byte as it is; line ends read as CR LF.
        {"\"a\\qb\"", "s\"aqb\""},
        {"\"say \\\"hi\\\" \\\\ \"", "s\"say \"hi\" \\ \""},
        {"\"one\ntwo\"", "s\"one\r\ntwo\""},
        {"\"one\r\ntwo\"", "s\"one\r\ntwo\""},
        {"\"lone\rcr\"", "s\"lone\rcr\""},
        {"\"kept\\\nlf\"", "s\"kept\nlf\""},
        {"\"\"", "s\"\""},
        {"\"open", nullptr},
        {"\"open\\", nullptr},
        // File references.
        {"@\"data/gui/main.list\"", "file:data/gui/|main|list"},
        {"@\"noext\"", "file:|noext|"},
        {"@\"open", nullptr},
        {"@data", nullptr},
        // References keep their path as written.
        {"{ .a [ 1 2 ] .b >[ a 1 ] }", "{id:a=[u:1 u:2] id:b=ref[id:a u:1]}"},
        {">[ ]", "ref[]"},
        {">[ a", nullptr},
        // The first value is read; what follows is not looked at.
        {"1 2", "u:1"},
        {"{ } garbage \"", "{}"},
    };
    for (const TParseCase& c : kCases) {
        EditRes res;
        TTextError error;
        const bool ok = Parse(c.text, res, &error);
        if (c.tree) {
            EXPECT_TRUE(ok) << "text: " << c.text << "\nfailed at " << error.mLine << ":" << error.mColumn << ": "
                            << (error.mReason ? error.mReason : "");
            if (ok) {
                EXPECT_EQ(CanonicalText(res, 0), c.tree) << "text: " << c.text;
            }
        } else {
            EXPECT_FALSE(ok) << "text: " << c.text << "\nread as: " << CanonicalText(res, 0);
            EXPECT_NE(error.mReason, nullptr) << "text: " << c.text;
            EXPECT_GE(error.mLine, 1u) << "text: " << c.text;
        }
    }
}

// Every float the parser reads is the correctly rounded value of its digits,
// bit for bit, whichever way it is worked out: short decimals, decimals at
// the edges of what a float holds exactly (24-bit digit runs, ten fraction
// digits) and just past them, long ones, and random ones.
TEST(TextParser, ReadsEveryFloatAsTheCorrectlyRoundedValue)
{
    std::vector<std::string> decimals = {
        "0.0",           "-0.0",         "1.",
        "-1.",           "0.5",          "12.25",
        "1.000000",      "-3.75",        "0000000000000000001.5",
        "16777216.0",    "16777217.0",   "16777215.9",
        "1677721.6",     "1677721.7",    "167772.17",
        "0.16777216",    "0.16777217",   "0.0000000001",
        "0.00000000001", "1.0000000000", "1.00000000000",
        "9.9999999999",  "0.3",          "0.7",
        "2.675",         "3.4028235",    "123456789.0",
        "4294967295.5",  "0.1234567890",
    };
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed](std::uint64_t below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % below;
    };
    for (int i = 0; i < 4000; ++i) {
        std::string d = next(2) ? "-" : "";
        const auto whole = next(12) + 1;
        for (std::uint64_t k = 0; k < whole; ++k) d += static_cast<char>('0' + next(10));
        d += '.';
        const auto fraction = next(14);
        for (std::uint64_t k = 0; k < fraction; ++k) d += static_cast<char>('0' + next(10));
        decimals.push_back(d);
    }
    std::string text = "[";
    for (const std::string& d : decimals) text += " " + d;
    text += " ]";

    EditRes res;
    ASSERT_TRUE(Parse(text, res));
    const TEditCell* root = res.GetCell(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->mCount, decimals.size());
    for (std::uint32_t i = 0; i < root->mCount; ++i) {
        const std::string& d = decimals[i];
        const bool negative = d[0] == '-';
        const char* digits = d.c_str() + (negative ? 1 : 0);
        float expected = 0.0f;
        const auto result = std::from_chars(digits, d.c_str() + d.size(), expected, std::chars_format::fixed);
        ASSERT_EQ(result.ptr, d.c_str() + d.size()) << d;
        if (negative) expected = -expected;
        const TEditCell* cell = res.GetCell(root->Value(i));
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->mType, TEditCell::kTypeFloat) << d;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &expected, sizeof bits);
        EXPECT_EQ(cell->mValue, bits) << d;
    }
}

TEST(TextParser, SaysWhereADocumentWentWrong)
{
    EditRes res;
    TTextError error;
    ASSERT_FALSE(Parse("{\r\n    .a 1\r\n    .b 5abc\r\n}\r\n", res, &error));
    EXPECT_EQ(error.mLine, 3u);
    EXPECT_EQ(error.mColumn, 9u);
    char text[128];
    CTextParser::FormatError(text, sizeof text, "gui/main.config", error);
    EXPECT_STREQ(text, "gui/main.config:3:9: a number must not run into a letter");

    // An error inside a typed array's first element is the array's, not the
    // number's: the other kinds are tried, and the failure is reported once.
    ASSERT_FALSE(Parse("\n\n< 1 x >", res, &error));
    EXPECT_EQ(error.mLine, 3u);

    // Line ends inside a quoted id count.
    ASSERT_FALSE(Parse("[ 'a\nb\nc' 5abc ]", res, &error));
    EXPECT_EQ(error.mLine, 3u);
    EXPECT_EQ(error.mColumn, 5u);

    ASSERT_TRUE(Parse("{ }", res, &error));
    EXPECT_EQ(error.mReason, nullptr);

    EXPECT_FALSE(CTextParser::Load(nullptr, res, &error));
    EXPECT_NE(error.mReason, nullptr);
}

// Small dictionaries and large ones (whose keys the parser keeps in a table)
// give the same verdict on a repeated key: refused with another value, taken
// as the same pair with an equal one, letter case ignored for ids, and the
// keys of one dictionary never counted in another.
TEST(TextParser, JudgesRepeatedKeysAlikeInDictionariesOfAnySize)
{
    struct TRepeat {
        const char* last; // the pair written after `pairs` pairs "k0 0" ... (one per line)
        bool accepted;
        std::uint32_t count; // pairs then held (when accepted), beyond `pairs`
    };
    const TRepeat kRepeats[] = {
        {".k0 9", false, 0},   {".K0 0", true, 0}, {".k0 0", true, 0},
        {".kLAST 1", true, 1}, {".7 1", true, 1},  {".k0 { .k0 0 .k1 1 }", false, 0},
    };
    for (const std::uint32_t pairs : {1u, 15u, 16u, 17u, 40u, 300u}) {
        for (const TRepeat& r : kRepeats) {
            std::string text = "{\n";
            for (std::uint32_t i = 0; i < pairs; ++i)
                text += "  .k" + std::to_string(i) + " " + std::to_string(i) + "\n";
            text += std::string("  ") + r.last + "\n}\n";
            EditRes res;
            TTextError error;
            const bool ok = Parse(text, res, &error);
            EXPECT_EQ(ok, r.accepted) << pairs << " pairs, then " << r.last;
            if (ok) {
                EXPECT_EQ(res.GetCell(0)->mCount, pairs + r.count) << pairs << " pairs, then " << r.last;
            } else {
                EXPECT_STREQ(error.mReason, "the key is already used for another value");
                EXPECT_EQ(error.mLine, pairs + 2) << pairs << " pairs, then " << r.last;
            }
        }
    }

    // The same keys in nested and in sibling dictionaries, large and small.
    std::string keys;
    for (int i = 0; i < 20; ++i) keys += " .k" + std::to_string(i) + " " + std::to_string(i);
    const std::string nested =
        "{" + keys + " .inner {" + keys + " .deeper [ {" + keys + "} {" + keys + "} ] } .k20 { .k0 1 } }";
    EditRes res;
    TTextError error;
    ASSERT_TRUE(Parse(nested, res, &error)) << error.mReason;
    EXPECT_EQ(res.GetCell(0)->mCount, 22u);
    ASSERT_FALSE(Parse("{" + keys + " .inner {" + keys + "} .k3 2 }", res, &error));
    EXPECT_STREQ(error.mReason, "the key is already used for another value");
}

// An id met again, in any letter case, is the same entry of the id table,
// as a value and as a key; ids that differ are different entries.
TEST(TextParser, AnIdMetAgainIsTheSameEntryInAnyLetterCase)
{
    EditRes res;
    TTextError error;
    ASSERT_TRUE(Parse("[ Qz_spelt_1 qZ_SPELT_1 Qz_spelt_1 Qz_spelt_2 'Qz_spelt_1' { .QZ_spelt_1 1 .qz_spelt_2 2 } ]",
                      res, &error))
        << error.mReason;
    const TEditCell* list = res.GetCell(0);
    ASSERT_EQ(list->mCount, 6u);
    const std::uint32_t first = res.GetCell(list->Value(0))->mValue;
    EXPECT_EQ(res.GetCell(list->Value(1))->mValue, first);
    EXPECT_EQ(res.GetCell(list->Value(2))->mValue, first);
    EXPECT_EQ(res.GetCell(list->Value(4))->mValue, first);
    const std::uint32_t second = res.GetCell(list->Value(3))->mValue;
    EXPECT_NE(second, first);
    const TEditCell* dict = res.GetCell(list->Value(5));
    ASSERT_EQ(dict->mCount, 2u);
    EXPECT_EQ(res.GetCell(dict->Key(0))->mValue, first);
    EXPECT_EQ(res.GetCell(dict->Key(1))->mValue, second);
    EXPECT_EQ(res.mContext.mIDHnd.size(), 2u);
}

// Many names in one document, more than the parser remembers at once and
// built to look alike (short ones, ones of exactly eight bytes, long ones that
// share their first or last eight bytes): every use of a name is the entry
// its first use made, and no two names share one.
TEST(TextParser, LookAlikeIdsKeepTheirOwnEntries)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        names.push_back("a" + n);
        names.push_back("abcdefg" + std::string(1, char('a' + i % 26)) + (i < 26 ? "" : "z"));
        names.push_back("same_head_" + n + "_same_tail");
        names.push_back("same_head_" + n + "__same_tail");
        names.push_back("x" + n + "_shared_long_tail_of_the_name");
        // Seventeen bytes whose first and last eight are the same: only the
        // middle one tells them apart.
        if (i < 26) names.push_back("head8byt" + std::string(1, char('a' + i)) + "tail8byt");
    }
    std::string doc = "[";
    std::vector<std::size_t> used;
    for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < names.size(); ++k) {
            const std::size_t pick = (k * 37 + std::size_t(round) * 11) % names.size();
            std::string spelt = names[pick];
            if (round == 1) spelt[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(spelt[0])));
            doc += " " + spelt;
            used.push_back(pick);
        }
    doc += " ]";
    EditRes res;
    TTextError error;
    ASSERT_TRUE(Parse(doc, res, &error)) << error.mReason;
    const TEditCell* list = res.GetCell(0);
    ASSERT_EQ(list->mCount, used.size());
    std::map<std::size_t, std::uint32_t> entryOf;
    std::map<std::uint32_t, std::size_t> nameOf;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const std::uint32_t entry = res.GetCell(list->Value(static_cast<unsigned>(i)))->mValue;
        const auto at = entryOf.emplace(used[i], entry).first;
        EXPECT_EQ(at->second, entry) << names[used[i]] << " at " << i;
        const auto named = nameOf.emplace(entry, used[i]).first;
        EXPECT_EQ(named->second, used[i]) << names[used[i]] << " shares entry " << entry;
    }
    EXPECT_EQ(res.mContext.mIDHnd.size(), entryOf.size());
}

TEST(TextParser, LimitsHowDeepValuesNest)
{
    const auto nested = [](unsigned int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
    EditRes ok;
    EXPECT_TRUE(Parse(nested(CTextParser::kMaxDepth), ok));
    EditRes deep;
    TTextError error;
    EXPECT_FALSE(Parse(nested(CTextParser::kMaxDepth + 1), deep, &error));
    EXPECT_STREQ(error.mReason, "values nest too deep");
    EditRes veryDeep;
    EXPECT_FALSE(Parse(std::string(200000, '['), veryDeep));
}

TEST(TextParser, GivesTheSameTreeWhateverTheLineEndsAndReadPieces)
{
    // A document several scanner blocks long, with multi-line strings,
    // comments and binary bytes spread over lines.
    std::string doc = "{\n";
    for (int i = 0; i < 400; ++i) {
        doc += "    .k" + std::to_string(i) + " [ " + std::to_string(i) + " -" + std::to_string(i) + " " +
               std::to_string(i) + ".5 \"text " + std::to_string(i) + "\nsecond line\" ] // note\n";
        if (i % 50 == 0) doc += "    /* a block\n       comment */ .bin" + std::to_string(i) + " [!2\n 0a0b\n 0c0d ]\n";
    }
    doc += "}\n";
    std::string crlf;
    for (char c : doc) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    ASSERT_GT(doc.size(), 4u * 4096u);

    EditRes reference;
    ASSERT_TRUE(Parse(doc, reference));
    const std::string expected = CanonicalText(reference, 0);
    EXPECT_NE(expected.find("s\"text 7\r\nsecond line\""), std::string::npos);

    for (const std::string* text : {&doc, &crlf}) {
        for (unsigned int piece : {1u, 5u, 1024u, 1u << 20}) {
            EditRes res;
            CTextPieceStream in(*text, piece);
            ASSERT_TRUE(CTextParser::Load(&in, res)) << "piece " << piece;
            EXPECT_EQ(CanonicalText(res, 0), expected) << "piece " << piece;
        }
    }
}

TEST(TextParser, ReadsALineEndSplitBetweenTwoReadsAsOne)
{
    // The carriage return is the last byte of the first block and its line
    // feed the first of the next, inside a string and between values.
    for (const char* tail : {"\"x\r\ny\" ]", "x\r\ny ]"}) {
        std::string doc = "[ ";
        doc += std::string(4095 - doc.size() - (std::strchr(tail, '\r') - tail), ' ');
        doc += tail;
        ASSERT_EQ(doc[4095], '\r');
        EditRes res;
        CTextPieceStream in(doc, 4096);
        ASSERT_TRUE(CTextParser::Load(&in, res)) << tail;
        EXPECT_EQ(CanonicalText(res, 0), tail[0] == '"' ? "[s\"x\r\ny\"]" : "[id:x id:y]");
    }
}

TEST(TextParser, LoadReplacesTheRootAndCreateParsesIntoADetachedCell)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    ASSERT_TRUE(root.AddPair(EditResRef::HStrNS("old"), 1u));
    ASSERT_TRUE(Parse("[ 1 2 ]", res));
    EXPECT_EQ(CanonicalText(res, 0), "[u:1 u:2]");
    ASSERT_TRUE(Parse("7", res));
    EXPECT_EQ(CanonicalText(res, 0), "u:7");

    EditRes other;
    const char* text = "(f 1 \"two\")";
    EditResRef cell = other.Create(text);
    ASSERT_FALSE(cell.IsEmpty());
    EXPECT_EQ(CanonicalText(other, cell.mOffset), "(f u:1 s\"two\")");
    EXPECT_EQ(cell.GetCell()->mParent, TEditCell::kDetached);
    EXPECT_EQ(CanonicalText(other, 0), "{}");

    const char* bad = "[ 1 2";
    EditResRef failed = other.Create(bad);
    ASSERT_FALSE(failed.IsEmpty());
    EXPECT_EQ(failed.GetCell()->mType, TEditCell::kTypeNull);
    const char* none = nullptr;
    EXPECT_EQ(other.Create(none).GetCell()->mType, TEditCell::kTypeNull);
}

// Binary arrays read their pairs in runs straight from the buffered text and
// pair by pair where a run reaches the end of what is buffered. Over random
// arrays (runs across the scanner's reads, both letter cases, pairs split by
// white space and comments) a valid array holds exactly the bytes its digits
// spell; mutations of them (odd digits, bad bytes, missing brackets) give the
// same verdict, tree and error place however the stream hands out its bytes.
TEST(TextParser, BinaryArraysReadTheSameInRunsAndPairByPair)
{
    std::uint32_t seed = 777;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const char* digits = "0123456789abcdefABCDEF";
    const char* noise[] = {" ", "\n", "\r\n", "\t", "/* c */", "// c\n", "g", "x", "0", "]", "", "[", "\x80"};
    for (int round = 0; round < 300; ++round) {
        const std::uint32_t size = 1 + next(4);
        std::string text = "[!" + std::to_string(size);
        std::string bytes;
        const std::uint32_t runs = next(6);
        for (std::uint32_t r = 0; r < runs; ++r) {
            text += next(4) == 0 ? "\n" : " ";
            // Now and then a run longer than one read of the scanner.
            const std::uint32_t pairs = next(10) == 0 ? 2000 + next(4000) : next(24);
            for (std::uint32_t p = 0; p < pairs; ++p) {
                const char h = digits[next(22)], l = digits[next(22)];
                text += h;
                text += l;
                bytes += static_cast<char>(std::stoi(std::string{h, l}, nullptr, 16));
            }
        }
        text += next(2) ? " ]" : "]";
        const bool mutated = next(3) == 0;
        if (mutated) {
            const std::size_t at = next(static_cast<std::uint32_t>(text.size()));
            const int kind = static_cast<int>(next(3));
            if (kind == 0)
                text.erase(at, 1);
            else if (kind == 1)
                text.insert(at, noise[next(sizeof noise / sizeof *noise)]);
            else
                text[at] = static_cast<char>(next(256));
        }

        EditRes whole, bytewise;
        TTextError wholeError, bytewiseError;
        const bool wholeOk = Parse(text, whole, &wholeError);
        CTextPieceStream in(text, 1);
        const bool bytewiseOk = CTextParser::Load(&in, bytewise, &bytewiseError);
        ASSERT_EQ(wholeOk, bytewiseOk) << text.substr(0, 200);
        if (!wholeOk) {
            EXPECT_EQ(wholeError.mLine, bytewiseError.mLine) << text.substr(0, 200);
            EXPECT_EQ(wholeError.mColumn, bytewiseError.mColumn) << text.substr(0, 200);
            EXPECT_STREQ(wholeError.mReason, bytewiseError.mReason) << text.substr(0, 200);
            continue;
        }
        ASSERT_EQ(CanonicalText(whole, 0), CanonicalText(bytewise, 0));
        if (!mutated && bytes.size() % size == 0) {
            const TEditCell* c = whole.GetCell(0);
            ASSERT_TRUE(c && c->IsBinArray());
            const auto& block = whole.mRawData[c->mValue];
            ASSERT_EQ(block.size(), bytes.size());
            EXPECT_TRUE(bytes.empty() || std::memcmp(block.data(), bytes.data(), bytes.size()) == 0);
        }
    }

    // One run longer than the room the parser's scratch starts with.
    std::string text = "[!1 ";
    std::string bytes;
    for (std::uint32_t p = 0; p < 70000; ++p) {
        const char h = digits[next(22)], l = digits[next(22)];
        text += h;
        text += l;
        bytes += static_cast<char>(std::stoi(std::string{h, l}, nullptr, 16));
    }
    text += "]";
    EditRes res;
    ASSERT_TRUE(Parse(text, res));
    const auto& block = res.mRawData[res.GetCell(0)->mValue];
    ASSERT_EQ(block.size(), bytes.size());
    EXPECT_EQ(std::memcmp(block.data(), bytes.data(), bytes.size()), 0);
}

// The parser grows the cell table as push_back grows it, so a document's
// capacity is that of its cell count added one by one: loaded or created
// into a resource, small (a few cells) or large.
TEST(TextParser, GrowsTheCellTableAsPushBackDoes)
{
    std::string large = "{";
    for (int i = 0; i < 3000; ++i) large += " .k" + std::to_string(i) + " [ " + std::to_string(i) + " ]";
    large += " }";
    const std::string docs[] = {"{ .a 1 .b 2 .c 3 .d 4 }", "{ .a 1 .b 2 .c 3 .d 4 .e 5 .f 6 .g 7 .h 8 }", large};
    for (const std::string& doc : docs) {
        for (bool create : {false, true}) {
            EditRes res;
            if (create) {
                const EditResRef top = res.Create(doc.c_str());
                ASSERT_FALSE(top.IsEmpty());
                ASSERT_TRUE(top.GetCell()->IsPlainDict());
            } else {
                ASSERT_TRUE(Parse(doc, res));
            }
            qor::dtl::vector<std::uint32_t> model;
            for (std::uint32_t i = 0; i < res.GetCellCount(); ++i) ASSERT_TRUE(model.push_back(i));
            EXPECT_EQ(res.mCells.capacity(), model.capacity())
                << doc.substr(0, 40) << " cells " << res.GetCellCount() << (create ? " created" : " loaded");
        }
    }
}
