// The social library's readers: the cross-sell list and its counting, the
// news triggers, stored numbers, user defaults, page text and the social
// network's answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "SocialLib/CrossSellList.h"
#include "SocialLib/FacebookAnswers.h"
#include "SocialLib/NewsTriggers.h"
#include "SocialLib/NumberFile.h"
#include "SocialLib/PageText.h"
#include "SocialLib/UserDefaults.h"
#include "SysInfoLib/Files.h"
#include "TempSaveFolder.h"

namespace {

using namespace qor::social;

// Joins titles and versions into the document unescaped, so a case that needs a reference, an
// attribute or broken markup spells out its own XML instead of calling this.
std::string List(std::initializer_list<std::pair<const char*, const char*>> products)
{
    std::string xml = "<list>";
    for (const auto& [title, version] : products)
        xml += std::string("<product><title>") + title + "</title><version>" + version + "</version></product>";
    return xml + "</list>";
}

TEST(CrossSellList, ProductsKeepTheirLastTitleAndVersionAndAParseErrorKeepsWhatWasRead)
{
    // Each row holds the products expected in document order. A product without a title or version
    // still counts, with empty texts: the lower-case product holding only TITLE gives {"", ""},
    // while the one spelled Product is not taken at all. In the error case the second product is
    // never closed, so only A is kept.
    const struct {
        const char* mName;
        std::string mXml;
        std::vector<std::pair<std::string, std::string>> mProducts;
    } cases[] = {
        {"plain", List({{"A", "1"}, {"B", "2"}}), {{"A", "1"}, {"B", "2"}}},
        {"attributes and other elements ignored",
         "<l><product id='x'><title lang='en'>A<b>c</b>d</title><extra>z</extra><version>3</version></product></l>",
         {{"Acd", "3"}}},
        {"the last title wins", "<l><product><title>A</title><title>B</title></product></l>", {{"B", ""}}},
        {"names are case-sensitive",
         "<l><Product><title>A</title></Product><product><TITLE>x</TITLE></product></l>",
         {{"", ""}}},
        {"an error keeps the products before it",
         "<l><product><title>A</title><version>1</version></product><product><title>B</oops>",
         {{"A", "1"}}},
        {"character references", "<l><product><title>A &amp; B</title></product></l>", {{"A & B", ""}}},
        {"not xml", "\x01\x02garbage", {}},
    };
    for (const auto& c : cases) {
        const auto products = ParseCrossSellList(c.mXml.data(), c.mXml.size());
        // The sizes must agree before the loop below, which indexes the expected products by the
        // position in the parsed ones.
        ASSERT_EQ(products.size(), c.mProducts.size()) << c.mName;
        for (std::size_t i = 0; i < products.size(); ++i) {
            EXPECT_EQ(products[i].mTitle, c.mProducts[i].first) << c.mName;
            EXPECT_EQ(products[i].mVersion, c.mProducts[i].second) << c.mName;
        }
    }
}

TEST(CrossSellList, NewEntriesAreCountedAgainstTheAcknowledgedList)
{
    // "Me" stands for the running game. It is in the fresh list like the others, and the third
    // argument of CountNewCrossSell takes it out of the count.
    const std::vector<TSLProduct> fresh = {{"Me", "1"}, {"A", "2"}, {"B", "1"}};
    // Against this list A counts because its version went from 1 to 2, B counts because it is
    // absent, and Me is left out, which gives 2.
    const std::vector<TSLProduct> acknowledgedA1 = {{"A", "1"}};
    const std::vector<TSLProduct> same = {{"Me", "1"}, {"A", "2"}, {"B", "1"}};
    // A at version 2 meets the equal entry first and is unchanged, so only B counts, giving 1. If
    // the later entry at version 1 decided, A would count too and the result would be 2.
    const std::vector<TSLProduct> firstMatchWins = {{"A", "2"}, {"A", "1"}};
    const struct {
        const char* mName;
        const std::vector<TSLProduct>* mOld;
        int mCount;
    } cases[] = {
        {"new version and new game, this game excluded", &acknowledgedA1, 2},
        {"no acknowledged list: all but this game", nullptr, 2},
        {"nothing changed", &same, 0},
        {"the first equally titled product decides", &firstMatchWins, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(CountNewCrossSell(fresh, c.mOld, "Me"), c.mCount) << c.mName;
}

TEST(NewsTriggers, NumbersAreReadFromTheirFourCharactersOnlyAsFarAsTheFileGoes)
{
    // The first number is read from characters 0 to 3 and the second from 5 to 8; character 4 is
    // skipped whatever it is. So "+9ab 12345" gives 9 and 1234, the 5 lying outside the second
    // field, and "00010" gives 1 and 0, its last digit being the skipped one.
    const struct {
        std::string mBytes;
        int mMajor, mMinor;
    } cases[] = {
        {"0003 0007", 3, 7}, {"0003x0007rest", 3, 7},
        {"  12 -3", 12, -3}, {"+9ab 12345", 9, 1234},
        {"12", 12, 0},       {"", 0, 0},
        {"00010", 1, 0},     {"0001x0", 1, 0},
        {"abcd efgh", 0, 0}, {std::string("1\0 3\0002", 7), 1, 2},
    };
    // The last case is given its length of 7 because it holds NUL bytes: '1', NUL, ' ', '3', NUL,
    // '2', NUL. The first field stops at its NUL and gives 1, not 13; the second starts at the
    // '2'.
    for (const auto& c : cases) {
        const TNewsNumbers n = ReadNewsTriggers(c.mBytes.data(), c.mBytes.size());
        EXPECT_EQ(n.mMajor, c.mMajor) << c.mBytes;
        EXPECT_EQ(n.mMinor, c.mMinor) << c.mBytes;
    }
}

TEST(NumberFile, NumbersRoundTripAndDamagedFilesReadAsZero)
{
    qor::test::CTempSaveFolder save;
    const std::string path = save.Path() + "n";
    EXPECT_EQ(ReadNumberFile(path), 0); // missing
    // Both ends of the int range are included. The smallest is written as a subtraction because
    // 2147483648 does not fit an int before the minus is applied.
    for (int v : {0, 5, -1, 2147483647, -2147483647 - 1}) {
        ASSERT_TRUE(WriteNumberFile(path, v));
        EXPECT_EQ(ReadNumberFile(path), v);
    }
    // A number counts only when the whole text is one that fits an int: "12x" reads as 0, not as
    // its leading 12, and "99999999999" as 0, not as a clipped value.
    for (const char* damaged : {"", "12x", "99999999999", "1 2", "--1", "\n"}) {
        // The text goes in through the plain file writer, since WriteNumberFile takes an int and
        // could not produce these contents.
        ASSERT_TRUE(qor::platformlibs::WriteFileAtomically(path, damaged));
        EXPECT_EQ(ReadNumberFile(path), 0) << damaged;
    }
}

TEST(UserDefaults, EntriesRoundTripInAnOwnerOnlyFileAndBadFilesAreRefused)
{
    qor::test::CTempSaveFolder save;
    const std::string path = save.Path() + "userdefaults";
    CUserDefaults defaults;
    EXPECT_TRUE(defaults.Load(path)); // missing: empty
    EXPECT_TRUE(defaults.Set("AccessToken", "tok.en-1"));
    // Keys with a space and values with a line break are refused when set. An entry is one
    // key=value line, so a line break in a value would split it when the file is loaded again.
    EXPECT_FALSE(defaults.Set("bad key", "x"));
    EXPECT_FALSE(defaults.Set("Key", "line\nbreak"));
    ASSERT_TRUE(defaults.Save(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that stat returns along with the permissions, leaving read
    // and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A second object is loaded, so the token found below must have come from the file and not
    // from the entries set above.
    CUserDefaults again;
    ASSERT_TRUE(again.Load(path));
    // Find gives null for an absent key, so this has to hold before the pointer is followed.
    ASSERT_NE(again.Find("AccessToken"), nullptr);
    EXPECT_EQ(*again.Find("AccessToken"), "tok.en-1");
    // A file others may read is not trusted with the token.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The object still holds the token from the first load. A refused load must also empty it,
    // which the count of 0 on the next line shows.
    EXPECT_FALSE(again.Load(path));
    EXPECT_EQ(again.GetCount(), 0u);

    // Blank lines are skipped, the last line may lack its line break, and a value may be empty or
    // hold a further '='. One bad line refuses the whole text and leaves no entries.
    const struct {
        const char* mText;
        bool mOk;
        std::size_t mCount;
    } cases[] = {
        {"a=1\nb=2\n", true, 2}, {"a=1\n\nb=x=y", true, 2}, {"", true, 0},     {"novalue\n", false, 0},
        {"=x\n", false, 0},      {"k y=1\n", false, 0},     {"a=\n", true, 1},
    };
    for (const auto& c : cases) {
        // A new object for each case keeps entries of an earlier text out of the count.
        CUserDefaults parsed;
        EXPECT_EQ(parsed.Parse(c.mText), c.mOk) << c.mText;
        EXPECT_EQ(parsed.GetCount(), c.mCount) << c.mText;
    }
}

TEST(PageText, MarkupScriptsAndStylesGoAndReferencesAreDecoded)
{
    // The script holds a quoted <p> that must not open a paragraph. The page also ends inside a
    // tag, which has to be dropped without losing the text before it.
    const std::string html = "<html><head><title>T</title><style>x{}</style><script>var a='<p>';</script></head>"
                             "<body><p>One &amp; two&#33;</p><p>Three\n   four</p><p>unclosed &foo; <b";
    const auto lines = ExtractPageText(html.data(), html.size());
    // Each block gives one line. The line break and spaces in "Three\n   four" shrink to one
    // space, &#33; becomes '!', and the unknown &foo; stays as written, with the space after it
    // trimmed.
    const std::vector<std::string> expected = {"T", "One & two!", "Three four", "unclosed &foo;"};
    EXPECT_EQ(lines, expected);
}

TEST(FacebookAnswers, AnswerKindsFollowTheRequestsAddress)
{
    // Addresses can fit several kinds, so the order of the tests matters: "/me/friends" also
    // contains "/me" yet means friends, and the upload method wins even when "/me/friends" follows
    // it.
    const struct {
        const char* mUrl;
        EFBAnswer mKind;
    } cases[] = {
        {"http://g/method/photos.upload", EFBAnswer::ePhoto},
        {"http://g/me/friends", EFBAnswer::eFriends},
        {"http://g/me", EFBAnswer::eDetails},
        {"http://g/1234/feed", EFBAnswer::eUnknown},
        {"http://g/method/photos.upload/me/friends", EFBAnswer::ePhoto},
    };
    for (const auto& c : cases) EXPECT_EQ(IdentifyFacebookResponse(c.mUrl), c.mKind) << c.mUrl;
}

TEST(FacebookAnswers, FieldsAreReadAndUnsafeFriendIdsDropped)
{
    // One result object serves all the parses below, so each must replace what the previous one
    // left in the fields it fills.
    TFBParsed parsed;
    ASSERT_TRUE(ParseFacebookAnswer(
        EFBAnswer::eFriends,
        R"({"data":[{"name":"Ann","id":"101"},{"name":"Evil","id":"../x"},{"id":"u_2"},{"name":"NoId"},7]})", parsed));
    // Two of five entries remain: "../x" is not an acceptable id, NoId has none, and 7 is not an
    // object. A missing name does not drop an entry, so u_2 stays.
    ASSERT_EQ(parsed.mFriends.size(), 2u);
    EXPECT_EQ(*parsed.mFriends[0].mName, "Ann");
    EXPECT_EQ(*parsed.mFriends[1].mId, "u_2");
    EXPECT_FALSE(parsed.mFriends[1].mName);
    // An empty list is a valid answer, and it has to clear the two friends read before.
    ASSERT_TRUE(ParseFacebookAnswer(EFBAnswer::eFriends, R"({"data":[]})", parsed));
    EXPECT_TRUE(parsed.mFriends.empty());
    ASSERT_TRUE(ParseFacebookAnswer(EFBAnswer::eDetails, R"({"name":"Bo","id":"7","email":3})", parsed));
    EXPECT_EQ(*parsed.mDetails.mName, "Bo");
    // The email is a number, not a text, so it stays unset without failing the answer.
    EXPECT_FALSE(parsed.mDetails.mEmail);
    ASSERT_TRUE(ParseFacebookAnswer(EFBAnswer::ePhoto, R"({"src_big":"http://p/1.jpg"})", parsed));
    EXPECT_EQ(*parsed.mPhotoLink, "http://p/1.jpg");
    // "[1]" is well-formed but not an object, "{" and "nul" are cut short, and the last one nests
    // a hundred arrays. All must return false.
    for (const std::string bad :
         {std::string("[1]"), std::string("{"), std::string(100, '[') + std::string(100, ']'), std::string("nul")})
        EXPECT_FALSE(ParseFacebookAnswer(EFBAnswer::eDetails, bad, parsed)) << bad;
}

TEST(FacebookAnswers, TheAttachmentHoldsOnlyTheGivenTexts)
{
    // The arguments are the name, its link, the caption, the description, the picture and the
    // picture's link. The keys come out in alphabetical order, so the exact text can be compared.
    EXPECT_EQ(
        MakeAttachmentJson("T", "L", "C", "D", "I", "H"),
        R"({"caption":"C","description":"D","href":"L","media":[{"href":"H","src":"I","type":"image"}],"name":"T"})");
    // A null argument leaves its key out altogether, rather than writing null or an empty text.
    EXPECT_EQ(MakeAttachmentJson(nullptr, nullptr, nullptr, nullptr, "I", nullptr),
              R"({"media":[{"src":"I","type":"image"}]})");
    // The picture's link belongs to the media entry, and without a picture there is no such entry,
    // so the link alone gives an empty object.
    EXPECT_EQ(MakeAttachmentJson(nullptr, nullptr, nullptr, nullptr, nullptr, "H"), "{}");
}

TEST(FacebookAnswers, LoginRedirectsGiveTheirTokenOnlyWhenItIsSafe)
{
    // The token may follow '#' or '?', and a missing expires_in reads as 0. An empty token, or one
    // with an encoded line break, fails the whole redirect.
    const struct {
        const char* mUrl;
        bool mOk;
        const char* mToken;
        long long mExpires;
    } cases[] = {
        {"fb123://authorize#access_token=AbC.1-2&expires_in=3600", true, "AbC.1-2", 3600},
        {"fb123://authorize?access_token=x", true, "x", 0},
        {"fb123://authorize#error=denied", false, "", 0},
        {"fb123://authorize#access_token=a%0Ab", false, "", 0},
        {"fb123://authorize#access_token=", false, "", 0},
        {"fb123://authorize", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string token;
        // Starting from -1 shows that the 0 expected without expires_in was written by the call.
        long long expires = -1;
        EXPECT_EQ(ReadLoginRedirect(c.mUrl, token, expires), c.mOk) << c.mUrl;
        // The outputs are compared only after a success; nothing here fixes what a failed call
        // leaves in them.
        if (c.mOk) {
            EXPECT_EQ(token, c.mToken);
            EXPECT_EQ(expires, c.mExpires);
        }
    }
}

} // namespace
