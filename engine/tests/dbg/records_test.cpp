// The wire records of the log and watch services, path splitting and the
// loggers' indentation.
#include "dbg_fixture.h"

#include "vyn/dbg/LogRecords.h"
#include "vyn/dbg/LogService.h"

using namespace qortest;
using namespace qor::vyn::dbg;

namespace {

// The builder gets no buffer size, so the buffer must have the full kLogLineMax bytes. Shrinking
// it to the returned length lets a test compare the whole record.
std::vector<std::uint8_t> Line(const TLogLine& line)
{
    std::vector<std::uint8_t> out(kLogLineMax);
    out.resize(static_cast<std::size_t>(BuildLogLineMsg(out.data(), line)));
    return out;
}

// As with Line, the buffer has to be of the largest size before the call, because the builder is
// told no limit.
std::vector<std::uint8_t> Tree(const TLogTree& tree)
{
    std::vector<std::uint8_t> out(kLogTreeMax);
    out.resize(static_cast<std::size_t>(BuildLogTreeMsg(out.data(), tree)));
    return out;
}

TEST(LogRecords, ALogLineIsLaidOutByteForByte)
{
    // The fixed part takes 44 bytes and the string offsets count from its end. The strings follow
    // as message, file, category, although the category comes first in the fixed part. Lengths
    // leave out the terminator, offsets include it.
    TLogLine line;
    line.mCategory = "gui";
    line.mText = "hi";
    // Four different bytes make the byte order visible: the lowest, 4, goes out first.
    line.mTime = 0x01020304;
    line.mFreeMemA = -1;
    line.mFreeMemB = 7;
    line.mRed = 255;
    line.mGreen = 190;
    line.mBlue = 50;
    line.mFile = "a.c";
    line.mLine = 42;
    const std::vector<std::uint8_t> expected = {
        3,   0,   0,   0,   7,   0,   0, 0, // category length, offset (2 + 1 + 3 + 1)
        2,   0,   0,   0,   0,   0,   0, 0, // message length, offset 0
        42,  0,   0,   0,                   // line
        3,   0,   0,   0,   3,   0,   0, 0, // file length, offset (2 + 1)
        255, 190, 50,  0,                   // colour, reserved
        4,   3,   2,   1,                   // time
        255, 255, 255, 255, 7,   0,   0, 0, // free memory
        'h', 'i', 0,   'a', '.', 'c', 0, 'g', 'u', 'i', 0};
    EXPECT_EQ(Line(line), expected);
}

TEST(LogRecords, StringsPastTheAreaAreCutAtACharacterAndStayTerminated)
{
    // The two lengths are what should be left of message and file after cutting, in bytes and
    // without the terminator.
    struct TCase {
        const char* what;
        std::string text, file;
        std::size_t textLength, fileLength;
    };
    // 2100 of these make 4200 bytes. The room of 4087 is odd and would split a sequence, so the
    // cut falls one byte earlier, at 4086.
    const std::string e = "\xc3\xa9"; // two bytes
    std::string accents;
    for (int i = 0; i < 2100; ++i) accents += e;
    // The strings share 4096 bytes. The category is kept whole, the file name comes next and the
    // message gets the rest: 4096 less two names of 3 and three terminators is 4087. A 5000-byte
    // file name takes 4090 and leaves the message empty.
    const TCase cases[] = {
        {"fits", std::string(4000, 't'), "f.c", 4000, 3},
        {"long message", std::string(5000, 't'), "f.c", 4096 - 3 - 3 - 3, 3},
        {"message cut between sequences", accents, "f.c", 4086, 3},
        {"long file name too", std::string(5000, 't'), std::string(5000, 'f'), 0, 4096 - 3 - 3},
    };
    for (const TCase& c : cases) {
        TLogLine line;
        line.mCategory = "gut";
        line.mText = c.text.c_str();
        line.mFile = c.file.c_str();
        const std::vector<std::uint8_t> record = Line(line);
        EXPECT_LE(record.size(), static_cast<std::size_t>(kLogLineMax)) << c.what;
        // Bytes 8 and 20 hold the lengths of message and file; bytes 4 and 24 hold the offsets of
        // category and file, used below.
        EXPECT_EQ(U32(record, 8), c.textLength) << c.what;
        EXPECT_EQ(U32(record, 20), c.fileLength) << c.what;
        EXPECT_EQ(Text(record, 44 + U32(record, 4)), "gut") << c.what;
        // The message has offset 0, so it starts right at byte 44.
        EXPECT_EQ(Text(record, 44), c.text.substr(0, c.textLength)) << c.what;
        EXPECT_EQ(Text(record, 44 + U32(record, 24)), c.file.substr(0, c.fileLength)) << c.what;
    }
}

TEST(LogRecords, PathsSplitIntoNamesAndALeaf)
{
    // Sixty separators, ten more than the path array takes.
    std::string many;
    for (int i = 0; i < 60; ++i) many += "n/";
    many += "end";
    const std::string huge = std::string(7000, 'p') + "/leaf";
    struct TCase {
        std::string path;
        std::vector<std::string> names;
        std::string leaf;
    };
    // After fifty names the splitting stops and the remainder, separators included, becomes the
    // leaf: ten times "n/" and then "end".
    std::vector<std::string> fifty(50, "n");
    std::string rest;
    for (int i = 50; i < 60; ++i) rest += "n/";
    rest += "end";
    // The leaf is what follows the last separator, so a trailing one gives an empty leaf and a
    // leading one an empty first name. Neither is skipped.
    const TCase cases[] = {
        {"Render/Passes/Shadow", {"Render", "Passes"}, "Shadow"},
        {"x", {}, "x"},
        {"a/", {"a"}, ""},
        {"/b", {""}, "b"},
        {"", {}, ""},
        {many, fifty, rest},
        // Longer than the split buffer: split from the cut copy, which holds
        // no separator.
        {huge, {}, std::string(kTreePathBuffer - 1, 'p')},
    };
    for (const TCase& c : cases) {
        // The path is split in this copy, so it must not be reused while the names of the tree are
        // still being read.
        static char buffer[kTreePathBuffer];
        TLogTree tree;
        SplitLogTreePath(c.path.c_str(), buffer, tree);
        // Has to stop the test on a mismatch, because the loop below reads as many names as
        // expected.
        ASSERT_EQ(tree.mPathCount, static_cast<int>(c.names.size())) << c.path.substr(0, 40);
        for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(tree.mPath[i], c.names[i]);
        EXPECT_EQ(std::string(tree.mLeaf), c.leaf) << c.path.substr(0, 40);
    }
}

TEST(LogRecords, ALogTreeCarriesItsTitleColourAndNodeRecords)
{
    static char buffer[kTreePathBuffer];
    TLogTree tree;
    // The leaf is sent as a node too, so this path gives two node records. Each is a size and an
    // offset of 4 bytes, then the name. The first starts at 2, after the title, and takes 8 + 3
    // bytes, which puts the second at 13. Node sizes count the terminator; the title length
    // doesn't.
    SplitLogTreePath("ab/c", buffer, tree);
    tree.mTitle = "T";
    tree.mValue = -2;
    tree.mColor[0] = 1;
    tree.mColor[1] = 2;
    tree.mColor[2] = 3;
    const std::vector<std::uint8_t> expected = {
        0xFE, 0xFF, 0xFF, 0xFF,                           // value
        1,    0,    0,    0,    0,  0, 0, 0,              // title length, offset 0
        0,    0,    0,    0,                              // reserved
        3,    2,    1,    0,                              // colour, third byte first
        2,    0,    0,    0,    2,  0, 0, 0,              // two node records, the first after the title
        'T',  0,                                          // title
        3,    0,    0,    0,    10, 0, 0, 0, 'a', 'b', 0, // node "ab": size, offset 2 + 8
        2,    0,    0,    0,    21, 0, 0, 0, 'c', 0};     // leaf "c": offset 13 + 8
    EXPECT_EQ(Tree(tree), expected);

    // A single name is one node record; names past the area are left out.
    SplitLogTreePath("x", buffer, tree);
    // Byte 20 holds the number of node records.
    EXPECT_EQ(U32(Tree(tree), 20), 1u);
    const std::string big(3000, 'q');
    const char* names[] = {big.c_str(), big.c_str()};
    TLogTree overflowing;
    // Filled in by hand rather than by splitting, since the two names and the title have to be
    // 3000 bytes each.
    overflowing.mPath[0] = names[0];
    overflowing.mPath[1] = names[1];
    overflowing.mPathCount = 2;
    overflowing.mTitle = big.c_str();
    const std::vector<std::uint8_t> record = Tree(overflowing);
    EXPECT_LE(record.size(), static_cast<std::size_t>(kLogTreeMax));
    // Even when names are left out, the record ends with a terminator.
    EXPECT_EQ(record[record.size() - 1], 0);
}

TEST(LogRecords, AWatchMessageHoldsNameValueAndColourBytes)
{
    std::vector<std::uint8_t> record(kWatchMsgMax);
    // Colours are scaled by 255 and the fraction is dropped, so 0.5 gives 127. The sizes at bytes
    // 8 and 16 count the terminator: 4 each for "P/S" and "3.5".
    record.resize(static_cast<std::size_t>(BuildDebugWatchMsg(record.data(), "P/S", "3.5", 1.0f, 0.5f, 0.0f)));
    const std::vector<std::uint8_t> expected = {255, 127, 0, 0, 0, 0, 0,   0,   4,   0, 0,   0,   4,   0,
                                                0,   0,   4, 0, 0, 0, 'P', '/', 'S', 0, '3', '.', '5', 0};
    EXPECT_EQ(record, expected);

    // Both strings are over their limits and two colour components are outside 0 to 1, so 2 is
    // held to 255 and -1 to 0.
    const std::string longName(2000, 'n'), longValue(900, 'v');
    // The resize above shrank the vector, so it needs its full size back before the builder writes
    // again.
    record.assign(kWatchMsgMax, 0);
    record.resize(static_cast<std::size_t>(
        BuildDebugWatchMsg(record.data(), longName.c_str(), longValue.c_str(), 0.0f, 2.0f, -1.0f)));
    EXPECT_EQ(U32(record, 8), static_cast<std::uint32_t>(kMaxWatchName + 1));
    EXPECT_EQ(U32(record, 16), static_cast<std::uint32_t>(kMaxWatchValue + 1));
    EXPECT_EQ(record[1], 255);
    EXPECT_EQ(record[2], 0);
    // Name and value at their limits fill the record exactly, so raising either limit means
    // raising kWatchMsgMax with it.
    EXPECT_EQ(record.size(), static_cast<std::size_t>(kWatchMsgMax));
}

TEST(LogRecords, IndentationStopsAtItsBoundAndNeverUnderflows)
{
    // The string itself is the only state: its length is the depth, at two characters a step.
    char indent[kIndentBuffer] = {};
    IndentLess(indent);
    EXPECT_STREQ(indent, "");
    for (int i = 0; i < 200; ++i) IndentMore(indent);
    EXPECT_EQ(std::strlen(indent), static_cast<std::size_t>(kMaxIndent));
    IndentLess(indent);
    EXPECT_EQ(std::strlen(indent), static_cast<std::size_t>(kMaxIndent - 2));
    // One character is less than a step, so it is left as it is.
    std::strcpy(indent, " ");
    IndentLess(indent);
    EXPECT_STREQ(indent, " ");
}

} // namespace

