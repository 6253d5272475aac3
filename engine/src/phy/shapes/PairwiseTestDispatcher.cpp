/*
 * Builds the table that gives each ordered pair of shape types its overlap and contact function.
 * FillTable crosses the list of shape classes with itself, and GenOverlap and GenContact choose at
 * compile time between the pair as given, the pair swapped and a plain false. Adding a pair
 * function in one order therefore serves both.
 */
#include "phy/shapes/PairwiseTestDispatcher.h"

#include <concepts>

#include "phy/shapes/ShapePairs.h"

namespace qor::phy {

namespace {

// The cylinder has a slot in the table but no class: it never collides.
struct TNoShape {};

// Both functions must exist and return exactly bool; a pair with only one of them counts as having
// none.
template <class A, class B>
concept HasPair = requires(const A* a, const B* b, const TShapePose& p, col::TContactManifold& m)
{
    {
        Overlap(a, p, b, p, nullptr)
        } -> std::same_as<bool>;
    {
        Contact(a, p, b, p, m, nullptr)
        } -> std::same_as<bool>;
};

template <class A, class B>
bool GenOverlap(const IShape* a, const TShapePose& pa, const IShape* b, const TShapePose& pb, col::TPairCache* cache)
{
    if constexpr (HasPair<A, B>)
        return Overlap(static_cast<const A*>(a), pa, static_cast<const B*>(b), pb, cache);
    else if constexpr (HasPair<B, A>)
        return Overlap(static_cast<const B*>(b), pb, static_cast<const A*>(a), pa, cache);
    else
        return false;
}

template <class A, class B>
bool GenContact(const IShape* a, const TShapePose& pa, const IShape* b, const TShapePose& pb, col::TContactManifold& m,
                col::TPairCache* cache)
{
    if constexpr (HasPair<A, B>) {
        return Contact(static_cast<const A*>(a), pa, static_cast<const B*>(b), pb, m, cache);
    } else if constexpr (HasPair<B, A>) {
        if (!Contact(static_cast<const B*>(b), pb, static_cast<const A*>(a), pa, m, cache)) return false;
        // The test ran with the shapes swapped, so the manifold is turned round to match the
        // caller's order.
        m.Reverse();
        return true;
    } else {
        return false;
    }
}

template <class A, class... Bs> void FillRow(CPairwiseTestDispatcher& table, IShape::EType a)
{
    // The comma fold runs left to right, so the position of a class in the list becomes its type
    // value.
    unsigned b = 0;
    ((table.Register(a, static_cast<IShape::EType>(b++), {&GenOverlap<A, Bs>, &GenContact<A, Bs>})), ...);
}

template <class... As> void FillTable(CPairwiseTestDispatcher& table)
{
    unsigned a = 0;
    ((FillRow<As, As...>(table, static_cast<IShape::EType>(a++))), ...);
}

} // namespace

CPairwiseTestDispatcher::CPairwiseTestDispatcher()
{
    // Row and column order is IShape::EType.
    FillTable<TShapeSphere, TShapeCapsule, TShapeBox, TNoShape, TShapeConvexTriMesh, TShapePlane, TShapeGroundTriMesh>(
        *this);
}

} // namespace qor::phy
