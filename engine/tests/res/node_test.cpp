// Resource nodes: the word encoding, the walk over a tree and the lookup of
// a key in a bare dictionary node.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "node_fixture.h"
#include "res/CResContext.h"
#include "res/CResData.h"
#include "res/CResLock.h"

using namespace qor::res;
using namespace restest;

namespace {

// Writes one letter group per callback so a walk reads as a string.
class CRecorder : public CRes::IEnumerate {
public:
    explicit CRecorder(const CRes& res) : mRes(res) {}
    int OnOpen(const CResData& n) override { return Log("open", n); }
    int OnDictOpen(const CResData& n) override { return Log("{", n); }
    int OnDictClose(const CResData& n) override { return Log("}", n); }
    int OnArrayOpen(const CResData& n) override { return Log("[", n); }
    int OnArrayClose(const CResData& n) override { return Log("]", n); }
    int OnRefOpen(const CResData& n) override { return Log("&", n); }
    int OnRefClose(const CResData& n) override { return Log("/&", n); }
    int OnFnOpen(const CResData& n) override { return Log("(", n); }
    int OnFnClose(const CResData& n) override { return Log(")", n); }
    int OnKey(const CResData& n) override { return Log("k", n); }
    int OnVal(const CResData& n) override { return Log("v", n); }
    int OnClose() override
    {
        mLog += "close";
        return 1;
    }

    std::string mLog;
    std::string mStopAt; // the callback (with node index) that answers 0, once
    const CRes& mRes;

private:
    int Log(const char* what, const CResData& n)
    {
        const std::string entry = std::string(what) + std::to_string(mRes.GetOffset(&n));
        mLog += entry + " ";
        if (entry != mStopAt) return 1;
        mStopAt.clear();
        return 0;
    }
};

} // namespace

TEST(ResNode, WordsPackTypeSizeAndCount)
{
    const CResData fn(eFunction, 127, 0, 0);
    EXPECT_EQ(fn.mInfo, 0x9FE00000u);
    EXPECT_EQ(fn.GetType(), eFunction);
    EXPECT_EQ(fn.GetSize(), 127u);
    EXPECT_EQ(fn.GetCount(), 0u);
    EXPECT_EQ(fn.mValue, 0u);

    const CResData big(eArray, 4, CResData::kMaxCount, 0xFFFFFFFEu);
    EXPECT_EQ(big.GetCount(), 2097151u);
    EXPECT_EQ(big.GetSize(), 4u);
    EXPECT_EQ(big.GetLink(), -2);

    // A five-character text: its length in the count, then the text and one
    // zero byte in the string area.
    CImage image(S("hello"));
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    EXPECT_EQ(res.GetRoot()->GetCount(), 5u);
    EXPECT_EQ(res.GetStrSize(), 6u);
    EXPECT_EQ(std::string(res.GetStrArea(), 6), std::string("hello\0", 6));
}

TEST(ResNode, WalkVisitsTheTreeDepthFirst)
{
    // 0 {1 a: 2 [7 1, 8 bin], 3 f: 4 fn(9 "s"), 5 r: 6 ref -> 2}
    CImage image(D({{"a", A({U(1), Bin(1, {1, 2, 3})})}, {"f", Fn("fn", {S("s")})}, {"r", RefTo(2)}}));
    CTestRes res;
    ASSERT_TRUE(image.Install(res));

    CRecorder rec(res);
    EXPECT_TRUE(res.Enumerate(rec));
    EXPECT_EQ(rec.mLog, "open0 {0 k1 [2 v7 [8 ]8 ]2 k3 (4 v9 )4 k5 &6 [2 v7 [8 ]8 ]2 /&6 }0 close");
}

