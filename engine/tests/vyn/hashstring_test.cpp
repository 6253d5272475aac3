// Interned names: identity, letter case, twins, lifetime, storage classes,
// ordering, ranges, concatenation and checksum collisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "dtl/type_info.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/strings/HashString.h"
#include "vyn/strings/crc32.h"

namespace {

using qor::vyn::CHStrMgr;
using qor::vyn::CHStrMgrCS;
using qor::vyn::CHStrMgrNS;
using NS = qor::vyn::HashString<CHStrMgrNS>;
using CS = qor::vyn::HashString<CHStrMgrCS>;
using TItem = CHStrMgr::TItem;

class HashStringTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CHStrMgr::mHolder.Init()); }
    void TearDown() override { EXPECT_TRUE(CHStrMgr::mHolder.CheckItems()); }

    static TItem* Find(const char* text, bool cs = false) { return CHStrMgr::mHolder.FindItem(text, cs); }
    static unsigned int KeyOf(const std::string& s)
    {
        unsigned int length = 0;
        return qor::vyn::ComputeCRC32Lower(s.data(), s.data() + s.size(), length);
    }
};

// Case-insensitive handles of any spelling are one item, spelled as first met.
TEST_F(HashStringTest, CaseInsensitiveNamesKeepTheirFirstSpelling)
{
    const std::vector<std::vector<const char*>> groups = {
        {"Position", "POSITION", "position"},
        {"gfx_Draw", "GFX_DRAW", "Gfx_draw"},
        {"a", "A"},
        {"Pool for Anim Players and Frames", "POOL FOR ANIM PLAYERS AND FRAMES"},
    };
    for (const auto& group : groups) {
        SCOPED_TRACE(group[0]);
        NS first(group[0]);
        for (const char* spelling : group) {
            NS other(spelling);
            EXPECT_EQ(other, first);
            EXPECT_STREQ(other.c_str(), group[0]);
            EXPECT_EQ(other.GetLength(), std::string(group[0]).size());
            EXPECT_EQ(other.GetCRC(), KeyOf(group[0]));
        }
    }
}

// Bytes of 0x80 and above all hash as 0x00, yet texts differing only there
// stay different names; the folding touches only A..Z.
TEST_F(HashStringTest, OnlyAsciiLettersFold)
{
    NS e1("caf\xE9"), e2("caf\xC9"), e3("CAF\xE9");
    EXPECT_EQ(e1.GetCRC(), e2.GetCRC());
    EXPECT_NE(e1, e2);
    EXPECT_EQ(e1, e3);
    EXPECT_NE(NS("a_b"), NS("a b"));
    EXPECT_NE(NS("@"), NS("`")); // 0x40 and 0x60 are not letters
}

// A case-sensitive name is its own item per spelling and knows its
// case-insensitive twin.
TEST_F(HashStringTest, CaseSensitiveTwinOfAnEarlierName)
{
    NS lower("data.pak");
    CS exact("Data.pak");
    EXPECT_NE(exact.GetItem(), lower.GetItem());
    EXPECT_STREQ(exact.c_str(), "Data.pak");
    EXPECT_EQ(exact.GetItem()->mCanonical, lower.GetItem());
    EXPECT_EQ(exact.GetNS(), lower);
    EXPECT_EQ(CS("Data.pak"), exact);
    EXPECT_NE(CS("DATA.PAK"), exact);
    EXPECT_EQ(CS("DATA.PAK").GetItem()->mCanonical, lower.GetItem());
    EXPECT_EQ(NS("DATA.PAK"), lower);
    // Lookups in both kinds find the same items again.
    EXPECT_EQ(Find("Data.pak", true), exact.GetItem());
    EXPECT_EQ(Find("dAtA.PaK", false), lower.GetItem());
}

TEST_F(HashStringTest, CaseSensitiveFirstBecomesTheSharedName)
{
    CS first("Readme.TXT");
    EXPECT_EQ(first.GetItem()->mCanonical, first.GetItem());
    NS any("README.txt");
    EXPECT_EQ(any.GetItem(), first.GetItem());
    EXPECT_STREQ(any.c_str(), "Readme.TXT");
    CS other("readme.txt");
    EXPECT_NE(other, first);
    EXPECT_EQ(other.GetItem()->mCanonical, first.GetItem());
    EXPECT_EQ(other.GetNS(), any);
}

