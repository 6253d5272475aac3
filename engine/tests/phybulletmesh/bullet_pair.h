#pragma once
// Bullet (Debian libbullet-dev, single precision) as a peer for mesh
// contacts: a collision world's pair test between two objects, and the
// shapes over a cooked triangle list.
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "PhyCook.h"
#include "numeric/matrix.h"

namespace qortest {

inline btVector3 Bt(const qor::GVec3<float>& v) { return {v.x, v.y, v.z}; }
inline qor::GVec3<float> Qv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btTransform BtPose(const qor::GMat3x4<float>& p)
{
    return btTransform(btMatrix3x3(p(0, 0), p(0, 1), p(0, 2), p(1, 0), p(1, 1), p(1, 2), p(2, 0), p(2, 1), p(2, 2)),
                       btVector3(p(0, 3), p(1, 3), p(2, 3)));
}

// The deepest point of a pair test, its normal from the second object
// towards the first.
struct TBulletDeepest : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* mFirst = nullptr;
    bool mHit = false;
    float mDistance = 1e30f;
    btVector3 mNormal{0, 0, 0};
    unsigned mPoints = 0;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper*, int, int) override
    {
        ++mPoints;
        if (cp.getDistance() < mDistance) {
            mDistance = cp.getDistance();
            mNormal = a->getCollisionObject() == mFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
            mHit = mDistance < 0;
        }
        return 0;
    }
};

// A world with nothing in it: only its dispatcher runs the pair tests.
struct TBulletWorld {
    btDefaultCollisionConfiguration mConfig;
    btCollisionDispatcher mDispatcher{&mConfig};
    btDbvtBroadphase mBroadphase;
    btCollisionWorld mWorld{&mDispatcher, &mBroadphase, &mConfig};

    TBulletDeepest Pair(btCollisionObject& a, btCollisionObject& b)
    {
        TBulletDeepest out;
        out.mFirst = &a;
        mWorld.contactPairTest(&a, &b, out);
        return out;
    }
};

// A triangle list as Bullet's BVH triangle-mesh shape (no margin).
struct TBulletMesh {
    std::vector<int> mIndices;
    std::vector<btScalar> mVerts;
    std::unique_ptr<btTriangleIndexVertexArray> mArray;
    std::unique_ptr<btBvhTriangleMeshShape> mShape;
    btCollisionObject mObject;

    explicit TBulletMesh(const qor::tools::phycook::TTriangleList& list)
    {
        for (const auto& p : list.mPositions) mVerts.insert(mVerts.end(), {p.x, p.y, p.z});
        for (const auto& t : list.mTriangles) mIndices.insert(mIndices.end(), {t[0], t[1], t[2]});
        mArray = std::make_unique<btTriangleIndexVertexArray>(int(list.mTriangles.size()), mIndices.data(),
                                                              3 * int(sizeof(int)), int(list.mPositions.size()),
                                                              mVerts.data(), 3 * int(sizeof(btScalar)));
        mShape = std::make_unique<btBvhTriangleMeshShape>(mArray.get(), true);
        mShape->setMargin(0);
        mObject.setCollisionShape(mShape.get());
    }
};

// A point list as Bullet's convex hull, with its polyhedral features for
// the clipping contact path.
struct TBulletHull {
    btConvexHullShape mShape;
    btCollisionObject mObject;

    explicit TBulletHull(const std::vector<qor::GVec3<float>>& points)
    {
        for (const auto& p : points) mShape.addPoint(Bt(p), false);
        mShape.recalcLocalAabb();
        mShape.setMargin(0);
        mShape.initializePolyhedralFeatures();
        mObject.setCollisionShape(&mShape);
    }
};

} // namespace qortest