TEST(ResNode, WalkStopsWhereACallbackSaysSo)
{
    struct TCase {
        const char* name;
        CTree tree;
        std::string stopAt;
        bool result;
        std::string log;
    };
    const TCase cases[] = {
        {"empty dictionary", D({}), "", true, "{0 }0 "},
        {"binary array shows no children", Bin(2, {1, 2, 3, 4}), "", true, "[0 ]0 "},
        {"dictionary with a size field shows no pairs", Raw(eDict, 3, 0, 0), "", true, "{0 }0 "},
        {"unused code is a plain value", Raw(8, 0, 0, 7), "", true, "v0 "},
        {"OnKey 0 stops before the value", D({{"a", U(1)}, {"b", U(2)}}), "k1", false, "{0 k1 "},
        {"value failing stops the dictionary", D({{"a", U(1)}, {"b", U(2)}}), "v2", false, "{0 k1 v2 "},
        {"OnRefOpen 0 skips the target but closes", A({U(5), RefTo(1)}), "&2", true, "[0 v1 &2 /&2 ]0 "},
        {"OnRefClose answers for the reference", A({RefTo(2), U(5)}), "/&1", false, "[0 &1 v2 /&1 "},
        {"closing callbacks answer for their container", Fn("f", {U(1)}), ")0", false, "(0 v1 )0 "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImage image(c.tree);
        CTestRes res;
        ASSERT_TRUE(image.Install(res));
        CRecorder rec(res);
        rec.mStopAt = c.stopAt;
        EXPECT_EQ(res.GetRoot()->Enumerate(&rec), c.result);
        EXPECT_EQ(rec.mLog, c.log);
    }
}

TEST(ResNode, TargetFailureInsideAReferenceIsIgnored)
{
    // The target's walk answers false at v4, yet the reference goes on.
    CImage image(A({RefTo(2), D({{"x", U(1)}})}));
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    CRecorder rec(res);
    rec.mStopAt = "v4";
    EXPECT_TRUE(res.GetRoot()->Enumerate(&rec));
    EXPECT_EQ(rec.mLog, "[0 &1 {2 k3 v4 /&1 {2 k3 v4 }2 ]0 ");
}

TEST(ResNode, WalkOfAnEmptyResourceCallsNothing)
{
    CTestRes res;
    CRecorder rec(res);
    EXPECT_FALSE(res.Enumerate(rec));
    EXPECT_EQ(rec.mLog, "");
    EXPECT_FALSE(res.GetRoot());
}

TEST(ResNode, DictFindTakesTheFirstIdKeyAndAnswersValuesAsStored)
{
    // keys: a, "b" (a string), a again, r -> reference to the first value
    CImage image(DT({{Id("a"), U(1)}, {S("b"), U(2)}, {Id("A"), U(3)}, {Id("r"), RefTo(2)}}));
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    const CResData* root = res.GetRoot();

    const CResData* a = root->DictFind(res, HStrNS("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetValue(), 1u) << "first pair wins over the later duplicate";
    EXPECT_EQ(root->DictFind(res, HStrNS("b")), nullptr) << "string keys never match";

    const CResData* r = root->DictFind(res, HStrNS("R"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetType(), eRef);
    EXPECT_EQ(r->Follow(), a);

    EXPECT_EQ(root->DictFind(res, HStrNS("missing")), nullptr);
    EXPECT_EQ(a->DictFind(res, HStrNS("a")), nullptr) << "not a dictionary";

    CImage empty(D({}));
    CTestRes emptyRes;
    ASSERT_TRUE(empty.Install(emptyRes));
    EXPECT_EQ(emptyRes.GetRoot()->DictFind(emptyRes, HStrNS("a")), nullptr);
}

// Large dictionaries are answered from an index built on first use; it must
// give the scan's answers at every size, per dictionary, and follow the data
// when the resource is given another block.
TEST(ResNode, DictFindAnswersLikeTheScanAtEverySize)
{
    for (int filler : {0, 14, 15, 16, 40, 600}) {
        SCOPED_TRACE(filler);
        // a, "b" (a string), A (a duplicate), the fillers, then a nested
        // dictionary with the same keys but other values, and r -> value 1.
        std::vector<std::pair<CTree, CTree>> pairs = {{Id("a"), U(1)}, {S("b"), U(2)}, {Id("A"), U(3)}};
        std::vector<std::pair<CTree, CTree>> inner = {{Id("a"), U(10)}};
        for (int i = 0; i < filler; ++i) {
            pairs.push_back({Id("k" + std::to_string(i)), U(100 + i)});
            inner.push_back({Id("k" + std::to_string(i)), U(5000 + i)});
        }
        pairs.push_back({Id("inner"), DT(inner)});
        pairs.push_back({Id("r"), RefTo(2)});
        CImage image(DT(pairs));
        CTestRes res;
        ASSERT_TRUE(image.Install(res));
        const CResData* root = res.GetRoot();

        const CResData* a = root->DictFind(res, HStrNS("a"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->GetValue(), 1u) << "first pair wins over the later duplicate";
        EXPECT_EQ(root->DictFind(res, HStrNS("b")), nullptr) << "string keys never match";
        const CResData* r = root->DictFind(res, HStrNS("r"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetType(), eRef) << "values are answered as stored";
        EXPECT_EQ(root->DictFind(res, HStrNS("missing")), nullptr);
        const CResData* in = root->DictFind(res, HStrNS("inner"));
        ASSERT_TRUE(in);
        const CResData* innerA = in->DictFind(res, HStrNS("a"));
        ASSERT_TRUE(innerA);
        EXPECT_EQ(innerA->GetValue(), 10u);
        for (int i = 0; i < filler; ++i) {
            const HStrNS key(("K" + std::to_string(i)).c_str());
            const CResData* v = root->DictFind(res, key);
            const CResData* w = in->DictFind(res, key);
            ASSERT_TRUE(v && w) << i;
            EXPECT_EQ(v->GetValue(), 100u + i);
            EXPECT_EQ(w->GetValue(), 5000u + i);
        }

        // Another block in the same resource: the old answers are gone.
        CImage other(D({{"a", U(7)}}));
        ASSERT_TRUE(other.Install(res));
        const CResData* now = res.GetRoot()->DictFind(res, HStrNS("a"));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->GetValue(), 7u);
        EXPECT_EQ(res.GetRoot()->DictFind(res, HStrNS("k0")), nullptr);
    }
}

// The plain first-match walk over a dictionary's pairs, written from the
// node format alone: what every look-up must answer.
const CResData* WalkFind(const CRes& res, const CResData& dict, const HStrNS& key)
{
    if (dict.GetType() != eDict) return nullptr;
    for (std::uint32_t i = 0; i < dict.GetCount(); ++i) {
        const CResData* k = dict.GetChild(2 * i);
        const HStrNS* id = k->GetType() == eId ? res.GetID(k->GetValue()) : nullptr;
        if (id && *id == key) return dict.GetChild(2 * i + 1);
    }
    return nullptr;
}

// Random dictionaries, small and large, side by side and nested in one
// resource (so their pairs share one index table that grows as each is
// indexed), with keys drawn from a small pool: duplicates, the same name in
// another letter case, string keys. Every name of the pool and names that
// no dictionary holds are looked up in random order, a miss first as often
// as a hit, through the node and through a lock, and twice.
TEST(ResNode, DictFindAgreesWithThePlainWalkOverRandomDictionaries)
{
    std::mt19937 rng(20261217);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int poolSize = 1 + int(rng() % 700);
        auto name = [&](std::uint32_t i) { return (rng() % 5 == 0 ? "Key" : "key") + std::to_string(i); };
        auto makeDict = [&](int pairs) {
            std::vector<std::pair<CTree, CTree>> out;
            for (int i = 0; i < pairs; ++i) {
                const std::uint32_t k = rng() % std::uint32_t(poolSize);
                CTree key = rng() % 9 == 0 ? S(name(k)) : Id(name(k));
                out.push_back({key, U(std::uint32_t(out.size()))});
            }
            return out;
        };
        auto size = [&] { return rng() % 3 == 0 ? int(rng() % 20) : int(rng() % 600); };
        std::vector<std::pair<CTree, CTree>> top = makeDict(size());
        const int nested = int(rng() % 4);
        for (int i = 0; i < nested; ++i) top.push_back({Id("nest" + std::to_string(i)), DT(makeDict(size()))});
        CImage image(DT(top));
        CTestRes res;
        ASSERT_TRUE(image.Install(res));

        std::vector<const CResData*> dicts = {res.GetRoot()};
        for (int i = 0; i < nested; ++i) {
            const CResData* d = WalkFind(res, *res.GetRoot(), HStrNS(("nest" + std::to_string(i)).c_str()));
            ASSERT_TRUE(d && d->GetType() == eDict);
            dicts.push_back(d);
        }
        std::vector<std::string> queries;
        for (int i = 0; i < poolSize + 20; ++i) queries.push_back("KEY" + std::to_string(i));
        queries.push_back("nest0");
        queries.push_back("absent");
        for (int pass = 0; pass < 2; ++pass) {
            std::shuffle(queries.begin(), queries.end(), rng);
            std::shuffle(dicts.begin(), dicts.end(), rng);
            for (const CResData* dict : dicts) {
                const CResLock lock(&res, dict);
                for (const std::string& q : queries) {
                    const HStrNS key(q.c_str());
                    const CResData* expected = WalkFind(res, *dict, key);
                    ASSERT_EQ(dict->DictFind(res, key), expected) << q;
                    const CResLock found = lock(key);
                    ASSERT_EQ(found.GetNode(), expected ? expected->Follow() : nullptr) << q;
                }
            }
        }
    }
}

// References among the values of a large dictionary, looked up
// through locks (in line after the first build), and the lock count comes
// back; then the same shape with other keys installed in the same resource.
TEST(ResNode, LockHitsOnReferencesAndAfterReinstall)
{
    auto build = [](const char* prefix, std::uint32_t base) {
        std::vector<std::pair<CTree, CTree>> pairs;
        for (std::uint32_t i = 0; i < 40; ++i)
            pairs.push_back({Id(prefix + std::to_string(i)), i % 2 ? RefTo(1 + 2 * (i - 1) + 1) : U(base + i)});
        return DT(pairs);
    };
    CTestRes res;
    CImage first(build("a", 100));
    ASSERT_TRUE(first.Install(res));
    {
        const CResLock root(&res);
        for (int pass = 0; pass < 3; ++pass)
            for (std::uint32_t i = 0; i < 40; ++i) {
                const CResLock v = root(HStrNS(("A" + std::to_string(i)).c_str()));
                ASSERT_FALSE(v.IsEmpty()) << i;
                const CResData* stored = res.GetRoot()->DictFind(res, HStrNS(("a" + std::to_string(i)).c_str()));
                ASSERT_TRUE(stored);
                EXPECT_EQ(v.GetNode(), stored->Follow()) << i;
                EXPECT_TRUE(root(HStrNS(("b" + std::to_string(i)).c_str())).IsEmpty());
            }
        EXPECT_EQ(res.GetLockCount(), 1u);
    }
    EXPECT_EQ(res.GetLockCount(), 0u);
    CImage second(build("b", 900));
    ASSERT_TRUE(second.Install(res));
    const CResLock root(&res);
    for (std::uint32_t i = 0; i < 40; ++i) {
        EXPECT_TRUE(root(HStrNS(("a" + std::to_string(i)).c_str())).IsEmpty()) << i;
        EXPECT_FALSE(root(HStrNS(("b" + std::to_string(i)).c_str())).IsEmpty()) << i;
    }
}