TEST_F(HashStringTest, ReferencesAndRelease)
{
    ASSERT_EQ(Find("transient_name"), nullptr);
    TItem* item = nullptr;
    {
        NS a("transient_name");
        item = a.GetItem();
        EXPECT_EQ(item->mReferences, 1);
        NS b(a);
        NS c("TRANSIENT_NAME");
        EXPECT_EQ(item->mReferences, 3);
        c = b; // same item: nothing changes
        EXPECT_EQ(item->mReferences, 3);
        c = NS();
        EXPECT_EQ(item->mReferences, 2);
    }
    EXPECT_EQ(Find("transient_name"), nullptr);
    // A new handle makes a new item with the casing of its own first use.
    NS again("Transient_Name");
    EXPECT_NE(Find("transient_name"), nullptr);
    EXPECT_STREQ(again.c_str(), "Transient_Name");
}

// A name let go and met again reads exactly as a new one, however it is met
// again: spelt as that use spells it, not found by a search, not counted,
// and a case-sensitive name of its text stands for itself. Each case starts
// from a name made and let go.
TEST_F(HashStringTest, ANameLetGoAndMetAgainReadsAsANewName)
{
    enum EAgain { kHandle, kRange, kCaseSensitive, kSearch, kStatic };
    struct TCase {
        const char* first;
        const char* again;
        EAgain how;
    };
    const std::string longName(40, 'q');
    const std::string longUpper(40, 'Q');
    const std::vector<TCase> cases = {
        {"Let_Go_One", "LET_GO_ONE", kHandle},          {"let_go_two", "Let_Go_Two", kRange},
        {longName.c_str(), longUpper.c_str(), kHandle}, {"let_go_three", "Let_Go_Three", kCaseSensitive},
        {"let_go_four", "LET_GO_FOUR", kSearch},        {"let_go_five", "Let_Go_Five", kStatic},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.again);
        const unsigned int before = CHStrMgr::mHolder.CountItems();
        {
            NS first(c.first);
        }
        EXPECT_EQ(CHStrMgr::mHolder.CountItems(), before) << "a name let go is not counted";
        EXPECT_EQ(Find(c.first), nullptr);
        switch (c.how) {
        case kHandle:
        case kRange: {
            const NS again = c.how == kHandle ? NS(c.again) : NS(c.again, c.again + std::strlen(c.again));
            EXPECT_STREQ(again.c_str(), c.again);
            EXPECT_EQ(again, NS(c.first));
            EXPECT_EQ(again.GetCRC(), KeyOf(c.first));
            EXPECT_EQ(CHStrMgr::mHolder.CountItems(), before + 1);
            break;
        }
        case kCaseSensitive: {
            const CS exact(c.again);
            EXPECT_EQ(exact.GetItem()->mCanonical, exact.GetItem()) << "no twin: it stands for its own text";
            EXPECT_STREQ(exact.c_str(), c.again);
            EXPECT_EQ(CHStrMgr::mHolder.CountItems(), before + 1);
            break;
        }
        case kSearch:
            EXPECT_EQ(Find(c.again), nullptr);
            EXPECT_STREQ(NS(c.again).c_str(), c.again) << "made anew after the search";
            break;
        case kStatic: {
            // Static storage, as static names must have; made when first met.
            static const qor::vyn::StaticHashString<CHStrMgrNS> named("Let_Go_Five");
            EXPECT_STREQ(named.c_str(), c.again);
            EXPECT_EQ(Find(c.first), named.GetItem());
            break;
        }
        }
        EXPECT_TRUE(CHStrMgr::mHolder.CheckIndex());
        EXPECT_TRUE(CHStrMgr::mHolder.CheckItems());
    }
}

