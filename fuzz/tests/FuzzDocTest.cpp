// The fuzz targets' loader: which inputs it hands to the text reader, and
// that commented seeds reach it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzDoc.h"

namespace {

bool IsText(const std::string& s) { return qorfuzz::IsText(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

TEST(FuzzDocIsText, SkipsWhatTheTextReaderSkips)
{
    const struct {
        std::string input;
        bool text;
    } cases[] = {
        {"{}", true},
        {"  \t\r\n{ .A 1 }", true},
        {"// note\n{}", true},
        {"// one\r\n// two\n\n{}", true},
        {"/* a\n * b */ {}", true},
        {"/**/{}", true},
        {"\x01\xff{}", true},
        {"", false},
        {"   ", false},
        {"// no newline {}", false},
        {"/* never closed {}", false},
        {"/", false},
        {"/{}", false},
        {"x{}", false},
        {std::string("\0{}", 3), false},
        {"// a\n x {", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsText(c.input), c.text) << '"' << c.input << '"';
}

std::vector<std::uint8_t> ReadSeed(const char* path)
{
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/" + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Seeds that open with a comment load as text documents, not as binary
// documents that fail their digest.
TEST(FuzzDocLoad, CommentedSeedsLoadAsText)
{
    for (const char* seed : {"ppf/bloom.txt", "uifile/first_screen.txt"}) {
        const std::vector<std::uint8_t> bytes = ReadSeed(seed);
        ASSERT_FALSE(bytes.empty()) << seed;
        ASSERT_EQ(bytes[0], '/') << seed;
        qorfuzz::CRawDoc doc;
        EXPECT_TRUE(qorfuzz::LoadTextOrBinary(bytes.data(), bytes.size(), doc)) << seed;
    }
}

} // namespace
