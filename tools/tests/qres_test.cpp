// qres as a user runs it: text documents built into binary documents that
// load as the same tree, written back as text that parses again, errors
// that say where a document goes wrong, digests that catch damage, and
// command lines that are not understood.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolRunner.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/ResFormat.h"
#include "res/parser.h"
#include "res/util_io.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

using namespace tooltest;
using qor::res::CResLock;

namespace {

// The path of the qres program comes from the build through the macro QOR_QRES, so the tests run
// the program as a separate process.
const std::string kQres = QOR_QRES;

// Holds a document tree in memory for a test. Its destructor frees the data, so a CResLock made
// from one must not be used after the CRes is gone. The three overrides do nothing but answer
// false.
class CRes : public qor::res::CBinRes {
public:
    ~CRes() override { FreeData(); }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }
};

// The first line ends in \r\n and the others in \n, so both line ends are read. The reference in
// .back steps by position, counted from 0: entry 3 of .list is [ 4 ], and entry 0 of that is the
// 4.
const char kDoc[] = "// every kind of value the notation has\r\n"
                    "{\n"
                    "    .name 'my id' .count 42 .delta -7 .scale 1.5\n"
                    "    .title \"say \\\"hi\\\"\\\\ \"\n"
                    "    .file @\"gui/menu.list\"\n"
                    "    .list [ 1 2 3 [ 4 ] { .deep NULL } ]\n"
                    "    .words < 1 2 3 > .ints < +1 -2 > .floats < 0.5 2.25 >\n"
                    "    .raw [!4 00010203 0a0b0c0d ]\n"
                    "    .test (add 1 2)\n"
                    "    .back >[ list 3 0 ]\n"
                    "}\n";

// Gives each test its own temporary folder and two ways to reach a tree: Res runs the program on
// files, while Parse and LoadBinary read bytes inside the test process. Comparing the two is how
// the tests judge what the program wrote.
class Qres : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.Ok());
        // The string manager is set up before any test body, since the tests themselves parse
        // documents and look up hashed names. A failed ASSERT in SetUp keeps the test body from
        // running.
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    }

    TRun Res(const std::vector<std::string>& args) const { return RunTool(kQres, args, mTemp); }
    std::string P(const std::string& name) const { return mTemp / name; }

    // The tree the engine's own parser makes of a text.
    static bool Parse(const std::string& text, CRes& out)
    {
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
        return qor::res::CTextParser::Load(&in, out);
    }
    // Takes the file's bytes as a string that may hold zero bytes, which is why the stream gets
    // the size as well as the pointer.
    static bool LoadBinary(const std::string& bytes, CRes& out)
    {
        qor::vyn::CMemInputStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
        return qor::res::LoadRes(&in, out);
    }

    CTemp mTemp;
};

TEST_F(Qres, BuiltDocumentsLoadAsTheTreeOfTheirText)
{
    mTemp.Put("doc.txt", kDoc);
    CRes expected;
    // The expected tree comes from the parser and not from the program, so a build that loses
    // something cannot also spoil what it is compared with.
    ASSERT_TRUE(Parse(kDoc, expected));

    for (const char* compression : {"NONE", "ZLIB"}) {
        SCOPED_TRACE(compression);
        const TRun built = Res({"build", "-c", compression, P("doc.txt"), P("doc.bin")});
        ASSERT_EQ(built.mStatus, 0) << built.mErr;
        const std::string bytes = mTemp.Get("doc.bin");
        // The file starts with two four-letter marks stored backwards: QDF1 as 1FDQ, then the
        // compression, NONE as ENON or ZLIB as BILZ. The first letter of the option is enough to
        // tell the two apart.
        EXPECT_EQ(bytes.substr(0, 8), std::string("1FDQ") + (compression[0] == 'N' ? "ENON" : "BILZ"));
        CRes loaded;
        ASSERT_TRUE(LoadBinary(bytes, loaded));
        // CResLock compares the trees from their roots, so the compressed and the plain document
        // must both equal the one expected tree, although their bytes differ.
        EXPECT_TRUE(CResLock(&loaded) == CResLock(&expected));

        const TRun verified = Res({"verify", P("doc.bin")});
        EXPECT_EQ(verified.mStatus, 0) << verified.mErr;
        EXPECT_NE(verified.mOut.find("doc.bin: ok"), std::string::npos);

        // Back to text, from the binary and from the text itself: both parse
        // to the same tree again.
        for (const char* input : {"doc.bin", "doc.txt"}) {
            // With no output named, the text goes to standard output and is parsed from there.
            const TRun text = Res({"text", P(input)});
            ASSERT_EQ(text.mStatus, 0) << text.mErr;
            CRes again;
            ASSERT_TRUE(Parse(text.mOut, again)) << text.mOut;
            EXPECT_TRUE(CResLock(&again) == CResLock(&expected)) << input;
        }
    }
    // With a second path the text goes to that file. doc.bin is the ZLIB build here, left by the
    // last pass of the loop. rfind with position 0 matches at the start alone, so the file has to
    // begin with an opening brace and a \r\n line end.
    ASSERT_EQ(Res({"text", P("doc.bin"), P("doc.out")}).mStatus, 0);
    EXPECT_EQ(mTemp.Get("doc.out").rfind("{\r\n", 0), 0u);
}