// A name asked for again, by its text or by a range, in the spelling of
// the time before or in another one, while held, let go, let go for good
// or searched for: each time it is the name the table holds for
// that text ignoring case, spelt as a new one would be, never a stale one.
TEST_F(HashStringTest, ANameAskedForAgainIsTheTablesNameWhateverItsLife)
{
    for (const bool byRange : {false, true}) {
        SCOPED_TRACE(byRange ? "range" : "text");
        auto ask = [byRange](const char* text) { return byRange ? NS(text, text + std::strlen(text)) : NS(text); };
        const unsigned int before = CHStrMgr::mHolder.CountItems();
        const TItem* held = nullptr;
        {
            const NS first = ask("Asked_Again");
            held = first.GetItem();
            EXPECT_EQ(ask("Asked_Again").GetItem(), held);
            EXPECT_EQ(ask("ASKED_AGAIN").GetItem(), held);
            EXPECT_STREQ(ask("asked_again").c_str(), "Asked_Again") << "a held name keeps its spelling";
        }
        {
            // Let go, then met in a new spelling: spelt as asked.
            const NS again = ask("ASKED_AGAIN");
            EXPECT_STREQ(again.c_str(), "ASKED_AGAIN");
            EXPECT_STREQ(ask("Asked_Again").c_str(), "ASKED_AGAIN");
            EXPECT_EQ(CHStrMgr::mHolder.CountItems(), before + 1);
        }
        // Let go for good by a search, then made anew.
        EXPECT_EQ(Find("asked_again"), nullptr);
        EXPECT_EQ(CHStrMgr::mHolder.CountItems(), before);
        {
            const NS made = ask("Asked_Again");
            EXPECT_STREQ(made.c_str(), "Asked_Again");
            EXPECT_EQ(Find("Asked_Again"), made.GetItem()) << "the table's own name";
            EXPECT_EQ(CHStrMgr::mHolder.CountItems(), before + 1);
        }
        {
            // Names enough to share every slot of any small table, each
            // asked for twice: the second answer is the first.
            std::vector<NS> many;
            for (int i = 0; i < 3000; ++i) many.push_back(ask(("asked_" + std::to_string(i)).c_str()));
            for (int i = 0; i < 3000; ++i) {
                const std::string upper = "ASKED_" + std::to_string(i);
                ASSERT_EQ(ask(upper.c_str()).GetItem(), many[i].GetItem()) << i;
                ASSERT_STREQ(many[i].c_str(), ("asked_" + std::to_string(i)).c_str());
            }
        }
        EXPECT_TRUE(CHStrMgr::mHolder.CheckIndex());
    }
}

// The manager's end frees parked names as it frees any other: a long name's
// text, a block of its own, does not outlive it (the leak check at exit sees
// it), and the next start knows none of them.
TEST_F(HashStringTest, TheEndFreesTheNamesLetGo)
{
    const std::string longName = "a parked name longer than the pooled items hold";
    {
        NS parked(longName.c_str());
    }
    {
        NS shortParked("parked_short");
    }
    CHStrMgr::mHolder.End();
    ASSERT_TRUE(CHStrMgr::mHolder.Init());
    EXPECT_EQ(Find(longName.c_str()), nullptr);
    EXPECT_EQ(Find("parked_short"), nullptr);
    {
        // Asked for the way it was before the end: a new name all the same.
        const NS again("parked_short");
        EXPECT_STREQ(again.c_str(), "parked_short");
        EXPECT_EQ(Find("parked_short"), again.GetItem());
    }
    const std::string upper = "A PARKED NAME LONGER THAN THE POOLED ITEMS HOLD";
    EXPECT_STREQ(NS(upper.c_str()).c_str(), upper.c_str());
    EXPECT_TRUE(CHStrMgr::mHolder.CheckIndex());
}

// A case-sensitive item holds a reference on its twin, so the twin outlives
// every case-insensitive handle while case-sensitive ones remain.
TEST_F(HashStringTest, TwinStaysWhileCaseSensitiveItemsRemain)
{
    std::optional<NS> ns("twin_rel");
    std::optional<CS> cs("Twin_Rel");
    TItem* twin = ns->GetItem();
    EXPECT_EQ(twin->mReferences, 2);
    ns.reset();
    EXPECT_EQ(Find("TWIN_REL"), twin);
    cs.reset();
    EXPECT_EQ(Find("twin_rel"), nullptr);
    EXPECT_EQ(Find("Twin_Rel", true), nullptr);
}

// Texts up to 31 characters live inside their pooled item; longer ones in a
// block of their own.
TEST_F(HashStringTest, StorageClassFollowsLength)
{
    struct Case {
        unsigned int length;
        int poolClass; // 1 small, 2 medium, 3 large, 0 plain item with its own block
    };
    const Case cases[] = {{1, 1}, {7, 1}, {8, 2}, {15, 2}, {16, 3}, {31, 3}, {32, 0}, {200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text = "s" + std::string(c.length - 1, 'x');
        NS name(text.c_str());
        TItem* item = name.GetItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->mLength, c.length);
        EXPECT_EQ(std::string(item->mText), text);
        EXPECT_EQ(item->mSmallMark == item, c.poolClass == 1);
        EXPECT_EQ(item->mMediumMark == item, c.poolClass == 2);
        EXPECT_EQ(item->mLargeMark == item, c.poolClass == 3);
        const char* inlineText = reinterpret_cast<const char*>(item) + sizeof(TItem);
        EXPECT_EQ(item->mText == inlineText, c.poolClass != 0);
        EXPECT_EQ(item->mStatic, 0);
    }
}

