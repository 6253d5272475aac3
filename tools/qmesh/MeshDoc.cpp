/*
 * Turns a built mesh into the binary geometry document. The mesh is checked first, then a resource
 * tree is filled with the vertex format, the subsets, the index and vertex records, the bounds
 * and, for a skinned mesh, the skeleton. Bulk data is packed into byte blocks that the function
 * owns, and the tree gets them as binary array cells. One success flag runs through all the steps,
 * so a failed insertion skips the later ones and reaches the final writer as a failure.
 */
#include "MeshDoc.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "ToolRes.h"
#include "res/BinArray.h"
#include "res/EditRes.h"
#include "res/util_io_edit.h"

namespace qor::tools {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Appends the object representation of the value, in the host's byte order and with any padding,
// so it suits plain scalars such as the floats and integers passed here.
template <class T> void Put(std::vector<unsigned char>& out, const T& value)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

void PutFloats(std::vector<unsigned char>& out, std::initializer_list<float> values)
{
    for (float f : values) Put(out, f);
}

// The binary array cell of `bytes` in `elemSize`-byte elements.
res::EditResRef Bin(res::EditRes& doc, const std::vector<unsigned char>& bytes, std::uint32_t elemSize)
{
    // The element count comes from the byte count, so a block must hold whole elements: 12 bytes
    // of floats in 4-byte elements make 3.
    return doc.Create(res::BinArray(bytes.data(), elemSize, static_cast<std::uint32_t>(bytes.size() / elemSize)));
}

// Runs before any of the tree is built, so a refused mesh costs nothing but the message.
bool Check(const TMesh& mesh, std::string& error)
{
    if (mesh.mVertices.size() > kMaxMeshVertices) {
        error = std::to_string(mesh.mVertices.size()) + " vertices (at most " + std::to_string(kMaxMeshVertices) + ")";
        return false;
    }
    // With at most 65534 vertices allowed above, an index of 0xFFFF always fails here.
    for (std::uint16_t i : mesh.mIndices)
        if (i >= mesh.mVertices.size()) {
            error = "index " + std::to_string(i) + " past the vertices";
            return false;
        }
    // The largest subset end must equal the index count. Subsets ending at 6 and 18 fit 18 indices
    // but not 24; a mesh with neither subsets nor indices passes.
    std::uint32_t endIndex = 0;
    for (const TMeshSubset& s : mesh.mSubsets) endIndex = std::max(endIndex, s.mEndIndex);
    if (endIndex != mesh.mIndices.size()) {
        error = "the subsets do not cover the indices";
        return false;
    }
    return true;
}

} // namespace