// One piece of the dump form per line, the same from either form of a document.
TEST_F(Qres, DumpsEitherFormOnePiecePerLine)
{
    mTemp.Put("doc.txt", "{ .a 1 .b [ 1 2 ] }");
    ASSERT_EQ(Res({"build", P("doc.txt"), P("doc.bin")}).mStatus, 0);
    for (const char* input : {"doc.txt", "doc.bin"}) {
        const TRun r = Res({"dump", P(input)});
        EXPECT_EQ(r.mStatus, 0) << r.mErr;
        // A dictionary opens with [ just as an array does; its pairs are told by the .'key' in
        // front of the value. Integers carry their sign, so 1 is written as +1.
        EXPECT_EQ(r.mOut, "[\n.'a' +1 \n.'b' \n[\n+1 +2 \n]\n]\n") << input;
    }
    // The key has no value, so the document does not parse. The dump must then leave standard
    // output empty, without a partial listing.
    mTemp.Put("bad.txt", "{ .a }");
    const TRun bad = Res({"dump", P("bad.txt")});
    EXPECT_EQ(bad.mStatus, 1);
    EXPECT_NE(bad.mErr.find("bad.txt:1:"), std::string::npos) << bad.mErr;
    EXPECT_EQ(bad.mOut, "");
}

TEST_F(Qres, TextErrorsNameTheFileLineAndColumn)
{
    mTemp.Put("bad.txt", "{\n    .a 1\n    .b [1,2]\n}\n");
    mTemp.Put("good.txt", "{ .a 1 }");
    mTemp.Put("out.bin", "previous");

    const TRun built = Res({"build", P("bad.txt"), P("out.bin")});
    EXPECT_EQ(built.mStatus, 1);
    EXPECT_NE(built.mErr.find("bad.txt:3:10: "), std::string::npos) << built.mErr;
    EXPECT_EQ(mTemp.Get("out.bin"), "previous") << "a failed build keeps the old output";

    // The good file comes first and two faulty ones follow. Both must be reported, so check has to
    // go on after its first error, and it must not mention the good file among the errors.
    const TRun checked = Res({"check", P("good.txt"), P("bad.txt"), P("missing.txt")});
    EXPECT_EQ(checked.mStatus, 1);
    EXPECT_NE(checked.mErr.find("bad.txt:3:10: "), std::string::npos) << checked.mErr;
    EXPECT_NE(checked.mErr.find("missing.txt: cannot open"), std::string::npos) << checked.mErr;
    EXPECT_EQ(checked.mErr.find("good.txt"), std::string::npos) << checked.mErr;
    EXPECT_EQ(Res({"check", P("good.txt")}).mStatus, 0);

    ASSERT_EQ(Res({"build", P("good.txt"), P("good.bin")}).mStatus, 0);
    // build takes text alone. A binary input is refused with its own message instead of a syntax
    // error somewhere in its bytes.
    const TRun again = Res({"build", P("good.bin"), P("x.bin")});
    EXPECT_EQ(again.mStatus, 1);
    EXPECT_NE(again.mErr.find("already a binary document"), std::string::npos) << again.mErr;
}

