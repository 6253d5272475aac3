// The listener list of a resource: it answers as the plain erase-in-place
// list did over random histories, removal moves O(1) entries on average
// whatever the order, and listeners may change the list while it is walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "gal/base/ListenerList.h"
#include "gal/base/Resource.h"

namespace {

using qor::gal::CResource;
using qor::gal::GListenerList;
using qor::gal::TResourceListener;
using TList = GListenerList<TResourceListener>;

struct TRec {
    int mId = 0;
    std::vector<int>* mLog = nullptr;
    void Tell(const CResource*) { mLog->push_back(mId); }
    void TellNegated(const CResource*) { mLog->push_back(-mId); }
};

TResourceListener Of(TRec& r) { return qor::dtl::bind_method<&TRec::Tell>(&r); }

// The list as it was: a vector erased in place, walked by index.
struct TOldList {
    std::vector<int> mIds;
    std::uint64_t mMoves = 0;
    bool Remove(int id)
    {
        bool removed = false;
        for (std::size_t i = 0; i < mIds.size();) {
            if (mIds[i] == id) {
                mMoves += mIds.size() - i - 1;
                mIds.erase(mIds.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
            } else {
                ++i;
            }
        }
        return removed;
    }
};

TEST(ListenerList, AnswersAsTheEraseInPlaceListOverRandomHistories)
{
    // Few ids: duplicates and removals of absent ones happen. Many ids: the
    // index grows, and its probe runs are cut and closed up by removals.
    // Removals of random ids reach the index; removals mostly at either end
    // keep a list of distinct listeners plain, between checks of the ones
    // appended since.
    for (const bool ends : {false, true})
        for (const int ids : {6, 300})
            for (unsigned seed = 1; seed <= 30; ++seed) {
                std::mt19937 rng(seed);
                std::vector<int> told;
                std::vector<TRec> recs(static_cast<std::size_t>(ids));
                for (int i = 0; i < ids; ++i) recs[i] = TRec{i, &told};
                TList list;
                TOldList old;
                for (int step = 0; step < 400 + 4 * ids; ++step) {
                    const unsigned op = rng() % 10;
                    int id = static_cast<int>(rng() % static_cast<unsigned>(ids));
                    if (ends && !old.mIds.empty() && rng() % 8 != 0)
                        id = rng() % 2 ? old.mIds.front() : old.mIds.back();
                    if (op < 5) {
                        ASSERT_TRUE(list.Add(Of(recs[id])));
                        old.mIds.push_back(id);
                    } else if (op < 9) {
                        ASSERT_EQ(list.Remove(Of(recs[id])), old.Remove(id))
                            << "ends " << ends << " ids " << ids << " seed " << seed << " step " << step;
                    } else {
                        told.clear();
                        list.ForEach([](const TResourceListener& l) { l(nullptr); });
                        ASSERT_EQ(told, old.mIds)
                            << "ends " << ends << " ids " << ids << " seed " << seed << " step " << step;
                    }
                    ASSERT_EQ(list.Count(), old.mIds.size());
                }
            }
}

TEST(ListenerList, RejectsEmptyListenersAndNeverMatchesAHole)
{
    std::vector<int> told;
    TRec a{1, &told};
    TList list;
    EXPECT_FALSE(list.Add(TResourceListener()));
    ASSERT_TRUE(list.Add(Of(a)));
    ASSERT_TRUE(list.Add(Of(a)));
    EXPECT_TRUE(list.Remove(Of(a))); // both copies go
    EXPECT_FALSE(list.Remove(Of(a)));
    EXPECT_FALSE(list.Remove(TResourceListener()));
    EXPECT_EQ(list.Count(), 0u);
}

// A listener is its object and its member function: one of the same object
// with another function is another listener, and one made by the
// constructor (with a thunk of its own) is the one bind_method made. Each
// removal here meets its listener at the head, at the back or in the middle.
TEST(ListenerList, AListenerIsItsObjectAndItsFunction)
{
    std::vector<int> told;
    TRec a{1, &told}, b{2, &told};
    const TResourceListener aNegated = qor::dtl::bind_method<&TRec::TellNegated>(&a);
    const TResourceListener aMadeByHand(&a, &TRec::Tell);
    ASSERT_NE(aMadeByHand.mThunk, Of(a).mThunk);
    struct TCase {
        const char* what;
        std::vector<TResourceListener> adds;
        TResourceListener remove;
        std::vector<int> left; // told by the walk after the removal
    };
    const TCase cases[] = {
        {"another function of the head's object", {Of(a), aNegated, Of(b)}, aNegated, {1, 2}},
        {"the head's function of another object", {Of(a), Of(b)}, Of(b), {1}},
        {"the head, made by hand", {Of(a), aNegated, Of(b)}, aMadeByHand, {-1, 2}},
        {"the back, made by hand", {Of(b), aNegated, Of(a)}, aMadeByHand, {2, -1}},
        {"the middle, made by hand", {Of(b), Of(a), aNegated}, aMadeByHand, {2, -1}},
    };
    for (const TCase& c : cases) {
        TList list;
        for (const TResourceListener& l : c.adds) ASSERT_TRUE(list.Add(l)) << c.what;
        EXPECT_TRUE(list.Remove(c.remove)) << c.what;
        EXPECT_FALSE(list.Remove(c.remove)) << c.what;
        told.clear();
        list.ForEach([](const TResourceListener& l) { l(nullptr); });
        EXPECT_EQ(told, c.left) << c.what;
    }
}

// Dropping every listener, front first as a scene goes, back first, or in a
// random order: the entries moved and looked at stay within a multiple of
// the count, where the old list moved n(n-1)/2 of them front first.
TEST(ListenerList, TeardownMovesGrowLinearlyInAnyOrder)
{
    for (const std::uint32_t n : {1000u, 4000u}) {
        std::vector<int> told;
        std::vector<TRec> recs(n);
        for (std::uint32_t i = 0; i < n; ++i) recs[i] = TRec{static_cast<int>(i), &told};
        std::vector<std::uint32_t> front(n);
        for (std::uint32_t i = 0; i < n; ++i) front[i] = i;
        std::vector<std::uint32_t> back(front.rbegin(), front.rend());
        std::vector<std::uint32_t> shuffled = front;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        for (const std::vector<std::uint32_t>* order : {&front, &back, &shuffled}) {
            TList list;
            TOldList old;
            for (std::uint32_t i = 0; i < n; ++i) {
                ASSERT_TRUE(list.Add(Of(recs[i])));
                old.mIds.push_back(static_cast<int>(i));
            }
            for (const std::uint32_t i : *order) {
                ASSERT_TRUE(list.Remove(Of(recs[i])));
                (void)old.Remove(static_cast<int>(i));
            }
            EXPECT_EQ(list.Count(), 0u);
            EXPECT_LE(list.GetMoves(), n) << "n " << n;
            // Finding what to remove looks at a few entries per removal, where
            // a scan of the list looked at n(n+1)/2 of them front first.
            EXPECT_LE(list.GetVisits(), 8ull * n) << "n " << n;
            if (order == &front) EXPECT_EQ(old.mMoves, std::uint64_t(n) * (n - 1) / 2);
        }
    }
}

// Listeners added with their objects in climbing or falling address order
// are known distinct as they come, so dropping them front first looks at
// one entry each; a repeat of one inside the span of those already there
// is still found and both copies go.
TEST(ListenerList, AppendsOutsideTheSpanNeedNoCheckAndRepeatsInsideItAreFound)
{
    constexpr int n = 64;
    struct TCase {
        const char* what;
        std::vector<int> adds;
        bool oneVisitEach; // every removal looks at one entry, no check
    };
    std::vector<int> up(n), down(n);
    for (int i = 0; i < n; ++i) up[i] = i, down[i] = n - 1 - i;
    std::vector<int> outward; // 32, 31, 33, 30, 34, ...: below the lowest or above the highest
    for (int i = 0; i < n / 2; ++i) {
        outward.push_back(n / 2 + i);
        if (n / 2 - 1 - i >= 0) outward.push_back(n / 2 - 1 - i);
    }
    std::vector<int> upRepeat = up;
    upRepeat.push_back(n / 2);
    std::vector<int> downRepeat = down;
    downRepeat.push_back(n - 1);
    const TCase cases[] = {
        {"climbing", up, true},
        {"falling", down, true},
        {"outward from the middle", outward, true},
        {"climbing, then one from the middle again", upRepeat, false},
        {"falling, then the first again", downRepeat, false},
    };
    for (const TCase& c : cases) {
        std::vector<int> told;
        std::vector<TRec> recs(n);
        for (int i = 0; i < n; ++i) recs[i] = TRec{i, &told};
        TList list;
        TOldList old;
        for (const int id : c.adds) {
            ASSERT_TRUE(list.Add(Of(recs[id])));
            old.mIds.push_back(id);
        }
        list.ForEach([](const TResourceListener& l) { l(nullptr); });
        EXPECT_EQ(told, old.mIds) << c.what;
        std::uint32_t removals = 0;
        while (!old.mIds.empty()) {
            const int id = old.mIds.front();
            ASSERT_TRUE(list.Remove(Of(recs[id]))) << c.what;
            (void)old.Remove(id);
            ++removals;
            ASSERT_EQ(list.Count(), old.mIds.size()) << c.what;
        }
        EXPECT_FALSE(list.Remove(Of(recs[c.adds.back()]))) << c.what;
        if (c.oneVisitEach) EXPECT_EQ(list.GetVisits(), removals) << c.what;
    }
}

// Removals at the head are counted through the head itself, so the count
// must survive every other move of it: an emptied list starting over, and
// the head's holes closed up when the list would grow. Each removal here
// looks at one entry.
TEST(ListenerList, HeadRemovalsStayCountedWhenTheHeadMovesBack)
{
    struct TStep {
        int adds;    // climbing objects, after the ones before
        int removes; // from the front
    };
    struct TCase {
        const char* what;
        std::vector<TStep> steps;
    };
    const TCase cases[] = {
        {"emptied and filled again", {{10, 10}, {10, 10}}},
        {"the head's holes closed up to grow", {{64, 40}, {64, 88}}},
        {"holes closed up, then emptied", {{16, 9}, {16, 23}, {5, 5}}},
    };
    for (const TCase& c : cases) {
        std::vector<int> told;
        std::vector<TRec> recs(200);
        TList list;
        std::vector<int> live;
        int next = 0;
        std::uint64_t removals = 0;
        for (const TStep& s : c.steps) {
            for (int i = 0; i < s.adds; ++i, ++next) {
                recs[next] = TRec{next, &told};
                ASSERT_TRUE(list.Add(Of(recs[next]))) << c.what;
                live.push_back(next);
            }
            for (int i = 0; i < s.removes; ++i, ++removals) {
                ASSERT_TRUE(list.Remove(Of(recs[live.front()]))) << c.what;
                live.erase(live.begin());
            }
            ASSERT_EQ(list.Count(), live.size()) << c.what;
        }
        told.clear();
        list.ForEach([](const TResourceListener& l) { l(nullptr); });
        EXPECT_EQ(told, live) << c.what;
        EXPECT_EQ(list.GetVisits(), removals) << c.what;
    }
}

// A listener that changes the list as it is told.
struct TChanger {
    TList* mList = nullptr;
    std::vector<int>* mLog = nullptr;
    int mId = 0;
    TResourceListener mRemove;
    TResourceListener mRemoveToo;
    TResourceListener mAdd;
    void Tell(const CResource*)
    {
        mLog->push_back(mId);
        if (!mRemove.empty()) (void)mList->Remove(mRemove);
        if (!mRemoveToo.empty()) (void)mList->Remove(mRemoveToo);
        if (!mAdd.empty()) (void)mList->Add(mAdd);
    }
};

TEST(ListenerList, ListenersMayChangeTheListDuringAWalk)
{
    struct TCase {
        const char* what;
        int by;     // a, b or c changes the list
        int remove; // index among a, b, c, d removed by it; -1 none
        int then;   // and the one it removes next; -1 none
        bool addD;  // it adds d
        std::vector<int> told;
    };
    const TCase cases[] = {
        {"an earlier one removed: the next is not skipped", 1, 0, -1, false, {0, 1, 2}},
        {"itself removed", 1, 1, -1, false, {0, 1, 2}},
        {"a later one removed before its turn", 1, 2, -1, false, {0, 1}},
        {"the first removing itself and the next: the next is not told", 0, 0, 1, false, {0, 2}},
        {"one added is told in the same walk", 1, -1, -1, true, {0, 1, 2, 3}},
        {"the last removing itself and adding one: the new one is told", 2, 2, -1, true, {0, 1, 2, 3}},
    };
    for (const TCase& c : cases) {
        std::vector<int> told;
        TList list;
        TChanger ch[4];
        for (int i = 0; i < 4; ++i) ch[i] = TChanger{&list, &told, i, {}, {}, {}};
        auto of = [](TChanger& x) { return qor::dtl::bind_method<&TChanger::Tell>(&x); };
        if (c.remove >= 0) ch[c.by].mRemove = of(ch[c.remove]);
        if (c.then >= 0) ch[c.by].mRemoveToo = of(ch[c.then]);
        if (c.addD) ch[c.by].mAdd = of(ch[3]);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.Add(of(ch[i])));
        list.ForEach([](const TResourceListener& l) { l(nullptr); });
        EXPECT_EQ(told, c.told) << c.what;
        // The next walk sees the list as the changes left it.
        told.clear();
        ch[c.by].mRemove = ch[c.by].mRemoveToo = ch[c.by].mAdd = TResourceListener();
        list.ForEach([](const TResourceListener& l) { l(nullptr); });
        std::vector<int> left = {0, 1, 2};
        if (c.addD) left.push_back(3);
        for (const int gone : {c.remove, c.then})
            if (gone >= 0) left.erase(std::remove(left.begin(), left.end(), gone), left.end());
        EXPECT_EQ(told, left) << c.what;
    }
}

} // namespace
