// libFuzzer target: a triangle tree built from stored mesh bytes and every
// query run on it. Input:
//   u16 vertex count, u16 face count, u8 leaf size, u8 flags (bit 0: axes
//   only), f32 minimum split extent, the vertices (three f32 each), the faces
//   (three u16 vertex indices each), then query bytes.
// A face naming a vertex past the list is dropped by the mesh reader, as a
// stored mesh's loader would refuse it. Vertices may be NaN, infinite or
// degenerate. Whatever the figures, the build and the queries stay in bounds
// and every face index they answer names a face of the mesh.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzDoc.h"
#include "phy/col/TriTree.h"

using namespace qor;
using namespace qor::phy::col;

namespace {

class CReader {
public:
    CReader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    template <class T> bool Read(T& out)
    {
        if (mSize - mPos < sizeof(T)) return false;
        std::memcpy(&out, mData + mPos, sizeof(T));
        mPos += sizeof(T);
        return true;
    }
    // Past the end, queries read zeros: every input runs every query.
    float Float()
    {
        float f = 0.0f;
        (void)Read(f);
        return f;
    }
    GVec3<float> Vec() { return {Float(), Float(), Float()}; }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPos = 0;
};

class CMeshTree : public TriTree {
public:
    std::vector<GVec3<float>> mVerts;
    std::vector<std::uint16_t> mFaces;

    unsigned NumFaces() const override { return unsigned(mFaces.size() / 3); }
    GVec3<float> GetNormal(unsigned) const override { return {0, 0, 1}; }
    void GetFace(unsigned f, GVec3<float>& a, GVec3<float>& b, GVec3<float>& c) const override
    {
        qorfuzz::Check(f < NumFaces());
        a = mVerts[mFaces[3 * f]];
        b = mVerts[mFaces[3 * f + 1]];
        c = mVerts[mFaces[3 * f + 2]];
    }
};

void CheckFaces(const dtl::vector<unsigned short>& out, unsigned faces)
{
    for (unsigned short f : out) qorfuzz::Check(f < faces);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CReader in(data, size);
    std::uint16_t nv = 0, nf = 0;
    std::uint8_t leaf = 0, flags = 0;
    float minExtent = 0.0f;
    if (!in.Read(nv) || !in.Read(nf) || !in.Read(leaf) || !in.Read(flags) || !in.Read(minExtent)) return 0;
    CMeshTree tree;
    for (unsigned i = 0; i < nv; ++i) {
        GVec3<float> v;
        if (!in.Read(v)) return 0;
        tree.mVerts.push_back(v);
    }
    for (unsigned i = 0; i < nf; ++i) {
        std::uint16_t idx[3];
        if (!in.Read(idx)) return 0;
        if (idx[0] < nv && idx[1] < nv && idx[2] < nv) tree.mFaces.insert(tree.mFaces.end(), idx, idx + 3);
    }
    const unsigned faces = tree.NumFaces();
    if (!tree._rebuild(leaf % 9, minExtent, (flags & 1) != 0)) return 0;

    dtl::vector<unsigned short> out;
    FixedVol<float> vol;
    for (auto& r : vol.mRanges) r = {in.Float(), in.Float()};
    tree.HitVol(vol, &out);
    (void)tree.HitVol(vol, nullptr);
    const GVec3<float> c = in.Vec();
    const float r = in.Float();
    tree.HitSph(c, r, &out);
    const GMat3x4<float> pose{{in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float(),
                               in.Float(), in.Float(), in.Float(), in.Float(), in.Float()}};
    tree.HitBox(pose, in.Vec(), &out);
    tree.HitCap(c, in.Vec(), r, in.Float(), &out);
    // Whole-mesh volumes reach every face.
    tree.HitSph({0, 0, 0}, 3.0e38f, &out);
    CheckFaces(out, faces);

    const Ray3f ray{in.Vec(), in.Vec(), in.Float(), in.Float()};
    std::int32_t hint = 0;
    (void)in.Read(hint);
    float distance = 0.0f;
    const int hit = tree.HitRay(ray, hint, distance);
    qorfuzz::Check(hit >= -1 && hit < int(faces));
    tree.DrawDebug();
    return 0;
}
