// The text parser's shortcuts (keys typed as their cells are made, elements
// made without a handle each, numbers and names met before read in one pass
// over the buffer) against the plain reading that makes and sets
// every cell through the resource's general operations: over random
// documents, broken ones among them, and every seed document of the fuzz
// corpus, both give the same answer, the same error place and reason, and
// the same resource cell for cell.
#include "res/parser.h"

#include "res/EditRes.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace qor::res;

namespace {

void ExpectSameAsPlain(const std::string& text, const std::string& what)
{
    SCOPED_TRACE(what);
    EditRes fast, plain;
    TTextError fastError, plainError;
    qor::vyn::CMemInputStream a(text.data(), static_cast<unsigned int>(text.size()));
    qor::vyn::CMemInputStream b(text.data(), static_cast<unsigned int>(text.size()));
    const bool fastOk = CTextParser::Load(&a, fast, &fastError);
    const bool plainOk = CTextParser::LoadPlain(&b, plain, &plainError);
    ASSERT_EQ(fastOk, plainOk);
    EXPECT_EQ(fastError.mLine, plainError.mLine);
    EXPECT_EQ(fastError.mColumn, plainError.mColumn);
    EXPECT_STREQ(fastError.mReason ? fastError.mReason : "", plainError.mReason ? plainError.mReason : "");
    EXPECT_EQ(fast.GetCellCount(), plain.GetCellCount());
    EXPECT_TRUE(fast == plain);
    // What equality leaves out: where each cell hangs, the room its children
    // have and whether it has a lookup index. (Revisions only need to change
    // with each change; the plain reading counts its steps apart.)
    for (unsigned i = 0; i < fast.GetCellCount() && i < plain.GetCellCount(); ++i) {
        const qor::res::TEditCell* f = fast.GetCell(i);
        const qor::res::TEditCell* p = plain.GetCell(i);
        ASSERT_EQ(f == nullptr, p == nullptr) << "cell " << i;
        if (!f) continue;
        EXPECT_EQ(f->mParent, p->mParent) << "cell " << i;
        EXPECT_EQ(f->Capacity(), p->Capacity()) << "cell " << i;
        EXPECT_EQ(f->mIndex == nullptr, p->mIndex == nullptr) << "cell " << i;
        if (::testing::Test::HasFailure()) return;
    }
}

// Random text in the notation: every form, keys repeated (with equal and
// with other values), ids in other letter cases, comments and line ends.
class CDocument {
public:
    explicit CDocument(std::uint32_t seed) : mRng(seed) {}

    std::string Make()
    {
        std::string text;
        Value(text, 0);
        return text;
    }

private:
    std::uint32_t Pick(std::uint32_t n) { return mRng() % n; }

    void Gap(std::string& text)
    {
        static const char* const kGaps[] = {" ", " ", "\n  ", "\r\n", " /* note */ ", " // line\n", "\t"};
        text += kGaps[Pick(7)];
    }

    std::string Name()
    {
        static const char* const kNames[] = {
            "a", "name", "Name", "NAME", "pos_x", "key:sub", "long_identifier_1", "long_identifier_2", "k7"};
        return kNames[Pick(9)];
    }

    void Value(std::string& text, int depth)
    {
        const std::uint32_t kind = depth > 4 ? 6 + Pick(10) : Pick(16);
        switch (kind) {
        case 0:
        case 1:
        case 2: { // dictionary, in either bracket form
            const bool square = kind == 2;
            text += square ? "[" : "{";
            const std::uint32_t pairs = square ? 1 + Pick(5) : Pick(7);
            for (std::uint32_t i = 0; i < pairs; ++i) {
                Gap(text);
                text += ".";
                if (Pick(4) == 0)
                    text += std::to_string(Pick(4));
                else
                    text += Name();
                Gap(text);
                Value(text, depth + 1);
            }
            Gap(text);
            text += square ? "]" : "}";
            break;
        }
        case 3:
        case 4: { // array
            text += "[";
            for (std::uint32_t i = Pick(5); i > 0; --i) {
                Gap(text);
                Value(text, depth + 1);
            }
            Gap(text);
            text += "]";
            break;
        }
        case 5: { // function
            text += "(max";
            for (std::uint32_t i = Pick(3); i > 0; --i) {
                Gap(text);
                Value(text, depth + 1);
            }
            text += ")";
            break;
        }
        case 6: text += std::to_string(Pick(3)); break;
        case 7: text += (Pick(2) ? "-" : "+") + std::to_string(Pick(100)); break;
        case 8: text += std::to_string(Pick(50)) + "." + std::to_string(Pick(100)); break;
        case 9: text += Pick(3) ? Name() : "'" + Name() + " x'"; break;
        case 10: text += Pick(2) ? "\"text\"" : "\"a \\\" b\r\nc\""; break;
        case 11: text += Pick(2) ? "< 1 2 3 >" : "< -1 2.5 >"; break;
        case 12: text += "[!2 0a0b 0c0d ]"; break;
        case 13: text += "@\"dir/file.ext\""; break;
        case 14: text += ">[ " + Name() + " 0 ]"; break;
        default: text += Pick(2) ? "null" : "true"; break;
        }
    }

