// The file logger: line format, mask, blocks, forwarding, rotation and a
// file it cannot write.
#include "dbg_fixture.h"

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "vyn/Notify.h"
#include "vyn/dbg/FileLogger.h"

using namespace qortest;
using namespace qor::vyn::dbg;

namespace {

// Opened as binary so that the "\r\n" endings and the byte counts are those on disk. A file that
// is not there reads as an empty string.
std::string ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file's text with the free-memory figures (the machine's) as "[0/0]".
std::string ReadFile(const std::string& path)
{
    // The figures change from run to run, so "[512/2048]" becomes "[0/0]" and the rest of the line
    // can be compared exactly. The sizes in the rotation tests use ReadRaw, as this changes the
    // length.
    return std::regex_replace(ReadRaw(path), std::regex(R"(\[-?[0-9]+/-?[0-9]+\])"), "[0/0]");
}

// True for anything at that path, a folder too, and false whenever stat fails.
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Counts entries and remembers the last.
struct CCounter : CLogger {
    // Returns mNext so that the entry goes on to the following logger; null would end its way
    // here.
    CLogger* AddEntry(const TEntry& entry) override
    {
        ++mCount;
        mLast = entry.mText;
        return mNext;
    }
    int mCount = 0;
    std::string mLast;
};

// Each test writes into a new folder of its own, so neither files nor rotated copies from another
// test can count towards a size.
class FileLog : public DbgTest {
protected:
    void SetUp() override
    {
        DbgTest::SetUp();
        // A writable array, because mkdtemp puts the real name in place of the X letters. The name
        // is then copied to mFolder, as the array ends with SetUp.
        char pattern[] = "/tmp/qordbglog.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
    }
    void TearDown() override
    {
        (void)std::system(("rm -rf '" + mFolder + "'").c_str());
        DbgTest::TearDown();
    }
    std::string Path(const char* name = "game.log") const { return mFolder + "/" + name; }
    // The tag length counts the letters before the colon, 3 for "Net: up", and 0 means untagged.
    // The fixed time 12 is what the expected lines show as "    12ms", padded to six places.
    static CLogger::TEntry Entry(const char* text, int tagLength = 0, int level = eLogWarning)
    {
        CLogger::TEntry entry;
        entry.mText = text;
        entry.mTagLength = tagLength;
        entry.mLevel = level;
        entry.mTime = 12;
        return entry;
    }

    std::string mFolder;
};