TEST_F(HashStringTest, EmptyTextIsTheNullItem)
{
    EXPECT_EQ(NS().GetItem(), &CHStrMgr::sNullItemNS);
    EXPECT_EQ(CS().GetItem(), &CHStrMgr::sNullItemCS);
    EXPECT_EQ(CHStrMgr::sNullItemCS.mCanonical, &CHStrMgr::sNullItemNS);
    const char* nullText = nullptr;
    const char* some = "abc";
    for (NS h : {NS(""), NS(nullText), NS(some, some), NS(some + 2, some), NS(some, 0u)}) {
        EXPECT_EQ(h, NS());
        EXPECT_STREQ(h.c_str(), "");
        EXPECT_EQ(h.GetLength(), 0u);
        EXPECT_EQ(h.GetCRC(), 0u);
        EXPECT_TRUE(h.IsEmpty());
    }
    EXPECT_EQ(CS(""), CS());
    EXPECT_EQ(CS().GetNS(), NS());

    // Dropping its references never frees a null item.
    const int refs = CHStrMgr::sNullItemNS.mReferences;
    for (int i = 0; i < refs + 2; ++i) CHStrMgr::RemoveRef(&CHStrMgr::sNullItemNS);
    CHStrMgr::mHolder.RemoveItem(&CHStrMgr::sNullItemCS);
    EXPECT_EQ(Find(""), &CHStrMgr::sNullItemNS);
    EXPECT_EQ(Find("", true), &CHStrMgr::sNullItemCS);
    CHStrMgr::sNullItemNS.mReferences = refs;
}

