// Loading a triangle-mesh descriptor from its resource dictionary: a cube
// written the way a cooker writes it loads whole; every damaged variant is
// refused with a reason and leaves an empty descriptor.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cube_mesh.h"
#include "phy/base/Materials.h"
#include "phy/col/TriMeshDescriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace {

using namespace qor;
using namespace qor::res;
using phy::CTriMesh_Descriptor;
using phy::TTriMeshFace;
using phy::TTriMeshVertex;

// What the dictionary holds; the tests damage one part at a time.
struct TMeshSpec {
    std::vector<TTriMeshVertex> mVerts;
    std::vector<TTriMeshFace> mFaces;
    std::vector<unsigned char> mFaceMtl;
    std::vector<const char*> mPalette{"ice", "boards"};
    // Written as they stand, apart from the vectors' sizes, so a test can claim a ninth vertex
    // while the array holds eight. They must stay unsigned: a signed count reads as 0.
    unsigned mNumVertices = 0, mNumFaces = 0;
    int mClosed = 1, mConvex = 1;
    float mVolume = 8.0f;
    bool mWithBounds = true, mWithClosed = true, mWithConvex = true, mPaletteAsNumbers = false;
    // Build() fits the element count to this size, so the bytes stay the same: 8 vertices of 28
    // bytes make 224, or 16 elements of 14.
    unsigned mVertexElemSize = 28;

    TMeshSpec()
    {
        const qortest::TCubeRecords cube;
        mVerts = cube.mVerts;
        mFaces = cube.mFaces;
        for (unsigned f = 0; f < 12; ++f) mFaceMtl.push_back(static_cast<unsigned char>(f == 2 || f == 3 ? 0 : 1));
        mNumVertices = 8;
        mNumFaces = 12;
    }

    // Writes the spec into an editable dictionary and flattens that into a resource. Damage goes
    // in unchecked, since refusing it is the loader's work. Failures are reported with EXPECT
    // because gtest's ASSERT macros need a function that returns void.
    CUnmanagedRes Build() const
    {
        using HStrNS = EditRes::HStrNS;
        EditRes edit;
        EditResRef root = edit.GetRoot();
        EditResRef d = root.AddPair(HStrNS("phyMesh_Descriptor"), Dict()).mVal;
        EXPECT_TRUE(d.AddPair(HStrNS("version"), 1u));
        EXPECT_TRUE(d.AddPair(HStrNS("is_closed"), mClosed));
        EXPECT_TRUE(d.AddPair(HStrNS("is_convex"), mConvex));
        EXPECT_TRUE(d.AddPair(HStrNS("num_vertices"), mNumVertices));
        EXPECT_TRUE(d.AddPair(HStrNS("num_faces"), mNumFaces));
        EXPECT_TRUE(d.AddPair(HStrNS("vec_vertex_data"),
                              BinArray(mVerts.data(), mVertexElemSize,
                                       static_cast<std::uint32_t>(mVerts.size() * 28 / mVertexElemSize))));
        EXPECT_TRUE(
            d.AddPair(HStrNS("vec_face_data"), BinArray(mFaces.data(), 32, static_cast<std::uint32_t>(mFaces.size()))));
        EXPECT_TRUE(d.AddPair(HStrNS("vec_face_local_mtl"),
                              BinArray(mFaceMtl.data(), 1, static_cast<std::uint32_t>(mFaceMtl.size()))));
        EditResRef palette = d.AddPair(HStrNS("material_palette"), Array()).mVal;
        // A number replaces each name one for one, so the palette keeps its length and only the
        // kind of its entries is wrong.
        for (const char* name : mPalette)
            if (mPaletteAsNumbers)
                EXPECT_TRUE(palette.Add(7u));
            else
                EXPECT_TRUE(palette.Add(HStrNS(name)));
        if (mWithBounds) {
            const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
            EXPECT_TRUE(d.AddPair(HStrNS("aabb_min"), TypedArray<float>(lo, 3)));
            EXPECT_TRUE(d.AddPair(HStrNS("aabb_max"), TypedArray<float>(hi, 3)));
        }
        if (mWithClosed) {
            EditResRef c = d.AddPair(HStrNS("closed_specific"), Dict()).mVal;
            const float com[3] = {0, 0, 0};
            // A solid cube of side 2 and mass 8 (its volume at density 1) has 8 * (2*2 + 2*2) / 12
            // = 16/3 about each axis through its centre, with no products of inertia.
            const float inertia[9] = {16.0f / 3, 0, 0, 0, 16.0f / 3, 0, 0, 0, 16.0f / 3};
            EXPECT_TRUE(c.AddPair(HStrNS("volume"), mVolume));
            EXPECT_TRUE(c.AddPair(HStrNS("local_com"), TypedArray<float>(com, 3)));
            EXPECT_TRUE(c.AddPair(HStrNS("normalized_local_inertia"), TypedArray<float>(inertia, 9)));
        }
        if (mWithConvex) {
            EditResRef c = d.AddPair(HStrNS("convex_specific"), Dict()).mVal;
            const float depth[12] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
            // The farthest points from the centre are the corners, at sqrt(1 + 1 + 1); the nearest
            // are the face centres, at 1.
            EXPECT_TRUE(c.AddPair(HStrNS("outer_radius_ccd"), std::sqrt(3.0f)));
            EXPECT_TRUE(c.AddPair(HStrNS("inner_radius_ccd"), 1.0f));
            // The claimed face count can exceed the cube's 12, as with 13 or 65536 in the damaged
            // cases, so it is capped to keep the read inside depth. With no faces the array is
            // written empty.
            EXPECT_TRUE(c.AddPair(HStrNS("vec_face_depth"), TypedArray<float>(depth, mNumFaces < 12 ? mNumFaces : 12)));
        }
        CUnmanagedRes out;
        EXPECT_TRUE(edit.Binarize(out));
        return out;
    }
};