TEST_F(Qres, VerifyCatchesDamagedDocuments)
{
    mTemp.Put("doc.txt", kDoc);
    ASSERT_EQ(Res({"build", "-c", "ZLIB", P("doc.txt"), P("doc.bin")}).mStatus, 0);
    const std::string good = mTemp.Get("doc.bin");

    std::string flipped = good;
    // One changed bit in the middle of the file must be enough for the digest to differ.
    flipped[good.size() / 2] ^= 0x01;
    std::string digest = good;
    // The digest stands at the end of the file, so this damages the stored digest and leaves the
    // content as it was.
    digest.back() ^= 0x80;
    // Which message appears depends on how far the file can be read. Ten bytes still hold the
    // opening marks, so the file counts as binary but too short. Text and an empty file lack the
    // marks and are not binary documents at all. Four extra bytes are counted and reported as
    // following the digest.
    const std::pair<std::string, std::string> cases[] = {
        {flipped, "digest does not match"},
        {digest, "digest does not match"},
        {good.substr(0, good.size() - 20), "digest does not match"},
        {good + "junk", "4 bytes follow the digest"},
        {good.substr(0, 10), "too short"},
        {kDoc, "not a binary document"},
        {"", "not a binary document"},
    };
    for (const auto& [bytes, message] : cases) {
        mTemp.Put("case.bin", bytes);
        // The intact document is passed along with each damaged one: it must still be reported ok,
        // while the one bad file makes the status 1.
        const TRun r = Res({"verify", P("doc.bin"), P("case.bin")});
        EXPECT_EQ(r.mStatus, 1) << message;
        EXPECT_NE(r.mErr.find("case.bin: " + message), std::string::npos) << r.mErr;
        EXPECT_NE(r.mOut.find("doc.bin: ok"), std::string::npos) << "every file is checked";
    }
}

// qres text never answers success with another tree: a document whose root
// or whose references have no text form is refused.
TEST_F(Qres, TextOfADocumentWithoutATextFormIsRefused)
{
    const char* const documents[] = {
        "5", "\"text\"", "(fn 1 2)", "< 1 2 >", "NULL", "someid", "{ .f (fn 1 2) .r >[ f 1 ] }",
    };
    for (const char* text : documents) {
        mTemp.Put("doc.txt", text);
        const TRun built = Res({"build", P("doc.txt"), P("doc.bin")});
        if (built.mStatus != 0) continue; // a root the binary form cannot hold either
        for (const char* input : {"doc.bin", "doc.txt"}) {
            const TRun r = Res({"text", P(input), P("out.txt")});
            // Either outcome is accepted, but each has its condition: success must give the same
            // tree back, and refusal must be status 1 with the reason. What fails the test is a
            // success that wrote a different tree.
            if (r.mStatus == 0) {
                // Then it must read back to the same tree.
                CRes original, back;
                ASSERT_TRUE(Parse(text, original)) << text;
                ASSERT_TRUE(Parse(mTemp.Get("out.txt"), back)) << text << " wrote " << mTemp.Get("out.txt");
                EXPECT_TRUE(CResLock(&original) == CResLock(&back)) << text << " wrote " << mTemp.Get("out.txt");
            } else {
                EXPECT_EQ(r.mStatus, 1) << text;
                EXPECT_NE(r.mErr.find("no text form"), std::string::npos) << r.mErr;
            }
        }
    }
    // The loop above would also accept this document if it were written back correctly or could
    // not be built. Here refusal is the one result that passes.
    mTemp.Put("ref.txt", "{ .f (fn 1 2) .r >[ f 1 ] }");
    EXPECT_EQ(Res({"text", P("ref.txt")}).mStatus, 1) << "a reference into a function's arguments";
}

// A dictionary pair whose key is null has no text form: refused with its
// place, and the output file is left as it was.
TEST_F(Qres, TextRefusesAKeyItCannotWrite)
{
    // { NULL +1 } as a binary document, digest included.
    const unsigned char doc[] = {
        0x31, 0x46, 0x44, 0x51, 0x45, 0x4e, 0x4f, 0x4e, 0x43, 0x54, 0x58, 0x33, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x41, 0x54, 0x41,
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xe7, 0x59, 0xb0, 0x73,
        0xcc, 0xf6, 0xa0, 0x84, 0x3f, 0xce, 0xdb, 0xef, 0x65, 0xe1, 0x02, 0x86,
    };
    // The size is given because the document holds zero bytes; a string made from the pointer
    // alone would end at the first of them.
    mTemp.Put("null.qdf", std::string(reinterpret_cast<const char*>(doc), sizeof doc));
    mTemp.Put("out.txt", "old");
    const TRun r = Res({"text", P("null.qdf"), P("out.txt")});
    EXPECT_EQ(r.mStatus, 1);
    // The brackets hold the path to the dictionary. It is empty here because the dictionary is the
    // root, and pairs are counted from 0.
    EXPECT_NE(r.mErr.find("null.qdf: pair 0 of the dictionary at [ ] has a key"), std::string::npos) << r.mErr;
    EXPECT_EQ(mTemp.Get("out.txt"), "old");
    // The same refusal without an output file must leave standard output empty, so a caller
    // reading it does not get half a document.
    EXPECT_EQ(Res({"text", P("null.qdf")}).mOut, "");
}

