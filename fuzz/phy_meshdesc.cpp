// libFuzzer target: triangle-mesh descriptors from untrusted documents.
//
// An input is a resource document, text or binary (the digest is appended
// here, so that mutations reach the descriptor's checks). Its
// "phyMesh_Descriptor" value, or its root when it has none, is loaded as a
// descriptor. A refused one must say why and stay empty; an accepted one
// answers every convex query on every face and edge, and the tree's sphere
// query, reading only inside the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzDoc.h"
#include "phy/base/Materials.h"
#include "phy/col/TriMeshDescriptor.h"
#include "res/CResLock.h"

namespace {

using qor::GVec3;
using qorfuzz::Check;

constexpr std::size_t kMaxInput = 1u << 18;
// Faces whose queries are asked, so a large mesh stays within the run's time.
constexpr std::uint32_t kMaxFaces = 512;

void Query(const qor::phy::CTriMesh_Descriptor& d)
{
    const GVec3<float> dirs[] = {{1, 0, 0}, {0, -1, 0}, {0.3f, 0.4f, -0.5f}};
    for (const auto& dir : dirs) {
        unsigned lo = 0, hi = 0;
        d.GetExtremeVID(dir, lo, hi);
        Check(d.mNumVertices == 0 || (lo < d.mNumVertices && hi < d.mNumVertices));
        Check(d.GetSupportVID(dir) == hi || d.mNumVertices < 2);
        (void)d.IsPointInside_Convex(dir);
        (void)d.ComputeInternalPointDepth_Convex({0, 0, 0}, dir);
    }
    const std::uint32_t n = d.mNumFaces < kMaxFaces ? d.mNumFaces : kMaxFaces;
    for (std::uint32_t f = 0; f < n; ++f) {
        const GVec3<float> p = d.FaceCorner(f, 0);
        (void)d.IsPointInsideFaceVR_Convex(p, f);
        for (unsigned e = 0; e < 3; ++e) (void)d.IsPointInsideEdgeVR_Convex(p, f, e);
    }
    for (std::uint32_t i = 0; i < d.GetPaletteCount(); ++i) Check(d.mMaterialPalette[i] >= 0);
    const GVec3<float> c{(d.mAabbMin[0] + d.mAabbMax[0]) * 0.5f, (d.mAabbMin[1] + d.mAabbMax[1]) * 0.5f,
                         (d.mAabbMin[2] + d.mAabbMax[2]) * 0.5f};
    qor::dtl::vector<unsigned short> hits;
    (void)d.mTree.HitSph(c, 1.0f, &hits);
    for (unsigned short f : hits) Check(f < d.mNumFaces);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const qor::res::CResLock root(&doc);
    qor::res::CResLock node = root(qor::res::CResLock::HStrNS("phyMesh_Descriptor"));
    if (node.IsEmpty()) node = root;
    qor::phy::CMaterialManager materials;
    qor::phy::CTriMesh_Descriptor d;
    if (d.Init(node, &materials)) {
        Query(d);
    } else {
        Check(d.GetError() != nullptr && !d.mIsValid && d.mNumFaces == 0 && d.mFaces == nullptr);
    }
    return 0;
}
