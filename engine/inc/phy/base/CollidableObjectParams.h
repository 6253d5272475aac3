#pragma once
// Which pairs of collidable entities are tested at all, for collision and
// separately for the intersection queries, and which tested pairs get
// contact detail. Equal groups never pair; otherwise a pair is tested when
// either side's filter meets the other side's class.

#include <cstdint>

namespace qor {

namespace phy {

struct TCollidableObjectParams {
    static constexpr std::uint32_t kAll = 0xFFFFFFFFu;

    std::uint32_t mCollisionGroup = 0;
    std::uint32_t mCollisionClass = kAll;
    std::uint32_t mCollisionClassFilter = kAll;
    std::uint32_t mCollisionClassResponseType = kAll;
    std::uint32_t mIntersectionGroup = 0;
    std::uint32_t mIntersectionClass = kAll;
    std::uint32_t mIntersectionClassFilter = kAll;
    std::uint32_t mIntersectionClassReportType = 0;

    // The defaults, each entity alone in its groups.
    static TCollidableObjectParams Defaults(std::uint32_t uid)
    {
        TCollidableObjectParams p;
        p.mCollisionGroup = p.mIntersectionGroup = uid;
        return p;
    }

    // The broad phases' pair filters; the objects are ICollidableEntity
    // pointers, the user words are not read.
    static bool DefaultCollisionPFCB(void* a, void* userA, void* b, void* userB);
    static bool DefaultIntersectionPFCB(void* a, void* userA, void* b, void* userB);

    static bool PairsForCollision(const TCollidableObjectParams& a, const TCollidableObjectParams& b)
    {
        return a.mCollisionGroup != b.mCollisionGroup &&
               ((a.mCollisionClassFilter & b.mCollisionClass) | (b.mCollisionClassFilter & a.mCollisionClass)) != 0;
    }
    static bool PairsForIntersection(const TCollidableObjectParams& a, const TCollidableObjectParams& b)
    {
        return a.mIntersectionGroup != b.mIntersectionGroup &&
               ((a.mIntersectionClassFilter & b.mIntersectionClass) |
                (b.mIntersectionClassFilter & a.mIntersectionClass)) != 0;
    }
    // A tested pair whose contacts go to the rigid system's response.
    static bool WantsResponse(const TCollidableObjectParams& a, const TCollidableObjectParams& b)
    {
        return ((b.mCollisionClassFilter & b.mCollisionClassResponseType & a.mCollisionClass) |
                (a.mCollisionClassFilter & a.mCollisionClassResponseType & b.mCollisionClass)) != 0;
    }
    // A query pair reported with contact points rather than a bare overlap.
    static bool WantsContactReport(const TCollidableObjectParams& a, const TCollidableObjectParams& b)
    {
        return ((b.mIntersectionClassFilter & b.mIntersectionClassReportType & a.mIntersectionClass) |
                (a.mIntersectionClassFilter & a.mIntersectionClassReportType & b.mIntersectionClass)) != 0;
    }
};

} // namespace phy

// Handle on an entity's parameters: one pointer, no reference held.
class phyCOP {
public:
    explicit phyCOP(void* params) : mParams(static_cast<phy::TCollidableObjectParams*>(params)) {}

    bool IsValid() const { return mParams != nullptr; }
#define QOR_PHY_COP_FIELD(Name, member)                                                                                \
    void Set##Name(unsigned v) const                                                                                   \
    {                                                                                                                  \
        if (mParams) mParams->member = v;                                                                              \
    }                                                                                                                  \
    unsigned Get##Name() const { return mParams ? mParams->member : 0u; }
    QOR_PHY_COP_FIELD(CollisionGroup, mCollisionGroup)
    QOR_PHY_COP_FIELD(CollisionClass, mCollisionClass)
    QOR_PHY_COP_FIELD(CollisionClassFilter, mCollisionClassFilter)
    QOR_PHY_COP_FIELD(CollisionClassResponseType, mCollisionClassResponseType)
    QOR_PHY_COP_FIELD(IntersectionGroup, mIntersectionGroup)
    QOR_PHY_COP_FIELD(IntersectionClass, mIntersectionClass)
    QOR_PHY_COP_FIELD(IntersectionClassFilter, mIntersectionClassFilter)
    QOR_PHY_COP_FIELD(IntersectionClassReportType, mIntersectionClassReportType)
#undef QOR_PHY_COP_FIELD

private:
    phy::TCollidableObjectParams* mParams;
};

} // namespace qor