bool WriteMeshDoc(const TMesh& mesh, res::ECompressionType compression, std::string& out, std::string& error)
{
    if (!Check(mesh, error)) return false;
    const std::uint32_t format = mesh.mSkinned ? kMeshSkinnedFormat : kMeshStaticFormat;
    // Bytes per vertex, which must match what the vertex loop packs: 8 floats make 32, and 4 bone
    // bytes plus 4 weight floats add 20 for 52.
    const std::uint32_t record = mesh.mSkinned ? 52 : 32;

    // Every byte block lives until the document is written; a deque keeps
    // the earlier blocks where they are as it grows.
    std::deque<std::vector<unsigned char>> blocks;
    // The explicit reference return type matters: without it the lambda would return a copy and
    // the stored block would stay empty.
    auto block = [&blocks]() -> std::vector<unsigned char>& { return blocks.emplace_back(); };

    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    bool ok = root.AddPair(HStr("VertexFormat"), format).mSuccess;
    res::EditResRef subsets = root.AddPair(HStr("Subsets"), res::Array()).mVal;
    ok = ok && !subsets.IsEmpty();
    for (const TMeshSubset& s : mesh.mSubsets) {
        if (!ok) break;
        res::EditResRef dict = doc.Create(res::Dict());
        auto& idx = block();
        Put(idx, s.mFirstIndex);
        Put(idx, s.mEndIndex);
        auto& vtx = block();
        Put(vtx, s.mFirstVertex);
        Put(vtx, s.mEndVertex);
        ok = dict.AddPair(HStr("MtlID"), HStr(s.mName.c_str())).mSuccess &&
             dict.AddPair(HStr("RangeIdx"), Bin(doc, idx, 4)).mSuccess &&
             dict.AddPair(HStr("RangeVtx"), Bin(doc, vtx, 4)).mSuccess;
        // The palette cell is written only when the subset has one, so static subsets carry no
        // such key.
        if (ok && !s.mPalette.empty()) {
            auto& pal = block();
            pal.assign(s.mPalette.begin(), s.mPalette.end());
            ok = dict.AddPair(HStr("Skl"), Bin(doc, pal, 1)).mSuccess;
        }
        ok = ok && subsets.Add(dict);
    }

    auto& indices = block();
    for (std::uint16_t i : mesh.mIndices) Put(indices, i);
    auto& vertices = block();
    for (const TMeshVertex& v : mesh.mVertices) {
        // The order of the fields is the record layout: position, normal, texture coordinates,
        // then bone bytes and weights.
        PutFloats(vertices,
                  {v.mPos[0], v.mPos[1], v.mPos[2], v.mNormal[0], v.mNormal[1], v.mNormal[2], v.mUV[0], v.mUV[1]});
        if (mesh.mSkinned) {
            vertices.insert(vertices.end(), v.mBones.begin(), v.mBones.end());
            PutFloats(vertices, {v.mWeights[0], v.mWeights[1], v.mWeights[2], v.mWeights[3]});
        }
    }
    ok = ok && root.AddPair(HStr("Indices"), Bin(doc, indices, 2)).mSuccess &&
         root.AddPair(HStr("Vertices"), Bin(doc, vertices, record)).mSuccess;

    // The stored volume: the loader takes it as it is.
    const TMeshBounds bounds = ComputeBounds(mesh);
    // An empty reference stands for failure from here on: if an earlier step failed, both
    // dictionaries stay empty and the flag is false before the bounds are added.
    res::EditResRef properties = ok ? root.AddPair(HStr("Properties"), res::Dict()).mVal : res::EditResRef();
    res::EditResRef bv = properties.IsEmpty() ? res::EditResRef() : properties.AddPair(HStr("BV"), res::Dict()).mVal;
    ok = ok && !bv.IsEmpty();
    auto& lo = block();
    PutFloats(lo, {bounds.mMin[0], bounds.mMin[1], bounds.mMin[2]});
    auto& hi = block();
    PutFloats(hi, {bounds.mMax[0], bounds.mMax[1], bounds.mMax[2]});
    auto& sphere = block();
    PutFloats(sphere, {bounds.mCentre[0], bounds.mCentre[1], bounds.mCentre[2], bounds.mRadius});
    ok = ok && bv.AddPair(HStr("Min"), Bin(doc, lo, 4)).mSuccess && bv.AddPair(HStr("Max"), Bin(doc, hi, 4)).mSuccess &&
         bv.AddPair(HStr("Sphere"), Bin(doc, sphere, 4)).mSuccess;

    if (ok && mesh.mSkinned) {
        res::EditResRef skl = properties.AddPair(HStr("Skl"), res::Dict()).mVal;
        res::EditResRef names = skl.IsEmpty() ? res::EditResRef() : skl.AddPair(HStr("Names"), res::Array()).mVal;
        ok = !names.IsEmpty();
        auto& transforms = block();
        auto& positions = block();
        auto& rotations = block();
        // The blocks are filled even after a failure, but names are added only while all is well.
        // Names, transforms, positions and rotations share the bone order, so entry N of each
        // describes the same bone.
        for (const TMeshBone& b : mesh.mBones) {
            ok = ok && names.Add(HStr(b.mName.c_str())).mSuccess;
            // Model space to the bone's space: the bind pose has no rotation.
            PutFloats(transforms, {1, 0, 0, -b.mPos[0], 0, 1, 0, -b.mPos[1], 0, 0, 1, -b.mPos[2]});
            PutFloats(positions, {b.mPos[0], b.mPos[1], b.mPos[2]});
            PutFloats(rotations, {0, 0, 0, 1});
        }
        // Element sizes are per bone: 12 floats of a 3 by 4 matrix, 3 of a position, 4 of a
        // quaternion with w last. A bone at y = 1 has -1 in its second row, which takes a point at
        // y = 1.5 to 0.5.
        ok = ok && skl.AddPair(HStr("Transforms"), Bin(doc, transforms, 48)).mSuccess &&
             skl.AddPair(HStr("Positions"), Bin(doc, positions, 12)).mSuccess &&
             skl.AddPair(HStr("Rotations"), Bin(doc, rotations, 16)).mSuccess;
    }
    // The blocks are still alive here, as the binary cells need.
    return BinaryDocument(doc, ok, compression, out, error);
}

} // namespace qor::tools