// The lock is made from the resource's address, so callers keep the resource in a local that
// outlives their use of the node.
CResLock DescriptorNode(const CUnmanagedRes& res) { return CResLock(&res)(CResLock::HStrNS("phyMesh_Descriptor")); }

} // namespace

TEST(TriMeshDescriptorLoad, CookedCubeLoadsWhole)
{
    const TMeshSpec spec;
    const CUnmanagedRes res = spec.Build();
    phy::CMaterialManager materials;
    CTriMesh_Descriptor d;
    ASSERT_TRUE(d.Init(DescriptorNode(res), &materials)) << d.GetError();
    EXPECT_TRUE(d.mIsValid);
    EXPECT_EQ(d.mNumVertices, 8u);
    EXPECT_EQ(d.mNumFaces, 12u);
    EXPECT_TRUE(d.mIsClosed);
    EXPECT_TRUE(d.mIsConvex);
    EXPECT_FALSE(d.mIsConnected); // missing: false
    EXPECT_EQ(d.mVertices[7].mPos[2], 1.0f);
    EXPECT_EQ(d.mFaces[3].mNormal[2], 1.0f);
    EXPECT_EQ(d.mAabbMin[0], -1.0f);
    EXPECT_EQ(d.mAabbMax[2], 1.0f);
    EXPECT_EQ(d.mVolume, 8.0f);
    EXPECT_FLOAT_EQ(d.mNormalizedLocalInertia[8], 16.0f / 3);
    EXPECT_FLOAT_EQ(d.mOuterRadiusCCD, std::sqrt(3.0f));
    ASSERT_NE(d.mFaceDepth, nullptr);
    EXPECT_EQ(d.mFaceDepth[11], 2.0f);
    EXPECT_EQ(d.mVertexColors, nullptr);
    ASSERT_EQ(d.GetPaletteCount(), 2u);
    // The test registers neither name itself. The ids must match a lookup by name, and an id above
    // 0 shows that "boards" did not fall back to the default material.
    EXPECT_EQ(d.mMaterialPalette[0], materials.FindMaterial(phy::TPhyName("ice")));
    EXPECT_EQ(d.mMaterialPalette[1], materials.FindMaterial(phy::TPhyName("boards")));
    EXPECT_GT(d.mMaterialPalette[1], 0);
    // Init() also builds the face tree: this sphere reaches down to z = 0.7 and so crosses the top
    // at z = 1. The depth checked next is the way from the centre to that same side.
    EXPECT_TRUE(d.mTree.HitSph({0.0f, 0.0f, 1.2f}, 0.5f, nullptr));
    EXPECT_NEAR(d.ComputeInternalPointDepth_Convex({0, 0, 0}, {0, 0, 1}), 1.0f, 1e-6f);
}

