#pragma once
// CPU vertex skinning for programs that take no skin palette. A draw whose
// program has no palette uniform binds the cache with the skin matrices: the
// cache skins the streams the bound program needs into a private buffer and
// binds that buffer in the state manager over the geometry's own streams, so
// the shared geometry stays untouched.
//
// Skin matrices are GMat3x4<float>, 48 bytes apart from the iterator's begin
// (its stride is not used); their number is (end - begin) / 48. A vertex
// names up to four bones (unsigned bytes, mapped through its subset's bone
// palette when the subset has one) with four float weights. A vertex that
// needs a matrix that does not exist (a bone number at or past the palette's
// size or the matrix count, or a palette byte at or past the matrix count) is
// left unskinned, as if its skin matrix were the identity: bytes from a
// resource never make skinning read out of bounds.
//
// The cache lives in a shader instance's typed parameter buffer. Copies are
// empty: skinned results are never shared between caches.
//
// Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"

namespace qor::gal {

class CGeometryBuffer;
class CRenderTargetBase;
class CSubSet;

class CSkinningCache {
public:
    class CSkinData {
    public:
        CSkinData();
        ~CSkinData();
        CSkinData(const CSkinData&) = delete;
        CSkinData& operator=(const CSkinData&) = delete;

        // Skins the streams that the program bound in the target's state
        // manager needs (positions always; normals, tangents, bitangents when
        // the program needs them and the geometry has them; skin rotations
        // when the program needs them) from the geometry's own streams, and
        // binds the result over them. Skinned vertex v of the geometry's
        // range sits at the same vertex number in the skin buffer as in the
        // geometry's buffer, so the geometry's indices serve both.
        // False, nothing of this cache bound, when the bound data cannot be
        // locked, there are no positions, bones or weights to skin, or the
        // skin buffer cannot be made, sized or locked.
        [[nodiscard]] bool Bind(dtl::TBaseStrideIterator skin, CRenderTargetBase* target);
        // Unbinds the skin buffer from the target's state manager; true.
        bool Unbind(CRenderTargetBase* target);

        // The slots the last Bind wrote and bound; 0 after a failed Bind.
        std::uint32_t mSkinnedStreams = 0;
        // Dynamic, one range, no indices. Made at the first Bind that skins
        // positions; made again, with the union of its slots and the new
        // ones, when a Bind needs a slot it lacks.
        dtl::CRefPtr<CGeometryBuffer> mSkinBuffer;
    };

    CSkinningCache() = default;
    CSkinningCache(const CSkinningCache&) {}
    CSkinningCache& operator=(const CSkinningCache& other);
    ~CSkinningCache();

    // Allocates the skin data on first use, then binds it.
    [[nodiscard]] bool Bind(dtl::TBaseStrideIterator skin, CRenderTargetBase* target) const;
    // Unbinds the skin buffer when there is skin data; true.
    bool Unbind(CRenderTargetBase* target) const;

    const CSkinData* GetData() const { return mData; }

private:
    void _Release();

    mutable CSkinData* mData = nullptr;
};

// Skins `count` positions: bone numbers, weights and positions are read
// `stride` bytes apart, results written `outStride` bytes apart to `out`
// (12: packed). `skin` holds `matrixCount` matrices of twelve floats.
//
// A weight counts as zero only when all its bits are (-0.0 is not zero).
// With w1 zero the result is M0.P; else with w2 zero it is t + w0 (M0.P - t),
// t = M1.P (w1 not read: the two are taken to sum to one); else with w3 zero
// w0 M0.P + w1 M1.P + w2 M2.P; else the four terms. M.P is accumulated as
// translation + x, y and z terms, in that order. Only the bones a vertex
// uses are looked at; a vertex using a bone at or past `matrixCount` gets
// its position unchanged.
//
// `duplicates` (null for none) holds one entry per vertex: 0xFFFF, or an
// earlier vertex with the same position whose result is copied. An entry
// that does not name an earlier vertex is ignored (the vertex is skinned).
void SkinVertexPositions(const unsigned char* bones, const float* weights, unsigned int count, float* out,
                         const float* positions, const float* skin, const unsigned short* duplicates,
                         unsigned int stride, unsigned int matrixCount, unsigned int outStride = 12);

// The streams of one full skinning pass, each beginning at the first vertex
// to skin. Bones, weights and positions are read for every vertex; a normal,
// tangent or bitangent is read only when its output is not empty. Empty
// outputs are not written.
struct TSkinStreams {
    dtl::TBaseStrideIterator mBones;
    dtl::TBaseStrideIterator mWeights;
    dtl::TBaseStrideIterator mPositions;
    dtl::TBaseStrideIterator mNormals;
    dtl::TBaseStrideIterator mTangents;
    dtl::TBaseStrideIterator mBiTangents;
    dtl::TBaseStrideIterator mOutPositions;
    dtl::TBaseStrideIterator mOutNormals;
    dtl::TBaseStrideIterator mOutTangents;
    dtl::TBaseStrideIterator mOutBiTangents;
    dtl::TBaseStrideIterator mOutSkinRot;
};

// Skins the vertices of each subset (its vertex run, clipped to
// `vertexCount`) with one blended matrix B per vertex, the skin matrices
// chosen through the subset's bone palette when it has one. With w0 > 0:
// B = M0 when w0 >= 1, else w0 M0 + w1 M1, plus w2 M2 when w2 > 0, plus w3 M3
// when also w3 > 0; otherwise (or when a needed matrix does not exist) B is
// the identity. Outputs: B.P; the rotation part of B times the normal,
// tangent and bitangent (not renormalised); the rotation part itself (rows
// of three) as the skin rotation. Vertices outside every subset are not
// written. The caller makes every stream hold `vertexCount` entries.
void SkinVerticesFull(const TSkinStreams& streams, const CSubSet* subsets, std::uint32_t subsetCount,
                      std::uint32_t vertexCount, const float* skin, std::uint32_t matrixCount);

} // namespace qor::gal