// The text of the deepest binary document builds again; one level deeper
// is refused by both forms with the same reason.
TEST_F(Qres, TextAndBinaryDocumentsNestEquallyDeep)
{
    // Wraps a single 1 in the given number of arrays: nested(2) is [[1]].
    const auto nested = [](unsigned depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
    mTemp.Put("deep.txt", nested(qor::res::CTextParser::kMaxDepth));
    ASSERT_EQ(Res({"build", P("deep.txt"), P("deep.bin")}).mStatus, 0);
    const TRun text = Res({"text", P("deep.bin"), P("back.txt")});
    ASSERT_EQ(text.mStatus, 0) << text.mErr;
    const TRun again = Res({"build", P("back.txt"), P("back.bin")});
    EXPECT_EQ(again.mStatus, 0) << again.mErr;
    // Equal bytes ask for more than a second successful build: going through text at the greatest
    // depth must lose nothing.
    EXPECT_EQ(mTemp.Get("back.bin"), mTemp.Get("deep.bin"));

    // The limit is taken from the parser's constant, so both sides of the boundary move with it if
    // kMaxDepth changes.
    mTemp.Put("deeper.txt", nested(qor::res::CTextParser::kMaxDepth + 1));
    const TRun deeper = Res({"check", P("deeper.txt")});
    EXPECT_EQ(deeper.mStatus, 1);
    EXPECT_NE(deeper.mErr.find("nest too deep"), std::string::npos) << deeper.mErr;
}

// check reports every error that build reports, and build blames its input.
TEST_F(Qres, CheckFindsWhatBuildRefuses)
{
    // One character over the limit, so it is the shortest name that must be refused. It is tried
    // both as an identifier and as a file reference; the remaining text has a reference to a name
    // that does not exist in it.
    const std::string longId(qor::res::kMaxIdLength + 1, 'x');
    const std::vector<std::string> texts = {"{ .a 1 .r >[ nope ] }", "{ .a " + longId + " }",
                                            "{ .a @\"" + longId + "\" }"};
    for (const std::string& text : texts) {
        mTemp.Put("doc.txt", text);
        const TRun built = Res({"build", P("doc.txt"), P("doc.bin")});
        EXPECT_EQ(built.mStatus, 1) << text.substr(0, 40);
        // The message must name the document that has the fault, not the file that was to be
        // written.
        EXPECT_EQ(built.mErr.find(P("doc.bin")), std::string::npos) << built.mErr;
        EXPECT_NE(built.mErr.find(P("doc.txt")), std::string::npos) << built.mErr;
        // No pass of the loop may create doc.bin, so a file found here shows that a refused build
        // wrote its output.
        EXPECT_FALSE(CTemp::Exists(P("doc.bin")));
        const TRun checked = Res({"check", P("doc.txt")});
        EXPECT_EQ(checked.mStatus, 1) << text.substr(0, 40);
        // The whole error output is compared, so check and build must agree on wording and place
        // as well as on the status.
        EXPECT_EQ(checked.mErr, built.mErr);
    }
}

TEST_F(Qres, CommandLines)
{
    const TRun help = Res({"--help"});
    EXPECT_EQ(help.mStatus, 0);
    EXPECT_EQ(help.mOut.rfind("Usage: qres", 0), 0u) << help.mOut;

    // Status 2 is for a command line that is not understood, and 1 for work that fails. The last
    // case shows the difference: its arguments are in order, but a.txt was not written to the
    // folder.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{}, 2},
        {{"transmogrify"}, 2},
        {{"build", P("a.txt")}, 2},
        {{"build", "-c", "LZMA", P("a.txt"), P("a.bin")}, 2},
        {{"build", "-c"}, 2},
        {{"build", "--best", P("a.txt"), P("a.bin")}, 2},
        {{"text"}, 2},
        {{"verify"}, 2},
        {{"dump"}, 2},
        {{"build", P("a.txt"), P("a.bin")}, 1},
    };
    for (const auto& [args, status] : cases) {
        const TRun r = Res(args);
        EXPECT_EQ(r.mStatus, status) << (args.empty() ? "(none)" : args[0]) << ": " << r.mErr;
        // The prefix has to be the very first thing on the error stream, for both kinds of
        // failure.
        EXPECT_EQ(r.mErr.rfind("qres: error: ", 0), 0u) << r.mErr;
    }
}

