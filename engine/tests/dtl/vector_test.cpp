/*
 * Exercises the growable vector and the fixed-capacity fvector, with plain integers for exact
 * capacities and contents and with a counting element type for object lifetimes. The fixture
 * resets the shared counter before each test and expects zero after it, so every counted object
 * must end within the test body. Capacities are checked as part of the behaviour: appending grows
 * to 8 and then by half, while resizing and inserting reserve just what they need, with 8 as the
 * smallest resize reservation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dtl/vector.h"

using qor::dtl::fvector;
using qor::dtl::vector;

namespace {

// Counts live instances so tests can see every construction and destruction.
struct Tracked {
    static inline int sLive = 0;
    int mValue;
    Tracked(int v = 0) : mValue(v) { ++sLive; }
    Tracked(const Tracked& o) : mValue(o.mValue) { ++sLive; }
    // Assignment leaves the count alone because no object begins or ends.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --sLive; }
};

class VectorTest : public ::testing::Test {
protected:
    void SetUp() override { Tracked::sLive = 0; }
    // Runs after the test's local vectors are gone. A count above zero means a leak, one below
    // zero a double destruction.
    void TearDown() override { EXPECT_EQ(Tracked::sLive, 0) << "an element leaked or was destroyed twice"; }
};

TEST_F(VectorTest, PushBackGrowsEightThenByHalf)
{
    vector<int> v;
    std::vector<std::uint32_t> seen;
    for (int i = 0; i < 203; ++i) {
        ASSERT_NE(v.push_back(i), nullptr);
        // Records a capacity only when it changes, so the list holds each growth step once.
        if (seen.empty() || seen.back() != v.capacity()) seen.push_back(v.capacity());
    }
    // Each step adds half the capacity, rounded down: 27 + 13 = 40 and 135 + 67 = 202. The 203rd
    // element is the first that does not fit into 202 and forces 303.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{8, 12, 18, 27, 40, 60, 90, 135, 202, 303}));
    for (int i = 0; i < 203; ++i) ASSERT_EQ(v[i], i);

    vector<Tracked> t;
    for (int i = 0; i < 13; ++i) ASSERT_TRUE(t.push_back(Tracked(i)));
    // The 13th element exceeds 12 and leads to 18; the count shows that the elements moved to new
    // storage were not also left alive in the old one.
    EXPECT_EQ(t.capacity(), 18u);
    EXPECT_EQ(Tracked::sLive, 13);
}

// Whole primitives appended at once: the same capacities as element by
// element, and a fixed vector without room for all of them takes none.
TEST_F(VectorTest, ExtendGrowsAsPushBackAndTakesAllOrNothing)
{
    vector<int> v;
    std::vector<std::uint32_t> seen;
    for (int i = 0; i < 67; ++i) {
        // Returns the start of the three new elements, which the loop below fills in. The pointer
        // is used before the next extend, which may move the storage.
        int* p = v.extend(3);
        ASSERT_NE(p, nullptr);
        for (int k = 0; k < 3; ++k) p[k] = 3 * i + k;
        if (seen.empty() || seen.back() != v.capacity()) seen.push_back(v.capacity());
    }
    // 67 blocks of 3 make 201 elements, which still fit into 202, so the list ends one step
    // earlier than in the push_back test.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{8, 12, 18, 27, 40, 60, 90, 135, 202}));
    ASSERT_EQ(v.size(), 201u);
    for (int i = 0; i < 201; ++i) ASSERT_EQ(v[i], i);

    fvector<int, 4> f;
    ASSERT_NE(f.extend(3), nullptr);
    // 3 + 2 exceeds the capacity of 4, so not even the one element that would fit is taken; a
    // later request for one succeeds.
    EXPECT_EQ(f.extend(2), nullptr);
    EXPECT_EQ(f.size(), 3u) << "refused whole";
    EXPECT_NE(f.extend(1), nullptr);
    EXPECT_EQ(f.size(), 4u);
}

TEST_F(VectorTest, ResizeAndInsertReserveExactly)
{
    struct Case {
        const char* what;
        std::uint32_t n;
        std::uint32_t capacity;
    };
    for (const Case c : {Case{"small resize reserves 8", 3, 8}, Case{"large resize reserves n", 20, 20}}) {
        vector<Tracked> v;
        ASSERT_TRUE(v.resize(c.n, Tracked(7))) << c.what;
        EXPECT_EQ(v.capacity(), c.capacity) << c.what;
        EXPECT_EQ(v.size(), c.n) << c.what;
        EXPECT_EQ(v[c.n - 1].mValue, 7) << c.what;
    }

    vector<int> v;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(v.push_back(i));
    const int extra[3] = {100, 101, 102};
    // The vector is full at 8, so three more elements need new storage. Growth by half would give
    // 12, which makes 11 proof of the exact reservation. The returned pointer refers to the new
    // storage.
    int* at = v.insert(v.begin() + 2, extra, 3);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(v.capacity(), 11u) << "insertion reserves exactly size + count";
    EXPECT_EQ(at, v.begin() + 2);
    const std::vector<int> want = {0, 1, 100, 101, 102, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), want);

    // Shrinking destroys the tail; erasing closes the gap without shrinking.
    vector<Tracked> t;
    ASSERT_TRUE(t.resize(10, Tracked(1)));
    ASSERT_TRUE(t.resize(4));
    EXPECT_EQ(Tracked::sLive, 4);
    t[3].mValue = 9;
    // The end of the range is excluded: elements 1 and 2 go, and the one marked 9 moves from index
    // 3 to index 1.
    t.erase(t.begin() + 1, t.begin() + 3);
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].mValue, 9);
    EXPECT_EQ(t.capacity(), 10u);
    EXPECT_EQ(Tracked::sLive, 2);
}

TEST_F(VectorTest, CopyKeepsCapacityAndSelfCopyIsHarmless)
{
    vector<Tracked> v;
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(v.push_back(Tracked(i)));
    // Nine appends left a capacity of 12, and erasing four elements keeps it. The copy must take
    // over 12 and not just room for the 5 elements.
    v.erase(v.begin() + 5, v.end());
    ASSERT_EQ(v.capacity(), 12u);
    ASSERT_EQ(v.size(), 5u);

    vector<Tracked> copy(v);
    EXPECT_EQ(copy.capacity(), 12u);
    EXPECT_EQ(copy.size(), 5u);
    EXPECT_NE(copy.data(), v.data());
    EXPECT_EQ(copy[4].mValue, 4);

    vector<Tracked> assigned;
    ASSERT_TRUE(assigned.push_back(Tracked(42)));
    assigned = v;
    EXPECT_EQ(assigned.size(), 5u);
    // The 42 that was there before is replaced, not kept in front of the copied elements.
    EXPECT_EQ(assigned[0].mValue, 0);

    // Copying a container onto itself must not free what it copies from.
    vector<Tracked>& alias = v;
    v = alias;
    ASSERT_EQ(v.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i].mValue, i);
    // Three vectors of five elements each are alive: v, copy and assigned.
    EXPECT_EQ(Tracked::sLive, 15);
}

TEST_F(VectorTest, ValuesTakenFromTheVectorItselfSurviveGrowth)
{
    vector<Tracked> v;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(v.push_back(Tracked(i)));
    // With size equal to capacity the next append must reallocate, while its argument still refers
    // to an element in the old storage.
    ASSERT_EQ(v.capacity(), v.size());
    ASSERT_TRUE(v.push_back(v[3])); // the storage moves while the value is read
    EXPECT_EQ(v[8].mValue, 3);
    ASSERT_LT(v.size(), v.capacity());
    ASSERT_TRUE(v.push_back(v[8])); // copied in place, with room left
    EXPECT_EQ(v[9].mValue, 3);
    EXPECT_EQ(v[8].mValue, 3);

    // The vector holds 0 to 7, 3, 3. Elements 1 to 3 go in front of it, so index 0 holds 1, index
    // 2 holds 3 and the former first element 0 moves to index 3. 10 + 3 also exceeds the capacity
    // of 12, so the storage moves too.
    ASSERT_TRUE(v.insert(v.begin(), v.begin() + 1, 3)); // source shifted by the insertion
    EXPECT_EQ(v[0].mValue, 1);
    EXPECT_EQ(v[2].mValue, 3);
    EXPECT_EQ(v[3].mValue, 0);

    vector<int> w;
    ASSERT_TRUE(w.push_back(5));
    // The fill value is an element of the vector that is being reallocated.
    ASSERT_TRUE(w.resize(30, w[0]));
    EXPECT_EQ(w[29], 5);
}

TEST_F(VectorTest, VectorsOfVectorsRelocateAsBytes)
{
    vector<vector<Tracked>> outer;
    for (int i = 0; i < 30; ++i) {
        vector<Tracked> inner;
        ASSERT_TRUE(inner.push_back(Tracked(i)));
        ASSERT_TRUE(outer.push_back(inner));
    }
    outer.erase(outer.begin() + 3);
    // Without the vector at index 3, index 10 holds value 11, which becomes the new front. The
    // insertion shifts value 4 from index 3 to index 4.
    ASSERT_TRUE(outer.insert(outer.begin(), outer[10]));
    EXPECT_EQ(outer.size(), 30u);
    EXPECT_EQ(outer[0][0].mValue, 11) << "copied from the vector itself";
    EXPECT_EQ(outer[4][0].mValue, 4);
    // 29 vectors remained after the erasure and the insertion copied one, each with a single
    // element.
    EXPECT_EQ(Tracked::sLive, 30);
}

TEST_F(VectorTest, MoveHandsOverStorage)
{
    vector<Tracked> v;
    ASSERT_TRUE(v.push_back(Tracked(1)));
    const Tracked* data = v.data();
    // The cast to an rvalue reference selects the move constructor, which takes the block and
    // leaves the source empty with no storage.
    vector<Tracked> moved(static_cast<vector<Tracked>&&>(v));
    EXPECT_EQ(moved.data(), data);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.data(), nullptr);
}

TEST_F(VectorTest, FixedVectorNeverAllocatesNorOverflows)
{
    fvector<Tracked, 3> f;
    // Kept to tell the inline storage from a heap block later on.
    const void* inlineData = f.data();
    for (int i = 0; i < 3; ++i) ASSERT_NE(f.push_back(Tracked(i)), nullptr);
    EXPECT_EQ(f.push_back(Tracked(3)), nullptr) << "a full fixed vector refuses";
    EXPECT_FALSE(f.resize(4));
    EXPECT_EQ(f.insert(f.begin(), Tracked(9)), nullptr);
    EXPECT_EQ(f.size(), 3u);
    // The refused calls must not leave a copy of their argument behind.
    EXPECT_EQ(Tracked::sLive, 3);

    // A larger source is refused and leaves the fixed vector as it was.
    vector<Tracked> big;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(big.push_back(Tracked(10 + i)));
    f = big;
    EXPECT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].mValue, 0);

    // A growable copy of a fixed vector stays growable.
    vector<Tracked> g;
    g = f;
    // The copy has to own its storage: with the inline address of f it would write into f and
    // could not pass three elements.
    EXPECT_NE(g.data(), inlineData);
    EXPECT_NE(g.push_back(Tracked(5)), nullptr);
    EXPECT_EQ(g.size(), 4u);

    f.destroyall();
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.data(), inlineData) << "destroyall keeps the inline storage";
    big.clear();
    g.clear();
    // The vectors are still in scope here, so zero shows that emptying them destroyed the
    // elements, before any destructor ran.
    EXPECT_EQ(Tracked::sLive, 0);
}

} // namespace
