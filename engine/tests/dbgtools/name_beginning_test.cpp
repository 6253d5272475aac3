// The console commands' name search: a text matches the names that begin
// with it, ignoring ASCII letter case only.
#include <gtest/gtest.h>

#include "gut/dbg/NameBeginning.h"

namespace qor {
namespace {

TEST(NameBeginning, MatchesNamesThatBeginWithTheTextInAnyAsciiCase)
{
    struct TCase {
        const char* searched;
        const char* name;
        bool matches;
    };
    const TCase cases[] = {
        {"MyFil", "MyFile.obj", true},
        {"MyFil", "myfile", true},
        {"myfil", "MYFIL", true}, // the whole name
        {"MyFil", "MyFi", false}, // a name shorter than the text
        {"MyFil", "AMyFile", false},
        {"MyFile.obj", "MyFile.obk", false},
        {"", "anything", true}, // the empty text matches every name
        {"", "", true},
        {"", nullptr, true},
        {nullptr, "anything", true},
        {"a", nullptr, false},
        {"a", "", false},
        // Only letters fold: bytes 0x20 apart that are not letters differ.
        {"[", "{", false},
        {"@", "`", false},
        {"^", "~", false},
        {"Z", "z", true},
        {"a", "A", true},
        // Bytes beyond ASCII compare as they are.
        {"\xC9t", "\xE9t", false},
        {"\xC9t", "\xC9T", true},
        // Texts longer than the part folded in advance compare to their end.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefGHIJ", "abcdefghijklmnopqrstuvwxyzABCDEFghijk", true},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefGHIJ", "abcdefghijklmnopqrstuvwxyzABCDEFghiX", false},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefGHIJ", "abcdefghijklmnopqrstuvwxyzABCDEFgh", false},
    };
    for (const TCase& c : cases) {
        const CNameBeginning searched(c.searched);
        EXPECT_EQ(searched.Matches(c.name), c.matches)
            << (c.searched ? c.searched : "(null)") << " / " << (c.name ? c.name : "(null)");
    }
}

} // namespace
} // namespace qor
