#pragma once
// A triangle soup the tree reads through its abstract face operations.
#include <cmath>
#include <vector>

#include "phy/col/TriTree.h"
#include "phy_fixture.h"

namespace qortest {

class CSoupTree : public qor::phy::col::TriTree {
public:
    std::vector<V3> mVerts;
    std::vector<unsigned> mIdx; // three per face

    unsigned NumFaces() const override { return unsigned(mIdx.size() / 3); }
    V3 GetNormal(unsigned f) const override
    {
        using namespace qor::phy::col::vec;
        V3 a, b, c;
        GetFace(f, a, b, c);
        const V3 n = Cross(b - a, c - a);
        return n * (1.0f / Length(n));
    }
    void GetFace(unsigned f, V3& a, V3& b, V3& c) const override
    {
        a = mVerts[mIdx[3 * f]];
        b = mVerts[mIdx[3 * f + 1]];
        c = mVerts[mIdx[3 * f + 2]];
    }
    void Add(const V3& a, const V3& b, const V3& c)
    {
        for (const V3& p : {a, b, c}) {
            mIdx.push_back(unsigned(mVerts.size()));
            mVerts.push_back(p);
        }
    }
};

// n random triangles of edge up to `size` in a cube of side `spread`.
inline void RandomSoup(CSoupTree& t, Rng& rng, unsigned n, float spread, float size)
{
    using namespace qor::phy::col::vec;
    for (unsigned i = 0; i < n; ++i) {
        const V3 c = rng.Vec(-spread, spread);
        t.Add(c + rng.Vec(-size, size), c + rng.Vec(-size, size), c + rng.Vec(-size, size));
    }
}

// A height-field grid of (n x n) cells, two triangles each, facing +z.
inline void Grid(CSoupTree& t, unsigned n, float cell, float bump)
{
    auto h = [&](unsigned i, unsigned j) { return bump * std::sin(0.7f * float(i)) * std::cos(0.4f * float(j)); };
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) {
            const V3 a{cell * float(i), cell * float(j), h(i, j)};
            const V3 b{cell * float(i + 1), cell * float(j), h(i + 1, j)};
            const V3 c{cell * float(i + 1), cell * float(j + 1), h(i + 1, j + 1)};
            const V3 d{cell * float(i), cell * float(j + 1), h(i, j + 1)};
            t.Add(a, b, c);
            t.Add(a, c, d);
        }
}

} // namespace qortest