namespace {

TEST(LogRecords, CategoriesLevelsAndColoursReadAsTheirTables)
{
    struct TCategory {
        unsigned int category;
        const char* text;
    };
    // The library number sits above the low eight bits, which are ignored: 0x1FF is library 1 with
    // 0xFF below it. From 0x10000000 on, the tests expect "application" whatever the other bits
    // are.
    const TCategory categories[] = {
        {0, "unknown"},
        {0x1FF, "vyn"},
        {14u << 8, "gut"},
        {15u << 8, "dnl"},
        {4097u << 8, "3rd party: unknown"},
        {4098u << 8, "3rd party: zlib"},
        {0x10000000, "application"},
        {0xFFFFFFFF, "application"},
        {1024u << 8, "(no QorLibToStr)"},
    };
    for (const TCategory& c : categories) EXPECT_STREQ(QorLibToStr(c.category), c.text) << c.category;
    struct TLevel {
        int level;
        const char* text;
        std::uint8_t red, green, blue;
    };
    // Levels outside the table, above or below it, get the same text and black, which is also the
    // colour of level 0.
    const TLevel levels[] = {
        {0, "APPLICATION", 0, 0, 0}, {1, "SYSTEM", 0, 0, 192},   {2, "ERROR", 255, 0, 0}, {3, "WARNING", 255, 190, 50},
        {4, "PROGRESS", 0, 170, 0},  {5, "VERBOSE", 65, 65, 65}, {7, "UNKNOW", 0, 0, 0},  {-1, "UNKNOW", 0, 0, 0},
    };
    for (const TLevel& l : levels) {
        EXPECT_STREQ(LogLevelToStr(l.level), l.text);
        // A new line for each level, so that a colour left from the previous one can't pass for
        // the expected one.
        TLogLine line;
        CDebugService_Log::CDbgServLogger::FillColor(&line, l.level);
        EXPECT_EQ(line.mRed, l.red) << l.level;
        EXPECT_EQ(line.mGreen, l.green) << l.level;
        EXPECT_EQ(line.mBlue, l.blue) << l.level;
    }
}

} // namespace