TEST_F(FileLog, EntriesBecomeLinesByLevelValueMaskAndBlock)
{
    struct TCase {
        const char* what;
        const char* mask;
        CLogger::TEntry entry;
        const char* line; // "" when nothing is written
    };
    // The kind selects which member of the value is read, 1 for mInt and 2 for mReal. The value is
    // then written after the text as " = 42" or, with six decimals, " = 0.500000".
    CLogger::TEntry withInt = Entry("speed");
    withInt.mValueKind = 1;
    withInt.mValue.mInt = 42;
    CLogger::TEntry withReal = Entry("ratio", 0, eLogVerbose);
    withReal.mValueKind = 2;
    withReal.mValue.mReal = 0.5f;
    // With a mask, an entry passes if its whole tag equals the mask, ignoring case: "net" passes
    // for "Net", "Netx" does not, and text that merely looks tagged fails with tag length 0. A tag
    // is cut from the line with or without a mask.
    const TCase cases[] = {
        {"no mask", nullptr, Entry("hello", 0, eLogApplication), "APPLICATION(    12ms-[0/0]): hello\r\n"},
        {"tagged, no mask", nullptr, Entry("Net: up", 3, eLogError), "ERROR(    12ms-[0/0]): up\r\n"},
        {"mask matches any case", "Net", Entry("net: connected", 3), "WARNING(    12ms-[0/0]): connected\r\n"},
        {"mask, untagged", "Net", Entry("net: connected", 0), ""},
        {"mask, other tag", "Net", Entry("Gui: shown", 3), ""},
        {"mask, longer tag", "Net", Entry("Netx: shown", 4), ""},
        {"unknown level", nullptr, Entry("odd", 0, 7), "UNKNOW(    12ms-[0/0]): odd\r\n"},
        {"integer value", nullptr, withInt, "WARNING(    12ms-[0/0]): speed = 42\r\n"},
        {"real value", nullptr, withReal, "VERBOSE(    12ms-[0/0]): ratio = 0.500000\r\n"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        // A file for each case, because a logger adds to a file that already exists.
        const std::string path = mFolder + "/case" + std::to_string(n++) + ".log";
        {
            CFileLogger logger(qor::vyn::io::CFileId(path.c_str()), c.mask, true);
            ASSERT_TRUE(logger.IsOpen()) << c.what;
            (void)logger.AddEntry(c.entry);
        }
        EXPECT_EQ(ReadFile(path), c.line) << c.what;
    }
}

TEST_F(FileLog, BlocksIndentAndTheForwardFlagDecidesWhereTheEntryGoes)
{
    CCounter next;
    CFileLogger forwarding(qor::vyn::io::CFileId(Path("a.log").c_str()), "Net", true);
    CFileLogger stopping(qor::vyn::io::CFileId(Path("b.log").c_str()), nullptr, false);
    // The loggers are linked by hand and called directly, so the return value alone shows where an
    // entry would go next.
    forwarding.mNext = &next;
    stopping.mNext = &next;
    // The logger wrote the entry, and the flag decides what follows: true passes it on to mNext,
    // false ends its way with null.
    EXPECT_EQ(forwarding.AddEntry(Entry("Net: x", 3)), &next);
    EXPECT_EQ(stopping.AddEntry(Entry("x")), nullptr);
    // A rejected entry always goes on.
    CFileLogger masked(qor::vyn::io::CFileId(Path("c.log").c_str()), "Net", false);
    masked.mNext = &next;
    // Even with the flag false, an entry that the mask turns away is passed on, or the loggers
    // behind would miss it.
    EXPECT_EQ(masked.AddEntry(Entry("Gui: x", 3)), &next);

    // Blocks go on to the next logger although this one stops entries.
    EXPECT_EQ(stopping.BeginBlock(), &next);
    (void)stopping.BeginBlock();
    (void)stopping.AddEntry(Entry("deep"));
    (void)stopping.EndBlock();
    (void)stopping.AddEntry(Entry("less"));
    (void)stopping.EndBlock();
    (void)stopping.EndBlock(); // on an empty indentation: unchanged
    (void)stopping.AddEntry(Entry("flat"));
    // Each open block adds two spaces after the colon's own: four for "deep" and two for "less".
    // The surplus EndBlock leaves "flat" at the margin.
    EXPECT_EQ(ReadFile(Path("b.log")), "WARNING(    12ms-[0/0]): x\r\n"
                                       "WARNING(    12ms-[0/0]):     deep\r\n"
                                       "WARNING(    12ms-[0/0]):   less\r\n"
                                       "WARNING(    12ms-[0/0]): flat\r\n");
}

TEST_F(FileLog, TheFileRotatesBeforeALineWouldPassItsBoundKeepingWholeLines)
{
    // A line contains the machine's memory figures, so its length is asked for rather than written
    // down.
    int lineBytes = 0;
    (void)CFileLogger::FormatLine(Entry("0123456789"), "", &lineBytes);
    // Two lines fit under the bound, three do not.
    const unsigned bound = static_cast<unsigned>(2 * lineBytes + lineBytes / 2);
    {
        CFileLogger logger(qor::vyn::io::CFileId(Path().c_str()), nullptr, true, bound, 2);
        for (int i = 0; i < 9; ++i) (void)logger.AddEntry(Entry("0123456789"));
    }
    // Nine lines make the file and two copies
    // of two lines each; the oldest copies were dropped.
    EXPECT_EQ(ReadRaw(Path()).size(), static_cast<std::size_t>(lineBytes));
    EXPECT_EQ(ReadRaw(Path("game.log.1")).size(), static_cast<std::size_t>(2 * lineBytes));
    EXPECT_EQ(ReadRaw(Path("game.log.2")).size(), static_cast<std::size_t>(2 * lineBytes));
    EXPECT_FALSE(Exists(Path("game.log.3")));

    // An existing file counts towards the bound.
    {
        // The file still holds one line. The first entry makes it two, and the second would pass
        // the bound, so it rotates first and stands alone.
        CFileLogger logger(qor::vyn::io::CFileId(Path().c_str()), nullptr, true, bound, 2);
        (void)logger.AddEntry(Entry("0123456789"));
        (void)logger.AddEntry(Entry("0123456789"));
    }
    EXPECT_EQ(ReadRaw(Path()).size(), static_cast<std::size_t>(lineBytes));
    EXPECT_EQ(ReadRaw(Path("game.log.1")).size(), static_cast<std::size_t>(2 * lineBytes));

    // Keep 0: the file starts again.
    {
        CFileLogger logger(qor::vyn::io::CFileId(Path("k.log").c_str()), nullptr, true, bound, 0);
        // The third line does not fit and no copy is kept, so the first two are dropped and the
        // file holds the third alone.
        for (int i = 0; i < 3; ++i) (void)logger.AddEntry(Entry("0123456789"));
    }
    EXPECT_EQ(ReadRaw(Path("k.log")).size(), static_cast<std::size_t>(lineBytes));
    EXPECT_FALSE(Exists(Path("k.log.1")));
}

TEST_F(FileLog, TheFileAndItsCopiesTakeLowerCaseNamesWhateverCaseTheInternedNameCarries)
{
    // Another name interned first gives the extension its upper-case text.
    const qor::vyn::io::CFileId first((mFolder + "/other.QLOG").c_str());
    char text[1024];
    ASSERT_TRUE(first.GetFullName(text, sizeof(text)));
    // The test depends on this: the interned extension must carry capitals, or the lower-case
    // names below would prove nothing.
    ASSERT_NE(std::string(text).find(".QLOG"), std::string::npos);

    int lineBytes = 0;
    (void)CFileLogger::FormatLine(Entry("0123456789"), "", &lineBytes);
    {
        // The bound is one and a half lines, so each entry after the first rotates. Of three lines
        // the file keeps the last, the single copy the second, and the first is dropped.
        CFileLogger logger(qor::vyn::io::CFileId(Path("Game.qlog").c_str()), nullptr, true,
                           static_cast<unsigned>(lineBytes + lineBytes / 2), 1);
        ASSERT_TRUE(logger.IsOpen());
        for (int i = 0; i < 3; ++i) (void)logger.AddEntry(Entry("0123456789"));
    }
    EXPECT_EQ(ReadRaw(Path("game.qlog")).size(), static_cast<std::size_t>(lineBytes));
    EXPECT_EQ(ReadRaw(Path("game.qlog.1")).size(), static_cast<std::size_t>(lineBytes));
    // The capitals could come from the given name or from the interned extension, so both
    // spellings are ruled out.
    EXPECT_FALSE(Exists(Path("Game.QLOG")));
    EXPECT_FALSE(Exists(Path("game.QLOG")));
}

TEST_F(FileLog, AFileThatCannotBeOpenedIsReportedOnceThenTheLoggerIsQuiet)
{
    CCounter others;
    // Added before the file logger, so that it is in place to hear the report of the failed
    // opening.
    ASSERT_TRUE(AddLogger(&others));
    {
        // A folder that cannot be made: a file stands where it would be.
        std::ofstream(Path("plain")) << "x";
        CFileLogger logger(qor::vyn::io::CFileId((Path("plain") + "/game.log").c_str()), nullptr, true);
        ASSERT_TRUE(AddLogger(&logger));
        EXPECT_FALSE(logger.IsOpen());
        // One entry so far, the report itself. The two calls below bring the count to 3, which
        // leaves no room for a second report.
        EXPECT_EQ(others.mCount, 1);
        EXPECT_NE(others.mLast.find("cannot be opened"), std::string::npos);
        QOR_LOG(eLibVyn, eLogSystem, "after");
        QOR_LOG(eLibVyn, eLogSystem, "again");
        EXPECT_EQ(others.mCount, 3);
        EXPECT_EQ(others.mLast, "again");
        // Must come before the logger goes out of scope, as the list would otherwise keep a
        // pointer to a destroyed object.
        RemoveLogger(&logger);
    }
    RemoveLogger(&others);
}

TEST_F(FileLog, LogCallsAndFailedChecksReachTheFileWithTheirPlaceAndCategory)
{
    CFileLogger logger(qor::vyn::io::CFileId(Path().c_str()), nullptr, true);
    ASSERT_TRUE(AddLogger(&logger));
    // "fonts" is taken as the tag and cut from the line, and the text's own newline gives way to
    // the "\r\n" ending, which leaves "14 slots".
    QOR_LOG(eLibGui, eLogWarning, "fonts: %d slots\n", 14);
    qor::vyn::dbg::DoLogValue(__FILE__, __LINE__, eLibGfx, eLogProgress, 3, "passes");
    // The check fails on purpose. The entry is written at error level, with the formatted message
    // first and the failed condition's source text after it.
    QOR_NOTIFY_IF_FAILED(1 == 2, 0, "check %d", 5);
    RemoveLogger(&logger);
    const std::string text = ReadFile(Path());
    // The search starts at "): ", the end of the prefix, so it shows that the message begins there
    // with no tag before it.
    EXPECT_NE(text.find("): 14 slots\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PROGRESS("), std::string::npos) << text;
    EXPECT_NE(text.find("): passes = 3\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR("), std::string::npos) << text;
    EXPECT_NE(text.find("): check 5 (failed check: 1 == 2)\r\n"), std::string::npos) << text;
}

} // namespace

