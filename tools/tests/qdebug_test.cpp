// qdebug's decoders on byte fixtures (and on records the engine builds), its
// command line, the game's port file, and finding games through the
// in-process discovery registry.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Args.h"
#include "Client.h"
#include "Find.h"
#include "Records.h"
#include "ToolRunner.h"
#include "sal/net/inproc/CNetZeroConfInProc.h"
#include "sal/net/zeroconf/CNetZeroConfService.h"
#include "vyn/dbg/DebugMgr_Net.h"
#include "vyn/dbg/LogRecords.h"
#include "vyn/dbg/LogService.h"

namespace qdebug_test {

using Bytes = std::vector<std::uint8_t>;

// Writes `v` in four bytes, lowest byte first, whatever the machine's own byte order: 1500 (0x5DC)
// becomes DC 05 00 00. The broken-record cases use it too, to overwrite one field of a finished
// fixture.
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    // Grows only, with zeros in the gap, so overwriting a field that already exists leaves the
    // record's size as it was.
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
// Copies by the string's size, so zeros inside it are kept, and no terminator is added beyond what
// `s` itself holds.
void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// "LogLine": category Warning, text "hi", file "a.cpp" at line 12, orange,
// 1500 ms, free memory 10/20. The strings follow the header: text, file,
// category, each terminated.
Bytes LogLineFixture()
{
    // The header is 44 bytes and the strings start right after it. Offsets in the header count
    // from there, so text offset 0 is byte 44 of the record.
    Bytes b(44, 0);
    // Lengths leave out the terminator: 7 for "Warning". Its offset 9 is "hi" with its zero (3)
    // plus "a.cpp" with its zero (6).
    Put32(b, 0, 7);  // category length
    Put32(b, 4, 9);  // its offset
    Put32(b, 8, 2);  // text length
    Put32(b, 12, 0); // its offset
    Put32(b, 16, 12);
    Put32(b, 20, 5); // file length
    Put32(b, 24, 3); // its offset
    // Byte 31, after the three colour bytes, is reserved and stays 0; the decoder refuses a record
    // where it is set.
    b[28] = 255, b[29] = 128, b[30] = 0;
    Put32(b, 32, 1500);
    Put32(b, 36, 10);
    Put32(b, 40, 20);
    // The length 17 (3 + 6 + 8) must be given, because a string built from the bare literal would
    // end at the first zero, after "hi".
    Append(b, std::string("hi\0a.cpp\0Warning\0", 17));
    return b;
}

// "DebugWatchMsg": red, name "fps", value "60".
Bytes WatchFixture()
{
    // A 20-byte header, then the strings. Unlike the log line's lengths, the sizes here count the
    // terminator: 4 for "fps" and 3 for "60". The value starts at offset 4, right after the name's
    // zero.
    Bytes b(20, 0);
    b[0] = 255;
    Put32(b, 4, 0);
    Put32(b, 8, 4);
    Put32(b, 12, 4);
    Put32(b, 16, 3);
    // The literal is in two pieces because "\060" in one piece would be read as a single octal
    // escape, the character '0', instead of a zero followed by "60".
    Append(b, std::string("fps\0"
                          "60\0",
                          7));
    return b;
}

// "LogTree": value 5, title "T", path a/b (two nodes).
Bytes LogTreeFixture()
{
    // A 28-byte header, the title, then the nodes one after another. With "T" and its zero taking
    // 2 bytes, the first node begins at byte 30, which is the 2 stored at 24.
    Bytes b(28, 0);
    Put32(b, 0, 5);
    Put32(b, 4, 1);
    Put32(b, 8, 0);
    Put32(b, 20, 2); // nodes
    Put32(b, 24, 2); // the first after the title
    Append(b, std::string("T\0", 2));
    // A node is 8 bytes of header and its name. The first field is the name's size with its zero,
    // the second is where the node ends, counted from the first node: 8 + 2 = 10 for "a", then 20
    // for "b".
    Bytes node(8, 0);
    Put32(node, 0, 2);
    Put32(node, 4, 10);
    b.insert(b.end(), node.begin(), node.end());
    Append(b, std::string("a\0", 2));
    Put32(node, 0, 2);
    Put32(node, 4, 20);
    b.insert(b.end(), node.begin(), node.end());
    Append(b, std::string("b\0", 2));
    return b;
}

// Each hand-built fixture goes through its decoder and, where there is one, its formatter, so a
// change in either the byte layout or the printed text shows up here.
TEST(QdebugRecords, FixturesDecodeAndPrintAsTheGameShowsThem)
{
    std::string error;
    const Bytes line = LogLineFixture();
    qdebug::TLogLine l;
    ASSERT_TRUE(qdebug::DecodeLogLine(line.data(), line.size(), l, error)) << error;
    EXPECT_EQ(l.mCategory, "Warning");
    EXPECT_EQ(l.mText, "hi");
    EXPECT_EQ(l.mFile, "a.cpp");
    EXPECT_EQ(l.mLine, 12);
    EXPECT_EQ(l.mColor[1], 128);
    // The time is padded on the left to six places, hence the two spaces before 1500. The file and
    // line are decoded but are not part of the printed line.
    EXPECT_EQ(qdebug::FormatLogLine(l), "Warning(  1500ms-[10/20]): hi");

    const Bytes watch = WatchFixture();
    qdebug::TWatch w;
    ASSERT_TRUE(qdebug::DecodeWatch(watch.data(), watch.size(), w, error)) << error;
    EXPECT_EQ(qdebug::FormatWatch(w), "watch fps = 60");
    EXPECT_EQ(w.mColor[0], 255);

    const Bytes tree = LogTreeFixture();
    qdebug::TLogTree t;
    ASSERT_TRUE(qdebug::DecodeLogTree(tree.data(), tree.size(), t, error)) << error;
    // The node names are joined with '/' to form the path; the value follows, and the title goes
    // in brackets.
    EXPECT_EQ(qdebug::FormatLogTree(t), "tree a/b = 5 (T)");

    std::string name;
    // The length 4 takes in the terminator, which the decoder insists on: the same record without
    // one is refused among the broken records.
    const std::string gone("fps\0", 4);
    ASSERT_TRUE(
        qdebug::DecodeRemoveWatch(reinterpret_cast<const std::uint8_t*>(gone.data()), gone.size(), name, error));
    EXPECT_EQ(name, "fps");

    // The answer has a fixed size of 129 bytes: a name field of 128, filled up with zeros after
    // "Log", and one byte that says whether the subscription holds.
    Bytes answer(129, 0);
    answer[0] = 'L', answer[1] = 'o', answer[2] = 'g', answer[128] = 1;
    bool subscribed = false;
    ASSERT_TRUE(qdebug::DecodeSuscribeAnswer(answer.data(), answer.size(), name, subscribed, error));
    EXPECT_EQ(name, "Log");
    EXPECT_TRUE(subscribed);
}

// Takes the bytes from the engine's own builders instead of the fixtures above, so a decoder that
// agreed with a fixture but not with the engine would fail here.
TEST(QdebugRecords, RecordsTheEngineBuildsDecodeToWhatWentIn)
{
    std::uint8_t buffer[qor::vyn::dbg::kLogLineMax];
    qor::vyn::dbg::TLogLine in;
    in.mCategory = "Error";
    // The accented letter is two bytes in UTF-8, so a length counted in characters would cut the
    // text short. The space after \xa9 also ends the escape; a 7 directly behind it would be taken
    // as another hex digit.
    in.mText = "caf\xc3\xa9 7";
    in.mFile = "game/x.cpp";
    in.mLine = 99;
    in.mTime = 42;
    const int size = qor::vyn::dbg::BuildLogLineMsg(buffer, in);
    qdebug::TLogLine out;
    std::string error;
    // Only the size the builder returned is decoded, not the whole buffer, whose remaining bytes
    // were never written.
    ASSERT_TRUE(qdebug::DecodeLogLine(buffer, std::size_t(size), out, error)) << error;
    EXPECT_EQ(out.mText, in.mText);
    EXPECT_EQ(out.mFile, in.mFile);
    EXPECT_EQ(out.mCategory, in.mCategory);
    EXPECT_EQ(out.mLine, 99);

    std::uint8_t watch[qor::vyn::dbg::kWatchMsgMax];
    const int watchSize = qor::vyn::dbg::BuildDebugWatchMsg(watch, "Scene Manager/Speed", "1.5", 0, 1, 0);
    qdebug::TWatch w;
    ASSERT_TRUE(qdebug::DecodeWatch(watch, std::size_t(watchSize), w, error)) << error;
    EXPECT_EQ(w.mName, "Scene Manager/Speed");
    EXPECT_EQ(w.mValue, "1.5");
}

// Every case must be refused with a message. Most start from a good fixture and change one thing,
// so the refusal can be put down to that change.
TEST(QdebugRecords, BrokenRecordsAreRefusedWithTheirReason)
{
    struct TCase {
        const char* what;
        char kind; // L line, W watch, T tree, R remove, S answer
        Bytes bytes;
    };
    // Builds a fresh fixture for each call, so no change carries over to the next case. The
    // lambdas passed in capture nothing, which is what lets them convert to a plain function
    // pointer.
    auto line = [](void (*change)(Bytes&)) {
        Bytes b = LogLineFixture();
        change(b);
        return b;
    };
    auto watch = [](void (*change)(Bytes&)) {
        Bytes b = WatchFixture();
        change(b);
        return b;
    };
    auto tree = [](void (*change)(Bytes&)) {
        Bytes b = LogTreeFixture();
        change(b);
        return b;
    };
    // Positions are written as header size plus place in the strings: 44 + 2 is the zero after
    // "hi", and 28 + 2 + 4 is the end field of the first tree node. A text length of 0xffffffff
    // plus its terminator wraps to 0 in 32 bits, so a check done by adding in that width would let
    // it through.
    const std::vector<TCase> cases = {
        {"short header", 'L', Bytes(43, 0)},
        {"one byte cut", 'L', line([](Bytes& b) { b.pop_back(); })},
        {"text offset past the area", 'L', line([](Bytes& b) { Put32(b, 12, 0xfffffff0u); })},
        {"length wraps", 'L', line([](Bytes& b) { Put32(b, 8, 0xffffffffu); })},
        {"terminator missing", 'L', line([](Bytes& b) { b[44 + 2] = 'x'; })},
        {"zero inside the text", 'L', line([](Bytes& b) { b[44] = 0; })},
        {"reserved byte", 'L', line([](Bytes& b) { b[31] = 1; })},
        {"area past 4096", 'L', line([](Bytes& b) { b.resize(44 + 5000, 0); })},
        {"watch short", 'W', Bytes(19, 0)},
        {"watch value size 0", 'W', watch([](Bytes& b) { Put32(b, 16, 0); })},
        {"watch name offset out", 'W', watch([](Bytes& b) { Put32(b, 4, 100); })},
        {"watch size mismatch", 'W', watch([](Bytes& b) { b.push_back(0); })},
        {"tree node count too big", 'T', tree([](Bytes& b) { Put32(b, 20, 3); })},
        {"tree node offset wrong", 'T', tree([](Bytes& b) { Put32(b, 28 + 2 + 4, 99); })},
        {"tree node size huge", 'T', tree([](Bytes& b) { Put32(b, 28 + 2, 0xfffffff0u); })},
        {"tree trailing bytes", 'T', tree([](Bytes& b) { b.push_back(7); })},
        {"remove unterminated", 'R', Bytes{'a', 'b'}},
        {"remove empty", 'R', Bytes{}},
        {"answer short", 'S', Bytes(128, 0)},
        {"answer unterminated", 'S', Bytes(129, 'x')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error, name;
        bool flag = false;
        qdebug::TLogLine l;
        qdebug::TWatch w;
        qdebug::TLogTree t;
        // An empty record is passed as null with size 0, so a decoder has to check the size before
        // it reads a byte.
        const std::uint8_t* p = c.bytes.empty() ? nullptr : c.bytes.data();
        // The last branch takes any kind not tested before it, so a new letter in the table needs
        // its own branch here or it is decoded as a subscription answer.
        const bool ok = c.kind == 'L'   ? qdebug::DecodeLogLine(p, c.bytes.size(), l, error)
                        : c.kind == 'W' ? qdebug::DecodeWatch(p, c.bytes.size(), w, error)
                        : c.kind == 'T' ? qdebug::DecodeLogTree(p, c.bytes.size(), t, error)
                        : c.kind == 'R' ? qdebug::DecodeRemoveWatch(p, c.bytes.size(), name, error)
                                        : qdebug::DecodeSuscribeAnswer(p, c.bytes.size(), name, flag, error);
        EXPECT_FALSE(ok);
        // `error` is new in each round, so text in it comes from this decode and not from an
        // earlier case.
        EXPECT_FALSE(error.empty());
    }
    std::vector<qdebug::TOutputLine> lines;
    std::string error;
    // The first four bytes make 8, and exactly eight bytes follow, so the size agrees with the
    // data; it is the content that is no record.
    const Bytes junk = {8, 0, 0, 0, 'n', 'o', 't', ' ', 'a', ' ', 'r', 'e'};
    EXPECT_FALSE(qdebug::DecodeCommandOutput(junk.data(), junk.size(), lines, error));
}

// Accepted and refused command lines in one table. The refused ones set the rules: `find` takes no
// argument, `get` needs a path, `set` needs name=value, `watch` needs a key after a slash, port 0
// is invalid, and --port and --save exclude each other.
TEST(QdebugArgs, CommandLines)
{
    struct TCase {
        std::vector<const char*> argv;
        bool ok;
        // Null for refused lines, where the parsed command is not compared.
        const char* command;
    };
    const TCase cases[] = {
        {{"services"}, true, "services"},
        {{"--port", "4000", "--timeout", "200", "run", "help", "x"}, true, "run"},
        {{"log", "--follow"}, true, "log"},
        {{"set", "Scene Manager", "Speed=2", "Gravity=9"}, true, "set"},
        {{"watch", "Scene Manager/Speed"}, true, "watch"},
        {{"--timeout", "800", "find"}, true, "find"},
        {{"find", "extra"}, false, nullptr},
        {{}, false, nullptr},
        {{"fly"}, false, nullptr},
        {{"get"}, false, nullptr},
        {{"set", "P", "novalue"}, false, nullptr},
        {{"watch", "nokey"}, false, nullptr},
        {{"--port", "0", "services"}, false, nullptr},
        {{"--port", "1", "--save", "/tmp", "services"}, false, nullptr},
        {{"--timeout", "x", "services"}, false, nullptr},
        {{"--bogus", "services"}, false, nullptr},
    };
    for (const TCase& c : cases) {
        // The program's name goes first, as in main's own argv, so the case with no arguments
        // still passes a count of 1.
        std::vector<char*> argv{const_cast<char*>("qdebug")};
        for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
        qdebug::TArgs args;
        std::string error;
        SCOPED_TRACE(c.argv.empty() ? "(none)" : c.argv[0]);
        EXPECT_EQ(qdebug::ParseArgs(int(argv.size()), argv.data(), args, error), c.ok) << error;
        if (c.ok) EXPECT_EQ(args.mCommand, c.command);
    }
    qdebug::TArgs args;
    std::string error;
    char* follow[] = {const_cast<char*>("qdebug"), const_cast<char*>("log"), const_cast<char*>("--follow")};
    ASSERT_TRUE(qdebug::ParseArgs(3, follow, args, error));
    EXPECT_TRUE(args.mFollow);
}

// The first two cases hold the same text and differ only in mode, so the refusal of 0644 comes
// from the permissions alone.
TEST(QdebugArgs, ThePortFileMustBePrivateAndHoldPortAndSecret)
{
    tooltest::CTemp temp;
    ASSERT_TRUE(temp.Ok());
    struct TCase {
        std::string text;
        int mode;
        bool ok;
    };
    const std::string secret(32, 'a');
    const TCase cases[] = {
        {"port 4242\nsecret " + secret + "\n", 0600, true},
        {"port 4242\nsecret " + secret + "\n", 0644, false},
        {"port 0\nsecret " + secret + "\n", 0600, false},
        {"port 4242\n", 0600, false},
        {"secret short\nport 1\n", 0600, false},
    };
    for (const TCase& c : cases) {
        // The mode is added in decimal: 0600 shows as 384 and 0644 as 420.
        SCOPED_TRACE(c.text + std::to_string(c.mode));
        const std::string path = temp / "remote-debug.port";
        temp.Put("remote-debug.port", c.text);
        // Set after writing, so that the permissions are exactly the case's, whatever the umask
        // gave the new file.
        ASSERT_EQ(chmod(path.c_str(), mode_t(c.mode)), 0);
        int port = 0;
        std::string got, error;
        EXPECT_EQ(qdebug::ReadPortFile(path, port, got, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(port, 4242);
            EXPECT_EQ(got, secret);
        }
    }
    int port = 0;
    std::string got, error;
    EXPECT_FALSE(qdebug::ReadPortFile(temp / "missing", port, got, error));
}

// A game published in this process is found with its port and services;
// nothing published finds nothing; a search the back end refuses is an
// error, never an empty success.
TEST(QdebugFind, BrowsesTheDebugServiceTypeAndListsWhatItFinds)
{
    enum EWorld { ePublished, eNothing, eRefused };
    struct TCase {
        EWorld world;
        bool ok;
        std::size_t games;
    };
    // Nothing published and a refused search both give no games; only the returned flag and the
    // error text tell them apart.
    const TCase cases[] = {{ePublished, true, 1}, {eNothing, true, 0}, {eRefused, false, 0}};
    const char secret[] = "find-test-secret-0123456789abcdef";
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.world));
        qor::sal::CNetZeroConfInProc registry;
        // The back end is shared by the whole process, so the earlier one is kept and put back at
        // the end of each round, before `registry` goes away.
        qor::sal::INetZeroConfBackEnd* before = qor::sal::CNetZeroConf::SetBackEnd(&registry);
        {
            // The inner block ends before the back end is put back, so the client, the game and
            // its log service are destroyed while the registry they used is still in place.
            qdebug::CClient client;
            ASSERT_TRUE(client.Start());
            qor::vyn::dbg::CDebugMgr_Net game;
            qor::vyn::dbg::CDebugService_Log log;
            if (c.world == ePublished) {
                // The secret is set and the log service registered before publishing starts, so
                // the search can find the game with "Log" already in its list.
                ASSERT_TRUE(game.SetSecret(secret));
                ASSERT_TRUE(game.Init("Rink", 0));
                ASSERT_TRUE(log.Init(&game));
                ASSERT_TRUE(game.StartPublishing());
            }
            // Armed just before the search, so that the browse that fails is the one FindGames
            // makes.
            if (c.world == eRefused)
                registry.FailNext(qor::sal::CNetZeroConfInProc::eBrowse, qor::sal::kZeroConfUnknown);
            std::vector<qdebug::TFoundGame> found;
            std::string error;
            const bool ok = qdebug::FindGames(client, 500, found, error);
            EXPECT_EQ(ok, c.ok) << error;
            // An error text is there exactly when the search failed; finding no games leaves it
            // empty.
            EXPECT_EQ(ok, error.empty());
            // Must stop the test on a mismatch, because found[0] is read below.
            ASSERT_EQ(found.size(), c.games);
            if (c.games) {
                // The game was given port 0, so the port found is compared with the one it
                // reports, not with a fixed number.
                EXPECT_EQ(found[0].mPort, int(game.Port()));
                EXPECT_NE(found[0].mName.find("-Rink"), std::string::npos) << found[0].mName;
                EXPECT_EQ(found[0].mServices, std::vector<std::string>{"Log"});
            }
        }
        (void)qor::sal::CNetZeroConf::SetBackEnd(before);
    }
    // Names come from the network: nothing in them reaches the terminal as a
    // control sequence.
    qdebug::TFoundGame hostile;
    // ESC [2J clears a terminal's screen. With ESC turned into '?', the remaining "[2J" prints as
    // ordinary text.
    hostile.mName = "rink\x1b[2J";
    hostile.mAddress = "10.0.0.7";
    hostile.mPort = 4040;
    hostile.mServices = {"Log", "Com\nmand"};
    // Service names are cleaned like the game's name: the line break in "Com\nmand" becomes one
    // '?', so a found game stays on one line.
    EXPECT_EQ(qdebug::FormatFound(hostile), "rink?[2J 10.0.0.7:4040 Log,Com?mand");
}

} // namespace qdebug_test
