// Geometry stores: contents survive growth through the runtime allocator and
// into a reservation, new elements read as zero however often the store was
// cut back and grown again, and a reserved store's bytes stay where they are.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gal/GeometryStore.h"

namespace {

using qor::gal::CGeometryStore;
using qor::gal::CGeometryStoreBytes;

// Writes a pattern over [from, to) and checks it back.
void Fill(CGeometryStore<std::uint16_t>& s, std::uint32_t from, std::uint32_t to, std::uint16_t salt)
{
    for (std::uint32_t i = from; i < to; ++i) s[i] = static_cast<std::uint16_t>(i * 7 + salt);
}
bool Holds(const CGeometryStore<std::uint16_t>& s, std::uint32_t from, std::uint32_t to, std::uint16_t salt)
{
    for (std::uint32_t i = from; i < to; ++i)
        if (s[i] != static_cast<std::uint16_t>(i * 7 + salt)) return false;
    return true;
}
bool Zero(const CGeometryStore<std::uint16_t>& s, std::uint32_t from, std::uint32_t to)
{
    for (std::uint32_t i = from; i < to; ++i)
        if (s[i] != 0) return false;
    return true;
}

constexpr std::uint32_t kHeapElements = CGeometryStoreBytes::kHeapLimit / 2;

TEST(GeometryStore, GrowthKeepsContentsAndZeroesNewElements)
{
    // Sizes that stay in the runtime allocator, cross into a reservation,
    // and grow past the first reservation (which then moves).
    CGeometryStore<std::uint16_t> s;
    s.SetReserve(4 * kHeapElements);
    EXPECT_EQ(nullptr, s.data());
    std::uint32_t have = 0;
    for (const std::uint32_t to :
         {10u, 1000u, kHeapElements, kHeapElements + 1, 3 * kHeapElements, 4 * kHeapElements, 9 * kHeapElements + 5}) {
        SCOPED_TRACE(to);
        ASSERT_TRUE(s.resize(to));
        EXPECT_EQ(to, s.size());
        EXPECT_TRUE(Holds(s, 0, have, 3));
        EXPECT_TRUE(Zero(s, have, to));
        Fill(s, have, to, 3);
        have = to;
    }
    EXPECT_TRUE(s.IsReserved());
}

TEST(GeometryStore, WithoutAReservationTheRuntimeAllocatorServes)
{
    // No system hands out this much address space: the store stays in the
    // runtime allocator and behaves the same.
    CGeometryStore<std::uint16_t> s;
    s.SetReserve(std::uint64_t(1) << 62);
    ASSERT_TRUE(s.resize(100));
    Fill(s, 0, 100, 1);
    ASSERT_TRUE(s.resize(3 * kHeapElements));
    EXPECT_FALSE(s.IsReserved());
    EXPECT_TRUE(Holds(s, 0, 100, 1));
    EXPECT_TRUE(Zero(s, 100, 3 * kHeapElements));
}

TEST(GeometryStore, RegrowthAfterCutBackReadsZero)
{
    // In the runtime allocator and in a reservation: elements given up and
    // taken again read as zero, also over pages committed earlier.
    for (const std::uint32_t size : {500u, 6 * kHeapElements}) {
        SCOPED_TRACE(size);
        CGeometryStore<std::uint16_t> s;
        s.SetReserve(16 * kHeapElements);
        ASSERT_TRUE(s.resize(size));
        Fill(s, 0, size, 11);
        ASSERT_TRUE(s.resize(size / 3));
        ASSERT_TRUE(s.resize(size / 2));
        EXPECT_TRUE(Holds(s, 0, size / 3, 11));
        EXPECT_TRUE(Zero(s, size / 3, size / 2));
        Fill(s, size / 3, size / 2, 11);
        ASSERT_TRUE(s.resize(0));
        ASSERT_TRUE(s.resize(2 * size));
        EXPECT_TRUE(Zero(s, 0, 2 * size));
    }
}

TEST(GeometryStore, ReservedBytesStayInPlace)
{
    CGeometryStore<unsigned char> s;
    s.SetReserve(8 * CGeometryStoreBytes::kHeapLimit);
    ASSERT_TRUE(s.resize(CGeometryStoreBytes::kHeapLimit + 1));
    ASSERT_TRUE(s.IsReserved());
    const unsigned char* at = s.data();
    s[0] = 42;
    for (std::uint32_t n = 2; n <= 8; ++n) {
        ASSERT_TRUE(s.resize(n * static_cast<std::uint32_t>(CGeometryStoreBytes::kHeapLimit)));
        EXPECT_EQ(at, s.data());
    }
    // Shrinking keeps the memory too.
    ASSERT_TRUE(s.resize(0));
    EXPECT_EQ(at, s.data());
    ASSERT_TRUE(s.resize(1));
    EXPECT_EQ(0, s[0]);
}

TEST(GeometryStore, ReusedReservationReadsZero)
{
    // A store that wrote all over its reservation and went away, then a new
    // store that moves into a reservation (most likely that same one):
    // everything it grows over reads zero.
    constexpr std::uint64_t kReserve = 20u << 20; // elements; no other store asks for as much
    {
        CGeometryStore<std::uint16_t> old;
        old.SetReserve(kReserve);
        ASSERT_TRUE(old.resize(5 * kHeapElements));
        Fill(old, 0, 5 * kHeapElements, 5);
    }
    CGeometryStore<std::uint16_t> s;
    s.SetReserve(kReserve);
    ASSERT_TRUE(s.resize(100));
    Fill(s, 0, 100, 9);
    ASSERT_TRUE(s.resize(kHeapElements + 1));
    ASSERT_TRUE(s.IsReserved());
    ASSERT_TRUE(s.resize(6 * kHeapElements));
    EXPECT_TRUE(Holds(s, 0, 100, 9));
    EXPECT_TRUE(Zero(s, 100, 6 * kHeapElements));
}

} // namespace