    std::mt19937 mRng;
};

} // namespace

TEST(TextParserShortcuts, ReadRandomDocumentsAsThePlainReading)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        const std::string text = CDocument(seed).Make();
        ExpectSameAsPlain(text, "seed " + std::to_string(seed));
        // Broken copies: cut short, and with one byte replaced.
        std::mt19937 rng(seed);
        const std::size_t at = text.empty() ? 0 : rng() % text.size();
        ExpectSameAsPlain(text.substr(0, at), "cut at " + std::to_string(at));
        std::string changed = text;
        if (!changed.empty()) changed[at] = "{}[].'\"x7 <>!@("[rng() % 15];
        ExpectSameAsPlain(changed, "changed at " + std::to_string(at));
    }
}

namespace {

// Numbers of every shape the readers tell apart (lengths around the limits
// of 32 bits and of a float's exact digits, signs, leading zeros, points
// with and without fraction, hexadecimal, a letter or a point right after)
// and names used again, in every place they may stand, with every gap.
class CNumbersAndNames {
public:
    explicit CNumbersAndNames(std::uint32_t seed) : mRng(seed) {}

    std::string Make()
    {
        std::string text = "{";
        for (std::uint32_t i = 1 + Pick(12); i > 0; --i) {
            text += Gap();
            text += "." + Name() + Gap();
            switch (Pick(5)) {
            case 0: {
                static const char* const kOpen[] = {"< ", "<", "[ ", "["};
                static const char* const kClose[] = {" >", ">", " ]", "]"};
                const std::uint32_t form = Pick(4);
                text += kOpen[form];
                const std::uint32_t kind = Pick(4); // unsigned, int, float, any
                for (std::uint32_t n = Pick(6); n > 0; --n) text += Number(kind == 3 ? Pick(3) : kind) + Gap();
                text += kClose[form];
                break;
            }
            case 1: text += Name(); break;
            default: text += Number(Pick(3)); break;
            }
        }
        text += Gap() + "}";
        return text;
    }

    // A number alone, the whole document: its last byte is the last one
    // buffered.
    std::string Alone() { return Number(Pick(3)); }

private:
    std::uint32_t Pick(std::uint32_t n) { return mRng() % n; }

    std::string Gap()
    {
        static const char* const kGaps[] = {" ", " ", " ", "\n    ", "\r\n", "\t", " /* c */ ", "  "};
        return kGaps[Pick(8)];
    }

    std::string Digits(std::uint32_t n)
    {
        std::string d;
        for (std::uint32_t i = 0; i < n; ++i) d += static_cast<char>('0' + Pick(10));
        return d;
    }

    // kind 0: unsigned, 1: int, 2: float, each now and then in a shape the
    // readers refuse or read as another kind.
    std::string Number(std::uint32_t kind)
    {
        static const std::uint32_t kLengths[] = {1, 1, 2, 3, 4, 7, 8, 9, 10, 10, 11, 19, 20, 24};
        std::string n;
        if (kind == 1 || (kind == 2 && Pick(3) == 0)) n += Pick(2) ? "-" : "+";
        if (Pick(10) == 0) n += "0";
        n += Digits(kLengths[Pick(14)]);
        if (kind == 0 && Pick(12) == 0) n = "0x" + Digits(1 + Pick(9));
        if (kind == 2) {
            n += ".";
            n += Digits(Pick(4) == 0 ? 0 : kLengths[Pick(14)]);
        }
        switch (Pick(16)) {
        case 0: n += "a"; break;
        case 1: n += "."; break;
        case 2: n += "_"; break;
        case 3: n = n.substr(0, 1); break;
        default: break;
        }
        return n;
    }

    std::string Name()
    {
        static const char* const kNames[] = {"a",
                                             "pos",
                                             "Pos",
                                             "name_1",
                                             "x:y",
                                             "true",
                                             "NULL",
                                             "Null_ish",
                                             "a_name_longer_than_sixteen",
                                             "A_NAME_LONGER_THAN_SIXTEEN",
                                             "a_name_longer_than_sixteen_too",
                                             "eight_88",
                                             "seven_7"};
        std::string name = kNames[Pick(13)];
        if (Pick(12) == 0) name += Number(0); // a name running into a number or a bad byte
        return name;
    }

