#pragma once
// The records of the cube [-1, 1]^3 as a cooker stores them: vertex i at
// (x, y, z) = (bit 0, bit 1, bit 2 of i ? 1 : -1), two counter-clockwise
// triangles per side (face 0 on z = -1 with corners 0, 2, 3), unit outward
// normals and plane offsets, the neighbour across each edge, and for each
// vertex the last face that uses it.
#include <cmath>
#include <cstdint>
#include <vector>

#include "phy/col/TriMeshDescriptor.h"

namespace qortest {

struct TCubeRecords {
    std::vector<qor::phy::TTriMeshVertex> mVerts;
    std::vector<qor::phy::TTriMeshFace> mFaces;

    TCubeRecords()
    {
        for (unsigned i = 0; i < 8; ++i) {
            qor::phy::TTriMeshVertex v{};
            v.mPos[0] = (i & 1) ? 1.0f : -1.0f;
            v.mPos[1] = (i & 2) ? 1.0f : -1.0f;
            v.mPos[2] = (i & 4) ? 1.0f : -1.0f;
            mVerts.push_back(v);
        }
        const unsigned quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& q : quads) {
            AddFace(q[0], q[1], q[2]);
            AddFace(q[0], q[2], q[3]);
        }
        for (std::size_t f = 0; f < mFaces.size(); ++f)
            for (unsigned e = 0; e < 3; ++e) {
                mFaces[f].mNeighbour[e] = qor::phy::kNoFace;
                const unsigned a = mFaces[f].mV[e], b = mFaces[f].mV[(e + 1) % 3];
                for (std::size_t g = 0; g < mFaces.size(); ++g)
                    for (unsigned k = 0; k < 3; ++k) {
                        if (mFaces[g].mV[k] == b && mFaces[g].mV[(k + 1) % 3] == a)
                            mFaces[f].mNeighbour[e] = static_cast<std::uint16_t>(g);
                        if (mFaces[g].mV[k] == a) mVerts[a].mFace = static_cast<std::uint16_t>(g);
                    }
            }
    }

    void AddFace(unsigned a, unsigned b, unsigned c)
    {
        qor::phy::TTriMeshFace f{};
        f.mV[0] = static_cast<std::uint16_t>(a);
        f.mV[1] = static_cast<std::uint16_t>(b);
        f.mV[2] = static_cast<std::uint16_t>(c);
        const auto pa = mVerts[a].Pos(), pb = mVerts[b].Pos(), pc = mVerts[c].Pos();
        const float e1[3] = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
        const float e2[3] = {pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (unsigned k = 0; k < 3; ++k) f.mNormal[k] = n[k] / len;
        f.mD = -(f.mNormal[0] * pa.x + f.mNormal[1] * pa.y + f.mNormal[2] * pa.z);
        mFaces.push_back(f);
    }
};

} // namespace qortest
