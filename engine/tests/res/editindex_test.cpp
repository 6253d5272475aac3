// Large dictionaries answer lookups from an index. Whatever happens to the
// dictionary and its keys, a lookup must answer what a first-match scan of
// the pairs answers: this drives random edits through every path that
// changes pairs or keys and checks each lookup against such a scan.
#include <random>
#include <string>
#include <vector>

#include "edit_fixture.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace edittest {
namespace {

using IndexTest = EditTest;

// The first-match scan, written from the cells alone.
std::uint32_t ScanFind(const EditRes& res, const TEditCell& dict, const EditResRef& key)
{
    const TEditCell& k = *key.GetCell();
    for (std::uint32_t i = 0; i < dict.mCount; ++i) {
        const TEditCell& c = *res.GetCell(dict.Key(i));
        if (c.mType != k.mType) continue;
        if (k.mType == TEditCell::kTypeId && *res.mContext.GetID(c.mValue) == *key.mBase->mContext.GetID(k.mValue))
            return dict.Value(i);
        if (k.mType == TEditCell::kTypeUnsigned && c.mCount == 0 && k.mCount == 0 && c.mValue == k.mValue)
            return dict.Value(i);
    }
    return EditRes::kNoCell;
}

TEST_F(IndexTest, LookupsAgreeWithAScanThroughEveryKindOfEdit)
{
    std::mt19937 rng(12345);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    EditRes res, probe;
    EditResRef dict = res.GetRoot();
    TEditCell& cell = *dict.GetCell();
    auto name = [](unsigned i) { return HStr(("k" + std::to_string(i)).c_str()); };

    // Random edits, some of which are refused (a key that is there with
    // another value, a pair that is not there): the lookups must agree with
    // the scan whatever each edit answered.
    for (int step = 0; step < 3000; ++step) {
        const unsigned k = pick(120);
        switch (pick(9)) {
        case 0:
        case 1:
        case 2: (void)dict.AddPair(name(k), k); break;
        case 3: (void)dict.AddPair(k, k); break;
        case 4: (void)dict.ErasePair(name(k)); break;
        case 5: // move a pair
            if (cell.mCount) {
                const unsigned p = pick(cell.mCount);
                (void)dict.InsertPair(pick(cell.mCount), EditResRef(&res, cell.Key(p)),
                                      EditResRef(&res, cell.Value(p)));
            }
            break;
        case 6: // retype or re-value an attached key through the resource
            if (cell.mCount) {
                const std::uint32_t key = cell.Key(pick(cell.mCount));
                if (pick(2))
                    (void)res.SetType(key, qor::res::eFloat);
                else
                    (void)res.SetVal(key, res.Create(name(k)));
            }
            break;
        case 7: { // repeated keys, listed below the handles (which then keep mParent themselves)
            EditResRef key = res.Create(name(k));
            EditResRef value = res.Create(0u);
            (void)cell.AddPair(&res, key.mOffset, value.mOffset);
            key.GetCell()->mParent = value.GetCell()->mParent = dict.mOffset;
            break;
        }
        default:
            if (pick(40) == 0) (void)dict.SetVal(Dict());
            break;
        }
        for (unsigned q = 0; q < 8; ++q) {
            const unsigned j = pick(130);
            EditResRef key = pick(2) ? probe.Create(name(j)) : res.Create(j);
            const std::uint32_t expected = ScanFind(res, cell, key);
            const EditResRef found = dict.Find(key);
            ASSERT_EQ(found.IsEmpty() ? EditRes::kNoCell : found.mOffset, expected) << "step " << step;
        }
    }
}

TEST_F(IndexTest, BigDictionaryRefusesTakenKeysAndFindsEveryOne)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    for (unsigned i = 0; i < 2000; ++i) ASSERT_TRUE(root.AddPair(HStr(("n" + std::to_string(i)).c_str()), i).mSuccess);
    for (unsigned i = 0; i < 2000; i += 7) {
        const HStr key(("N" + std::to_string(i)).c_str());
        EXPECT_EQ(root.Find(res.Create(key)).AsUnsigned(~0u), i);
        EXPECT_FALSE(root.AddPair(key, i + 1).mSuccess);
    }
    EXPECT_EQ(Cell(root).mCount, 2000u);
    EXPECT_EQ(res.mContext.mIDHnd.size(), 2000u);
}

// The parser appends a name its own handle alone holds without looking it
// up. Over documents of names new and met before (in other letter cases,
// quoted and plain, more of them than the parser's cache of names holds, one
// interned beforehand elsewhere), the id table must be the one adding each
// id in document order through _AddID gives, and the table's lookup index
// must then find every entry appended that way. The plain reading, which
// always looks up, must give the same table.
TEST_F(IndexTest, ParsedIdsGiveTheTableThatAddingEachIdGives)
{
    std::mt19937 rng(321);
    const HStr held("held_7"); // interned before the parse: not new to the string store
    for (unsigned round = 0; round < 12; ++round) {
        const unsigned names = 1 + rng() % (round < 6 ? 40 : 900);
        std::string text = "{";
        std::vector<std::string> order;
        for (unsigned i = 0, n = 1 + rng() % 1500; i < n; ++i) {
            std::string name = (rng() % 2 ? "name_" : "Name_") + std::to_string(rng() % names);
            if (rng() % 50 == 0) name = "HELD_7";
            const bool quoted = rng() % 4 == 0;
            text += " ." + std::string("k") + std::to_string(i) + (quoted ? " '" + name + "'" : " " + name);
            order.push_back(("k" + std::to_string(i)));
            order.push_back(name);
        }
        text += " }";
        EditRes parsed, plain;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
        ASSERT_TRUE(qor::res::CTextParser::Load(&in, parsed)) << "round " << round;
        qor::vyn::CMemInputStream again(text.data(), static_cast<unsigned>(text.size()));
        ASSERT_TRUE(qor::res::CTextParser::LoadPlain(&again, plain)) << "round " << round;
        EditRes added;
        (void)added.GetRoot();
        // The parsed resource's root is an empty dictionary made first; the
        // document's names follow in order.
        for (const std::string& name : order) (void)added._AddID(HStr(name.c_str()));
        ASSERT_EQ(parsed.mContext.mIDHnd.size(), added.mContext.mIDHnd.size()) << "round " << round;
        ASSERT_EQ(plain.mContext.mIDHnd.size(), added.mContext.mIDHnd.size()) << "round " << round;
        for (std::uint32_t i = 0; i < parsed.mContext.mIDHnd.size(); ++i) {
            ASSERT_TRUE(parsed.mContext.mIDHnd[i] == added.mContext.mIDHnd[i]) << "round " << round << " entry " << i;
            ASSERT_TRUE(plain.mContext.mIDHnd[i] == added.mContext.mIDHnd[i]) << "round " << round << " entry " << i;
        }
        // Every name again: found where it is, the table unchanged.
        const std::uint32_t size = parsed.mContext.mIDHnd.size();
        for (std::uint32_t i = 0; i < size; ++i)
            ASSERT_EQ(parsed._AddID(HStr(parsed.mContext.mIDHnd[i].c_str())), i) << "round " << round;
        EXPECT_EQ(parsed.mContext.mIDHnd.size(), size);
    }
}

} // namespace
} // namespace edittest