    std::mt19937 mRng;
};

} // namespace

TEST(TextParserShortcuts, ReadNumbersAndNamesAsThePlainReading)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    for (std::uint32_t seed = 1; seed <= 600; ++seed) {
        CNumbersAndNames make(seed);
        const std::string text = make.Make();
        ExpectSameAsPlain(text, "seed " + std::to_string(seed));
        ExpectSameAsPlain(make.Alone(), "alone, seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::size_t at = rng() % text.size();
        ExpectSameAsPlain(text.substr(0, at), "cut at " + std::to_string(at));
        std::string changed = text;
        changed[at] = "0179.+-xa_ <>[]\r\n"[rng() % 17];
        ExpectSameAsPlain(changed, "changed at " + std::to_string(at));
    }
}

TEST(TextParserShortcuts, ReadTheFuzzCorpusAsThePlainReading)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    const std::filesystem::path corpus = std::filesystem::path(QOR_SOURCE_DIR) / "fuzz" / "corpus";
    ASSERT_TRUE(std::filesystem::is_directory(corpus));
    std::uint32_t read = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.file_size() > (1u << 20)) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ExpectSameAsPlain(text, entry.path().string());
        ++read;
    }
    EXPECT_GT(read, 0u);
}

// Tokens lying across the scanner's refills (the first at 4096 bytes, then
// every 8192), whole, cut at the end of input, and with a name read before.
TEST(TextParserShortcuts, TokensAcrossRefillsReadAsThePlainReading)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    static const char* const kTokens[] = {"123456789",
                                          "-123456789",
                                          "+0",
                                          "-0",
                                          "0",
                                          "12",
                                          "1234567890",
                                          "4294967295",
                                          "4294967296",
                                          "-2147483648",
                                          "-2147483649",
                                          "+2147483647",
                                          "1.5",
                                          "-0.0",
                                          "123456789012345678.",
                                          "1234567890123456789.",
                                          "0.1234567890123456789",
                                          "16777217.0",
                                          "16777216.",
                                          "1e5",
                                          "5a",
                                          "5.a",
                                          "5..",
                                          "0x1F",
                                          "007",
                                          "\"abc\"",
                                          "\"\"",
                                          "\"a\\\"b\"",
                                          "\"a\r\nb\"",
                                          "name_1",
                                          "name_1",
                                          "a_name_longer_than_sixteen",
                                          "a_name_longer_than_sixteen",
                                          "x:y",
                                          "< 1 2 3 >",
                                          "< -1 +2 >",
                                          "< 1.5 2. >",
                                          "[ 1 2.5 -3 ]",
                                          "n",
                                          "nu",
                                          "null",
                                          "'q x'"};
    std::mt19937 rng(7);
    for (unsigned pad = 4060; pad < 4110; ++pad) {
        for (const char* tok : kTokens) {
            for (int tail = 0; tail < 3; ++tail) {
                std::string text = "{ .k ";
                // Blanks and line breaks up to the refill, so skipping and line
                // counting are exercised, then a value lying across it.
                text += "[";
                const std::size_t from = text.size();
                if (from < pad) {
                    text.resize(pad, ' ');
                    for (std::size_t i = from; i < pad; ++i)
                        if (rng() % 9 == 0) text[i] = '\n';
                }
                text += tok;
                static const char* const kTails[] = {" ]", "]", "\r\n]"};
                text += kTails[tail];
                text += " .name_1 ";
                text += tok;
                text += " .a_name_longer_than_sixteen 1 }";
                ExpectSameAsPlain(text, std::string("pad ") + std::to_string(pad) + " " + tok);
                // Also with a second refill.
                std::string big = text;
                big.insert(5, std::string(8192, ' '));
                ExpectSameAsPlain(big, std::string("big pad ") + std::to_string(pad) + " " + tok);
                ExpectSameAsPlain(text.substr(0, pad + std::strlen(tok)), std::string("cut ") + tok);
            }
        }
    }
}

// A name the parser has already read, then a byte that may not follow an id.
TEST(TextParserShortcuts, ACachedNameBeforeAByteNoIdEndsWithIsRefusedAsThePlainReadingRefusesIt)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    for (const char* tail :
         {".c 1 }", ">[ a ] }", "'x' }", "\"s\" }", "<1> }", "/ }", "+1 }", "-1 }", "* }", ", }", "\r }"})
        ExpectSameAsPlain(std::string("{ .a pos .b pos") + tail, tail);
}