// Language tables from text: every key finds its text in the engine's own
// reader, equal texts are stored once, and faults are named by line.
TEST_F(Qres, LanguageTablesAreBuiltFromTextTables)
{
    mTemp.Put("en.tab", "# comment\r\n\ntitle\tHockey\nmulti\tone\\ntwo\\t\\\\\nsame\tHockey\nempty\t\n");
    const TRun ok = Res({"lang", P("en.tab"), P("en.lang")});
    ASSERT_EQ(ok.mStatus, 0) << ok.mErr;
    CRes table;
    ASSERT_TRUE(LoadBinary(mTemp.Get("en.lang"), table));
    // Read as the translation provider reads it: keys, offsets into data.
    using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
    const CResLock root(&table);
    const CResLock keys = root(HStrNS("keys"));
    const CResLock offsets = root(HStrNS("offsets"));
    // data holds the texts one after another, each ended by a zero byte; offsets says where each
    // one starts. Keys and offsets go together by position.
    const qor::res::BinArray data = root(HStrNS("data")).AsBinArray(qor::res::BinArray());
    ASSERT_EQ(keys.GetCount(), 4u);
    ASSERT_EQ(offsets.GetCount(), 4u);
    ASSERT_EQ(data.mElemSize, 1u);
    const char* bytes = static_cast<const char*>(data.mData);
    ASSERT_EQ(bytes[data.mCount - 1], 0) << "data ends with a zero byte";
    // Looks a key up by comparing hashed names one after another. An offset that is not a number
    // becomes ~0u, which fails the range check and gives a marker string, so a broken table shows
    // up as a failed comparison and not as a read outside data.
    auto text = [&](const char* key) -> std::string {
        for (std::uint32_t i = 0; i < keys.GetCount(); ++i)
            if (keys.ArrayVal(i).AsStrId(HStrNS()) == HStrNS(key)) {
                const std::uint32_t at = offsets.ArrayVal(i).AsUnsigned(~0u);
                return at < data.mCount ? std::string(bytes + at) : std::string("<out of data>");
            }
        return "<missing>";
    };
    // The table has the key in small letters; finding it as TITLE shows that case does not matter
    // in key names.
    EXPECT_EQ(text("TITLE"), "Hockey");
    EXPECT_EQ(text("multi"), "one\ntwo\t\\");
    EXPECT_EQ(text("empty"), "");
    // Entries 0 and 2 are title and same, in the order of the text table, and both say Hockey. The
    // two defaults differ on purpose: if neither offset could be read, 1 and 2 would still not
    // compare equal.
    EXPECT_EQ(offsets.ArrayVal(2).AsUnsigned(1), offsets.ArrayVal(0).AsUnsigned(2)) << "one copy of a text";

    struct TCase {
        const char* text;
        const char* message;
    };
    // Line numbers count from 1 and name the line at fault. For a repeated key that is the second
    // one: a and A are the same key, and the message quotes it as written there.
    const TCase faults[] = {
        {"ok\tfine\nno tab here\n", "bad.tab:2: no tab"},
        {"a\tx\nA\ty\n", "bad.tab:2: the key 'A' is listed twice"},
        {"two words\tx\n", "bad.tab:1: the key is empty"},
        {"\tx\n", "bad.tab:1: the key is empty"},
        {"k\tbad \\q escape\n", "bad.tab:1: unknown escape"},
    };
    for (const TCase& c : faults) {
        mTemp.Put("bad.tab", c.text);
        const TRun run = Res({"lang", P("bad.tab"), P("bad.lang")});
        EXPECT_EQ(run.mStatus, 1) << c.text;
        EXPECT_NE(run.mErr.find(c.message), std::string::npos) << run.mErr;
    }
    // Leaving out the output path is a fault of the command line, so the status is 2, unlike the
    // faults in a table's content above.
    EXPECT_EQ(Res({"lang", P("en.tab")}).mStatus, 2);
}

} // namespace
