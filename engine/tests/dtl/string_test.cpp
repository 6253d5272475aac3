/*
 * Checks the engine string as a character buffer whose terminator, once present, counts in size()
 * but not in length(). A string that was never written to has neither storage nor terminator, yet
 * c_str() still gives empty text. The tests append, insert, replace and copy, checking after most
 * steps that the text is right, and finally use the ordering to key a map.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dtl/map.h"
#include "dtl/string.h"

using qor::dtl::string;

namespace {

TEST(EngineString, AppendReservesExactlyThenTerminates)
{
    string s;
    s.append("ab", 2);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.capacity(), 8u) << "2 reserved exactly, then the terminator's push grows to 8";
    EXPECT_EQ(s.length(), 2u);
    EXPECT_TRUE(s.terminated());

    // The empty text and the null pointer add nothing. Each append has to write over the old
    // terminator: five characters and a single terminator make a size of 6.
    s << "cd"
      << "" << nullptr << "e";
    EXPECT_STREQ(s.c_str(), "abcde");
    EXPECT_EQ(s.size(), 6u) << "one terminator, at the end";

    string empty;
    // The count decides, not the text: zero characters leave the string without storage or
    // terminator.
    empty.append("xyz", 0);
    EXPECT_FALSE(empty.terminated());
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_STREQ(empty.c_str(), "");
}

TEST(EngineString, CopyAndInsert)
{
    string a("hello");
    string b(a);
    EXPECT_STREQ(b.c_str(), "hello");
    EXPECT_EQ(b.capacity(), 8u);
    string none;
    string c(none);
    EXPECT_FALSE(c.terminated());

    const string& sameB = b;
    b = sameB; // self-assignment keeps the text
    EXPECT_STREQ(b.c_str(), "hello");

    EXPECT_TRUE(a.insert(0, ">"));
    // The position refers to the text as already changed: index 3 of ">hello" lies after ">he",
    // which gives ">he-llo".
    EXPECT_TRUE(a.insert(3, "-"));
    EXPECT_TRUE(a.insert(100, "!")) << "a position past the end appends";
    EXPECT_STREQ(a.c_str(), ">he-llo!");

    string t;
    EXPECT_TRUE(t.insert(0, ""));
    EXPECT_TRUE(t.terminated()) << "an empty insertion only terminates";
    EXPECT_EQ(t.length(), 0u);

    string self("abc");
    self.append(self.c_str()); // the source lives in the storage that grows
    EXPECT_STREQ(self.c_str(), "abcabc");
}

// Each row gives text, pattern, replacement and expected result. In "aab" the match at index 1
// gives "aba", and the search from the start then finds "ab" at index 0 and gives "baa". An empty
// pattern changes nothing, and a replacement that contains its pattern must not loop forever.
TEST(EngineString, ReplaceAllRescansFromTheStart)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* want;
    };
    const Case cases[] = {
        {"AAA", "A", "B", "BBB"},
        {"aab", "ab", "ba", "baa"}, // the second pass replaces what the first created
        {"#define X\nX", "X", "1", "#define 1\n1"},
        {"abc", "", "z", "abc"},
        {"abc", "b", "b", "abc"},
        {"abcb", "b", "", "ac"},
        {"a.b", ".", "..", "a..b"}, // a replacement containing its pattern ends
    };
    for (const Case& c : cases) {
        string s(c.text);
        s.replaceall(c.from, c.to);
        EXPECT_STREQ(s.c_str(), c.want) << c.text << ": " << c.from << " -> " << c.to;
        EXPECT_TRUE(s.terminated());
    }
}

TEST(EngineString, OrdersBySignedCharactersAndLength)
{
    EXPECT_TRUE(string("abc") < string("abcd"));
    EXPECT_FALSE(string("abcd") < string("abc"));
    EXPECT_TRUE(string("abc") < string("abd"));
    // As a signed byte 0xE9 is -23, below 'a' at 97; an unsigned comparison would reverse the
    // order.
    EXPECT_TRUE(string("\xe9") < string("a")) << "characters compare as signed bytes";
    EXPECT_FALSE(string("x") < string("x"));
    // The left side has no terminator at all and must still order before any text.
    EXPECT_TRUE(string() < string("a"));
}

TEST(EngineString, KeysAMap)
{
    qor::dtl::map<string, int> m;
    // A new key starts at 0, so += counts occurrences: "b" comes twice and reaches 2, leaving four
    // distinct keys.
    for (const char* k : {"b", "a", "ab", "c", "b"}) m[string(k)] += 1;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_STREQ(m.begin()->first.c_str(), "a");
    EXPECT_EQ(m[string("b")], 2);
}

} // namespace
