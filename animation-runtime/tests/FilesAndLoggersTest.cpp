/*
 * Checks the file helpers, the file object and the loggers, using a temporary directory made
 * afresh for each test. The fixture's path function registers each name it hands out, so that
 * TearDown can delete the files and then the directory. Logger output is read back through a
 * standard stream, independently of the file class.
 */
#include "QVBasicLogger.h"
#include "QVFile.h"
#include "QVMemory.h"
#include "QVPrioritiesLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace files_and_loggers_test {

namespace {

using QVP::QVFile;

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/kx_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
    }
    void TearDown() override
    {
        for (const std::string& f : mFiles)
            std::remove(f.c_str());
        // rmdir removes only an empty directory, so a file made without path would leave it
        // behind. Registered names that were never created do no harm, since the result of remove
        // is ignored.
        rmdir(mDir.c_str());
    }
    std::string path(const char* name)
    {
        mFiles.push_back(mDir + "/" + name);
        return mFiles.back();
    }
    static std::string contents(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string mDir;
    std::vector<std::string> mFiles;
};

using QVPFile = TempDir;

TEST_F(QVPFile, WholeFileHelpers)
{
    const std::string empty = path("empty.bin"), hundred = path("hundred.bin"), missing = path("missing.bin");
    ASSERT_EQ(QVFile::save(empty.c_str(), nullptr, 0), 0);
    std::string data(100, 'x');
    ASSERT_EQ(QVFile::save(hundred.c_str(), data.data(), 100), 100);
    EXPECT_TRUE(QVFile::getExists(hundred.c_str()));
    EXPECT_FALSE(QVFile::getExists(missing.c_str()));
    EXPECT_EQ(QVFile::getSize(empty.c_str()), -1) << "empty counts as missing";
    EXPECT_EQ(QVFile::getSize(missing.c_str()), -1);
    EXPECT_EQ(QVFile::getSize(hundred.c_str()), 100);
    char small[10];
    EXPECT_EQ(QVFile::load(hundred.c_str(), small, 10), 10);
    EXPECT_EQ(QVFile::load(missing.c_str(), small, 10), -1);

    // The block from allocAndLoad is returned through Memory::memFree, so it is freed before
    // shutdown.
    QVP::Memory::init();
    void* block = nullptr;
    int64_t allocated = 0;
    EXPECT_EQ(QVFile::allocAndLoad(empty.c_str(), &block, &allocated, 128), -1);
    EXPECT_EQ(allocated, -1);
    EXPECT_EQ(QVFile::allocAndLoad(hundred.c_str(), &block, &allocated, 3), -1) << "not a power of two";
    ASSERT_EQ(QVFile::allocAndLoad(hundred.c_str(), &block, &allocated, 128), 100);
    // The 100 bytes land in a block of 128, while the return value still gives the number of bytes
    // loaded.
    EXPECT_EQ(allocated, 128);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
    EXPECT_EQ(static_cast<char*>(block)[99], 'x');
    QVP::Memory::memFree(block);
    QVP::Memory::shutdown();
}