TEST(TriMeshDescriptorLoad, DefaultsOfMissingOrOtherKinds)
{
    TMeshSpec spec;
    spec.mPalette.clear();
    spec.mFaceMtl.clear();
    spec.mConvex = 0;
    // With is_convex at 0 the convex block may be absent; with the flag set the same gap is
    // refused, as the damaged cases below show. The mesh is still closed, so closed_specific
    // stays.
    spec.mWithConvex = false;
    spec.mFaceMtl.assign(12, 0); // indices past an empty palette would be refused
    spec.mPalette = {"ice"};
    const CUnmanagedRes res = spec.Build();
    CTriMesh_Descriptor d;
    ASSERT_TRUE(d.Init(DescriptorNode(res), nullptr)) << d.GetError();
    EXPECT_FALSE(d.mIsConvex);
    EXPECT_EQ(d.mFaceDepth, nullptr);
    EXPECT_EQ(d.mOuterRadiusCCD, 0.0f);
    EXPECT_EQ(d.mMaterialPalette[0], 0); // no material manager: the default material

    // An empty mesh with only its bounds: every key takes its default.
    EditRes edit;
    EditResRef dict = edit.GetRoot().AddPair(EditRes::HStrNS("phyMesh_Descriptor"), Dict()).mVal;
    const float b[3] = {0, 0, 0};
    ASSERT_TRUE(dict.AddPair(EditRes::HStrNS("is_closed"), 1.0f));               // a float is not a flag
    ASSERT_TRUE(dict.AddPair(EditRes::HStrNS("num_vertices"), 5));               // a signed count reads 0
    ASSERT_TRUE(dict.AddPair(EditRes::HStrNS("optional_vec_vertex_color"), 3u)); // not an array: none
    ASSERT_TRUE(dict.AddPair(EditRes::HStrNS("aabb_min"), TypedArray<float>(b, 3)));
    ASSERT_TRUE(dict.AddPair(EditRes::HStrNS("aabb_max"), TypedArray<float>(b, 3)));
    CUnmanagedRes empty;
    ASSERT_TRUE(edit.Binarize(empty));
    CTriMesh_Descriptor e;
    ASSERT_TRUE(e.Init(DescriptorNode(empty), nullptr)) << e.GetError();
    EXPECT_FALSE(e.mIsClosed);
    EXPECT_EQ(e.mNumVertices, 0u);
    EXPECT_EQ(e.mVertexColors, nullptr);
    EXPECT_EQ(e.GetPaletteCount(), 0u);
    // An accepted mesh has a palette pointer even with no entries; a refused one leaves it null.
    ASSERT_NE(e.mMaterialPalette, nullptr);
}

TEST(TriMeshDescriptorLoad, FullMaterialTableMeansDefaultMaterial)
{
    phy::CMaterialManager materials;
    // Runs on the table's own count, not on i, so entries a new manager may already hold do not
    // matter. The filler names are distinct and none is in the mesh's palette.
    for (int i = 0; materials.GetNumMaterials() < phy::CMaterialManager::kCapacity; ++i)
        (void)materials.CreateMaterial(phy::TPhyName(("filler" + std::to_string(i)).c_str()));
    const TMeshSpec spec;
    const CUnmanagedRes res = spec.Build();
    CTriMesh_Descriptor d;
    ASSERT_TRUE(d.Init(DescriptorNode(res), &materials)) << d.GetError();
    // A full table is no reason to refuse the mesh: the same dictionary that gave "boards" an id
    // above 0 now gives both entries 0.
    EXPECT_EQ(d.mMaterialPalette[0], 0);
    EXPECT_EQ(d.mMaterialPalette[1], 0);
}