TEST_F(HashStringTest, OrderFollowsItemAddressNotText)
{
    std::vector<NS> names = {NS("zeta"), NS("alpha"), NS("Mid"), NS(), NS("omega_long_name_for_ordering_x")};
    for (const NS& a : names) {
        EXPECT_FALSE(a < a);
        for (const NS& b : names) {
            const auto pa = reinterpret_cast<std::uintptr_t>(a.GetItem());
            const auto pb = reinterpret_cast<std::uintptr_t>(b.GetItem());
            EXPECT_EQ(a < b, pa < pb);
            EXPECT_EQ(a > b, pa > pb);
            EXPECT_EQ(a == b, pa == pb);
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_TRUE(
        std::is_sorted(names.begin(), names.end(), [](const NS& a, const NS& b) { return a.GetItem() < b.GetItem(); }));
}

// Ranges need not be terminated; the item reads back exactly the range.
TEST_F(HashStringTest, RangesInternExactlyTheirCharacters)
{
    const char* path = "Data/Levels/Rink.scn";
    NS folder(path, path + 11);
    EXPECT_STREQ(folder.c_str(), "Data/Levels");
    EXPECT_EQ(folder.GetLength(), 11u);
    EXPECT_EQ(folder, NS("DATA/levels"));
    EXPECT_EQ(NS(path, 4u), NS("data"));
    EXPECT_EQ(CHStrMgr::mHolder.GetItem(path + 12, 0u, 4u, true), CS("Rink").GetItem());

    // A range may hold zero bytes; they are part of the text compared.
    const char a[] = {'n', '\0', 'x'};
    const char b[] = {'n', '\0', 'y'};
    CS ra(a, a + 3), rb(b, b + 3);
    EXPECT_NE(ra, rb);
    EXPECT_EQ(ra.GetLength(), 3u);
    EXPECT_EQ(CS(a, a + 3), ra);
}

TEST_F(HashStringTest, CreateStrIdFormatsIntoAName)
{
    EXPECT_EQ(qor::CreateStrId("%s_%d", "Player", 12), NS("player_12"));
    EXPECT_STREQ(qor::CreateStrId("%s", "Goal").c_str(), "Goal");
    const std::string huge(5000, 'q');
    NS cut = qor::CreateStrId("%s", huge.c_str());
    EXPECT_EQ(cut.GetLength(), 4095u);
    EXPECT_EQ(cut, NS(huge.substr(0, 4095).c_str()));
}

TEST_F(HashStringTest, ConcatGivesTheItemOfTheJoinedText)
{
    NS joined("Stick.Left");
    EXPECT_EQ(NS("stick").Concat(".LEFT"), joined);
    EXPECT_EQ(NS("Stick.").Concat(NS("left")), joined);
    EXPECT_EQ(NS().Concat("stick.left"), joined);
    EXPECT_EQ(NS("Stick.Left").Concat(""), joined);

    // Case-sensitive joins follow the same twin rules as a direct lookup.
    NS lower("shader.fx");
    CS exact = CS("Shader").Concat(".fx");
    EXPECT_EQ(exact, CS("Shader.fx"));
    EXPECT_EQ(exact.GetItem()->mCanonical, lower.GetItem());

    // Joins longer than any scratch buffer.
    const std::string left(300, 'l'), right(40, 'r');
    EXPECT_EQ(NS(left.c_str()).Concat(right.c_str()), NS((left + right).c_str()));
    NS fresh = NS("fresh_").Concat("join_result");
    EXPECT_STREQ(fresh.c_str(), "fresh_join_result");
    EXPECT_EQ(fresh.GetCRC(), KeyOf("fresh_join_result"));
}

// Pairs of texts of equal length whose name keys are equal. Interning must
// still tell them apart by their characters, also when one is reached by
// concatenation.
TEST_F(HashStringTest, EqualKeysAndLengthsAreStillDifferentNames)
{
    struct Pair {
        const char* first;
        const char* second;
    };
    const Pair pairs[] = {
        {"ecylwtxz", "epdnndzu"}, // plain CRC-32 collision
        {"ECYLWTXZ", "epdnndzu"}, // the same after lower-casing
        {"caf\xE9", "caf\xE8"},   // bytes 0x80 and above hash as 0x00
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.second);
        ASSERT_EQ(KeyOf(p.first), KeyOf(p.second));
        ASSERT_EQ(std::string(p.first).size(), std::string(p.second).size());
        for (bool firstBySecondJoin : {false, true}) {
            NS a(p.first);
            const std::string second = p.second;
            NS b = firstBySecondJoin ? NS(second.substr(0, 3).c_str()).Concat(second.substr(3).c_str()) : NS(p.second);
            EXPECT_NE(a, b);
            EXPECT_STREQ(b.c_str(), p.second);
            EXPECT_EQ(NS(p.second), b);
            CS ca(p.first), cb = CS(second.substr(0, 2).c_str()).Concat(second.substr(2).c_str());
            EXPECT_NE(ca, cb);
            EXPECT_STREQ(cb.c_str(), p.second);
            EXPECT_EQ(cb.GetItem()->mCanonical, b.GetItem());
        }
    }
}

TEST_F(HashStringTest, HandlesSurviveRelocationAsBytes)
{
    alignas(NS) unsigned char from[sizeof(NS)];
    alignas(NS) unsigned char to[sizeof(NS)];
    auto* h = new (from) NS("relocated_name");
    TItem* item = h->GetItem();
    std::memcpy(to, from, sizeof(NS));
    auto* moved = reinterpret_cast<NS*>(to);
    EXPECT_EQ(moved->GetItem(), item);
    EXPECT_EQ(item->mReferences, 1);
    moved->~NS();
    EXPECT_EQ(Find("relocated_name"), nullptr);
}

// The type record of a handle (as property tables and `any` use it) counts
// references like the handle itself and prints the text whole or not at all.
TEST_F(HashStringTest, TypeRecordCountsReferencesAndPrints)
{
    const auto& info = qor::dtl::TTypedInfo<NS>::Get();
    alignas(NS) unsigned char a[sizeof(NS)], b[sizeof(NS)];
    info.Create(a);
    EXPECT_EQ(*reinterpret_cast<NS*>(a), NS());
    NS source("typed_value");
    info.CreateCopy(b, &source);
    EXPECT_EQ(source.GetItem()->mReferences, 2);
    info.Copy(a, b);
    EXPECT_EQ(source.GetItem()->mReferences, 3);
    char text[12];
    EXPECT_EQ(info.ToStr(text, sizeof(text), a), text);
    EXPECT_STREQ(text, "typed_value");
    EXPECT_EQ(info.ToStr(text, 11, a), nullptr); // no room for the terminator
    info.Destroy(a);
    info.Destroy(b);
    EXPECT_EQ(source.GetItem()->mReferences, 1);
}

} // namespace