TEST_F(QVPFile, ObjectFormOpenCreateAndSeek)
{
    const std::string p = path("obj.bin");
    QVFile f;
    EXPECT_FALSE(f.open(p.c_str(), QVFile::kOpenWrite)) << "open never creates";
    EXPECT_EQ(f.getState(), uint32_t(QVFile::kClosed));
    ASSERT_TRUE(f.create(p.c_str(), QVFile::kCreateRead));
    EXPECT_EQ(f.getState(), uint32_t(QVFile::kReadWrite));
    EXPECT_EQ(f.write("abcdef", 6), 6u);
    // The write leaves the position at 6, so it is moved back to 2 for the read to give cd.
    ASSERT_TRUE(f.seek(2, QVP::QVFILE_SEEK_SET));
    char two[2];
    EXPECT_EQ(f.read(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "cd");
    f.close();
    EXPECT_FALSE(f.isOpen());
    ASSERT_TRUE(f.create(p.c_str(), 0));
    EXPECT_EQ(f.getState(), uint32_t(QVFile::kWrite));
    f.close();
    EXPECT_EQ(QVFile::getSize(p.c_str()), -1) << "create truncates";
    EXPECT_EQ(f.read(two, 2), 0u) << "closed files read nothing";
}

using QVPLoggers = TempDir;

TEST_F(QVPLoggers, PriorityRanges)
{
    QVP::PrioritiesLogger log;
    EXPECT_FALSE(log.fileOutputEnabled());
    EXPECT_TRUE(log.consoleOutputEnabled());
    // 268435455 passes whatever the ranges are, while an ordinary priority such as 130 needs a
    // range that holds it and is turned down when there are none.
    EXPECT_TRUE(log.prioritiesSatisfied(268435455)) << "always satisfied, even without ranges";
    EXPECT_FALSE(log.prioritiesSatisfied(130));
    const int32_t lower[] = {100, -5}, upper[] = {200, 5};
    ASSERT_TRUE(log.setPriorityRanges(2, lower, upper));
    struct Case {
        int32_t p;
        bool in;
    };
    // Both bounds belong to a range and one matching range is enough: -5 is the lower bound of the
    // second.
    for (const Case& c : {Case{100, true}, Case{200, true}, Case{99, false}, Case{201, false}, Case{-5, true}})
        EXPECT_EQ(log.inPriorityRange(c.p), c.in) << c.p;
    ASSERT_TRUE(log.addPriorityRange(5, 9));
    EXPECT_EQ(log.getNumPriorityRanges(), 3u);
    EXPECT_EQ(log.getLowerPriorityLevel(2), 5);
    EXPECT_EQ(log.getUpperPriorityLevel(2), 9);
    for (uint32_t i = 3; i < QVP::PrioritiesLogger::kMaxRanges; ++i)
        ASSERT_TRUE(log.addPriorityRange(0, 0));
    EXPECT_FALSE(log.addPriorityRange(1, 1)) << "128 ranges at most";
    EXPECT_EQ(log.getLowerPriorityLevel(500), 0);
    // The count is unsigned, so a decrement at 0 must hold it there and not wrap to a huge number.
    log.decIndentTabs();
    EXPECT_EQ(log.getNumIndentTabs(), 0u);
    log.incIndentTabs();
    log.setTabSize(4);
    EXPECT_EQ(log.getNumIndentTabs(), 1u);
    EXPECT_EQ(log.getTabSize(), 4u);
}

TEST_F(QVPLoggers, FileLoggerAppendsMessages)
{
    const std::string p = path("log.txt");
    ASSERT_TRUE(QVFile::save(p.c_str(), "old contents", 12) == 12);
    {
        // The logger is destroyed at the end of this block, before the file is read back, so the
        // check does not depend on when its output is flushed.
        QVP::PrioritiesLogger log(p.c_str(), true);
        ASSERT_TRUE(log.fileOutputEnabled());
        EXPECT_TRUE(log.addPriorityRange(100, 200));
        // 130 lies in 100 to 200 and is written, 99 is dropped, and 268435455 needs no range. The
        // colour call must add no bytes to the file, or the texts would not match.
        log.outputWithPriority(130, "  Reading object from simple bundle. AssetID: %X\n", 0x2A);
        log.outputWithPriority(99, "dropped\n");
        log.setOutputColour(7);
        log.outputWithPriority(268435455, "Failed reading completion: corrupt file?\n");
        log.output("%s", std::string(2000, 'y').c_str()); // cut at 1023 characters
    }
    const std::string text = contents(p);
    const std::string expected =
        "  Reading object from simple bundle. AssetID: 2A\nFailed reading completion: corrupt file?\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected) << "the file starts empty; messages follow in order";
    EXPECT_EQ(text.size(), expected.size() + 1023u);

    const std::string w = path("wide.txt");
    QVP::FileLogger wide(w.c_str(), QVP::BasicLogger::kOutputChar);
    ASSERT_TRUE(wide.isReady());
    wide.output(L"H%ls %d", L"i", 5);
    // The logger is still open here, so the text has to reach the file without waiting for the
    // logger to be destroyed.
    EXPECT_EQ(contents(w), "Hi 5");
    QVP::FileLogger missing((mDir + "/no/such/dir.txt").c_str(), QVP::BasicLogger::kOutputChar);
    EXPECT_FALSE(missing.isReady());
    QVP::NullLogger::m_nullLogger.output("%s", "nothing");
}

} // namespace

} // namespace files_and_loggers_test