TEST(TriMeshDescriptorLoad, DamagedDictionariesAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        const char* reason; // part of the refusal's text
        std::function<void(TMeshSpec&)> damage;
    };
    // Indices use the first value out of range: 8 for eight vertices, 12 for twelve faces, 2 for a
    // palette of two. Matching the reason ties each refusal to the intended check. For 65536 faces
    // the 16-bit limit must be reported ahead of the array length, which is wrong too. A NaN
    // volume needs its own case, since a comparison such as volume <= 0 is false for NaN.
    const Case cases[] = {
        {"vertex count above the array", "vertex array", [](TMeshSpec& s) { s.mNumVertices = 9; }},
        {"face count above the array", "face array", [](TMeshSpec& s) { s.mNumFaces = 13; }},
        {"more faces than 16-bit indices reach", "65535", [](TMeshSpec& s) { s.mNumFaces = 65536; }},
        {"vertex element size", "vertex array", [](TMeshSpec& s) { s.mVertexElemSize = 14; }},
        {"vertex index", "out of range", [](TMeshSpec& s) { s.mFaces[4].mV[2] = 8; }},
        {"neighbour index", "out of range", [](TMeshSpec& s) { s.mFaces[0].mNeighbour[1] = 12; }},
        {"vertex face", "out of range", [](TMeshSpec& s) { s.mVerts[3].mFace = 12; }},
        {"palette index", "past the palette", [](TMeshSpec& s) { s.mFaceMtl[5] = 2; }},
        {"face material count", "face materials", [](TMeshSpec& s) { s.mFaceMtl.pop_back(); }},
        {"palette entry not a name", "not a name", [](TMeshSpec& s) { s.mPaletteAsNumbers = true; }},
        {"normal not finite", "not finite", [nan](TMeshSpec& s) { s.mFaces[2].mNormal[0] = nan; }},
        {"plane not finite", "not finite",
         [](TMeshSpec& s) { s.mFaces[2].mD = std::numeric_limits<float>::infinity(); }},
        {"position not finite", "not finite", [nan](TMeshSpec& s) { s.mVerts[0].mPos[1] = nan; }},
        {"bounds missing", "bounds", [](TMeshSpec& s) { s.mWithBounds = false; }},
        {"closed data missing", "closed data", [](TMeshSpec& s) { s.mWithClosed = false; }},
        {"closed volume zero", "volume", [](TMeshSpec& s) { s.mVolume = 0.0f; }},
        {"closed volume not finite", "volume", [nan](TMeshSpec& s) { s.mVolume = nan; }},
        {"convex data missing", "convex data", [](TMeshSpec& s) { s.mWithConvex = false; }},
        {"convex without faces", "without faces",
         [](TMeshSpec& s) {
             // Array, materials and count are emptied together so that they agree with one
             // another; is_convex stays 1, and that is what the refusal must name.
             s.mFaces.clear();
             s.mFaceMtl.clear();
             s.mNumFaces = 0;
             s.mClosed = 0;
             for (auto& v : s.mVerts) v.mFace = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMeshSpec spec;
        c.damage(spec);
        const CUnmanagedRes res = spec.Build();
        CTriMesh_Descriptor d;
        EXPECT_FALSE(d.Init(DescriptorNode(res), nullptr));
        ASSERT_NE(d.GetError(), nullptr);
        EXPECT_NE(std::string(d.GetError()).find(c.reason), std::string::npos) << d.GetError();
        // A refused descriptor must look like a new one, with counts at zero and pointers null, so
        // nothing from a partly read dictionary can be reached.
        EXPECT_FALSE(d.mIsValid);
        EXPECT_EQ(d.mNumFaces, 0u);
        EXPECT_EQ(d.mNumVertices, 0u);
        EXPECT_EQ(d.mFaces, nullptr);
        EXPECT_EQ(d.mMaterialPalette, nullptr);
        EXPECT_EQ(d.mTree.NumFaces(), 0u);
    }

    CTriMesh_Descriptor none;
    EXPECT_FALSE(none.Init(CResLock(), nullptr));
    EXPECT_STREQ(none.GetError(), "no descriptor node");
    const CUnmanagedRes res = TMeshSpec().Build();
    CTriMesh_Descriptor notDict;
    // The node exists but holds a number instead of a dictionary; only the refusal is checked, not
    // its text.
    EXPECT_FALSE(notDict.Init(DescriptorNode(res)(CResLock::HStrNS("num_faces")), nullptr));
}