namespace {

// Captures the text of each entry.
struct CTexts : qor::vyn::dbg::CLogger {
    CLogger* AddEntry(const TEntry& entry) override
    {
        // Copies the text, so the comparison can wait until all entries are in and the logger is
        // removed.
        mTexts.push_back(entry.mText);
        return mNext;
    }
    std::vector<std::string> mTexts;
};

TEST_F(FileLog, EntryTextsAreFormattedAsPrintfWouldFormatThem)
{
    CTexts texts;
    ASSERT_TRUE(AddLogger(&texts));
    // Does not fit in 32 bits, so %lld comes out right only if the full 64 bits are read.
    const long long big = -1234567890123ll;
    QOR_LOG(eLibVyn, eLogSystem, "frame %d took %d us", 1234, 16667);
    // The limits of 32-bit integers. The smallest is written as a subtraction because 2147483648
    // does not fit an int and would give the literal a wider type than %d takes.
    QOR_LOG(eLibVyn, eLogSystem, "%i %u %d %c%% %s|%s", -7, 4294967295u, -2147483647 - 1, 'x', "text",
            static_cast<const char*>(nullptr));
    QOR_LOG(eLibVyn, eLogSystem, "%5d|%-3s|%.2f|%lld|%x", 42, "a", 0.5, big, 255);
    RemoveLogger(&texts);
    char expected[3][128];
    std::snprintf(expected[0], sizeof(expected[0]), "frame %d took %d us", 1234, 16667);
    // The standard leaves %s with a null pointer undefined, so the expected text is given "(null)"
    // as an ordinary string.
    std::snprintf(expected[1], sizeof(expected[1]), "%i %u %d %c%% %s|%s", -7, 4294967295u, -2147483647 - 1, 'x',
                  "text", "(null)");
    std::snprintf(expected[2], sizeof(expected[2]), "%5d|%-3s|%.2f|%lld|%x", 42, "a", 0.5, big, 255);
    // Stops the test on a wrong count, since the loop below indexes three texts.
    ASSERT_EQ(texts.mTexts.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(texts.mTexts[static_cast<std::size_t>(i)], expected[i]);
}

} // namespace
