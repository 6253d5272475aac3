// Geometries loaded from resource documents on a headless context: subsets,
// indices rebased into shared buffers, the streams a mask keeps, the
// duplicate map and skeleton of skinned meshes, refused documents, binary
// documents from the data tools, and reloading after a context loss.
#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gal/Geometry.h"
#include "gal/GeometryRes.h"
#include "geometry_res_fixture.h"
#include "numeric/quaternion.h"
#include "rendermanager_fixture.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "vyn/ptable/PropTypes.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace {

using namespace geotest;
using qor::GVec2;
using qor::GVec3;
using qor::GVec4;
using qor::dtl::CRefPtr;
using qor::gal::CGeometry;
using qor::gal::CGeometryBuffer;
using qortest::Name;
namespace Geometry = qor::gal::Geometry;

// Format 0x062 (Position, Color0, TexUV0: 24 bytes) in 28-byte records: two
// subsets of 6 indices, the second's vertex run stored above 16 bits.
TGeoDoc QuadsDoc(int indexCount = 12)
{
    TGeoDoc d;
    d.mFormat = "0x062";
    d.mSubSets = "[ " + SubSet("Grass", 0, 6, 0, 4) + SubSet("Stone", 6, 12, 0x10004, 0x20008) + " ]";
    const std::uint16_t all[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    TBytes idx;
    for (int k = 0; k < indexCount; ++k) idx.Put(all[k]);
    d.mIndices = idx.Bin(2);
    TBytes v;
    for (std::uint8_t i = 0; i < 8; ++i)
        v.F({float(i), 2.0f * i, 3.0f * i}).U8({i, 1, 2, 255}).F({0.5f * i, 1}).U8({0xEE, 0xEE, 0xEE, 0xEE});
    d.mVertices = v.Bin(28);
    return d;
}

// Format 0x302 (Position, Bone, Weight: 32 bytes): positions A, B, A, A with
// A = (0, 0, 0) and B = (2, 0, 0); vertices 0 and 2 on bone 0 ("Hip"), 1 and 3
// on bone 1 ("Knee"). Hip's bind moves by (10, 0, 0), Knee's by (0, 5, 0).
TGeoDoc SkinDoc(bool volume)
{
    TGeoDoc d;
    d.mFormat = "0x302";
    d.mSubSets = "[ " + SubSet("Body", 0, 3, 0, 4) + " ]";
    d.mIndices = U16s({0, 1, 3});
    TBytes v;
    const float xs[4] = {0, 2, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = static_cast<std::uint8_t>(i & 1);
        v.F({xs[i], 0, 0}).U8({b, b, b, b}).F({1, 0, 0, 0});
    }
    d.mVertices = v.Bin(32);
    std::string skl =
        "{ .Names [ Hip Knee ] .Transforms " +
        TBytes().F({1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0}).F({1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1, 0}).Bin(48) +
        " .Positions " + TBytes().F({1, 2, 3, 4, 5, 6}).Bin(12) + " .Rotations " +
        TBytes().F({0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f}).Bin(16);
    if (volume) skl += " .Volume " + TBytes().F({7, 7, 7, 3, 8, 8, 8, 4}).Bin(16);
    d.mSkl = skl + " }";
    return d;
}

// Everything a load leaves in the geometry, its range's bytes included.
struct TSnapshot {
    std::uint32_t mFormat = 0;
    std::vector<std::uint8_t> mVertexBytes;
    std::vector<std::uint16_t> mIndices; // relative to the range's first vertex
    std::vector<std::uint32_t> mSubSets; // per subset: runs and capacities
    std::vector<std::string> mSubSetNames;
    std::vector<std::uint8_t> mPoses; // every pose field but the name, as bytes
    std::vector<std::string> mPoseNames;
    std::vector<std::uint16_t> mDuplicates;
    std::vector<float> mVolume;
    bool operator==(const TSnapshot&) const = default;
};

TSnapshot Snap(const CGeometry& g)
{
    TSnapshot s;
    s.mFormat = g.mVertexFormat;
    if (const CGeometryBuffer::TRange* r = g.GetRange()) {
        const CGeometryBuffer* b = g.GetBuffer();
        const std::uint8_t* v = b->GetVertexData() + std::size_t(r->mFirstVertex) * b->GetStride();
        s.mVertexBytes.assign(v, v + std::size_t(r->mVertexCount) * b->GetStride());
        for (std::uint32_t k = 0; k < r->mIndexCount; ++k)
            s.mIndices.push_back(static_cast<std::uint16_t>(b->GetIndexData()[r->mFirstIndex + k] - r->mFirstVertex));
    }
    for (std::uint32_t i = 0; i < g.GetSubSetCount(); ++i) {
        const qor::gal::CSubSet& sub = g.GetSubSet(i);
        s.mSubSetNames.push_back(sub.mName.c_str());
        s.mSubSets.insert(s.mSubSets.end(), {sub.mFirstIndex, sub.mEndIndex, sub.mFirstVertex, sub.mEndVertex,
                                             sub.mIndexCapacity, sub.mVertexCapacity, sub.mPalette.size()});
        for (std::uint32_t k = 0; k < sub.mPalette.size(); ++k) s.mSubSets.push_back(sub.mPalette[k]);
    }
    for (std::uint32_t i = 0; i < g.mSkinPoses.size(); ++i) {
        const CGeometry::TSkinPose& p = g.mSkinPoses[i];
        s.mPoseNames.push_back(p.mName.c_str());
        auto put = [&s](const void* from, std::size_t n) {
            const auto* b = static_cast<const std::uint8_t*>(from);
            s.mPoses.insert(s.mPoses.end(), b, b + n);
        };
        put(&p.mBind, sizeof p.mBind);
        put(&p.mRot, sizeof p.mRot);
        put(&p.mPos, sizeof p.mPos);
        put(&p.mSphereCenter, sizeof p.mSphereCenter);
        put(&p.mSphereRadius, sizeof p.mSphereRadius);
        put(&p.mPosProp, sizeof p.mPosProp);
        put(&p.mRotProp, sizeof p.mRotProp);
    }
    s.mDuplicates.assign(g.mDuplicates.data(), g.mDuplicates.data() + g.mDuplicates.size());
    s.mVolume = {g.mBoxMin.x, g.mBoxMin.y,       g.mBoxMin.z,       g.mBoxMax.x,       g.mBoxMax.y,
                 g.mBoxMax.z, g.mSphereCenter.x, g.mSphereCenter.y, g.mSphereCenter.z, g.mSphereRadius};
    return s;
}

class GeometryRes : public qortest::CRenderFixture {
protected:
    // A pooled geometry without loader, loaded from `doc` with `mask`.
    CRefPtr<CGeometry> Load(const CDoc& doc, unsigned mask, bool* ok = nullptr)
    {
        CRefPtr<CGeometry> g(mManager->CreateGeometry(Name("Mesh"), {}, qor::dtl::any(), false));
        EXPECT_TRUE(g);
        if (!g) return g;
        const bool loaded = g->Init(qor::res::CResLock(&doc), mask);
        if (ok)
            *ok = loaded;
        else
            EXPECT_TRUE(loaded);
        return g;
    }
};

template <class T> T StreamAt(const qor::gal::CGeometryData* data, Geometry::EDataSlot slot, std::uint32_t v)
{
    return qor::dtl::TStrideConstIterator<T>(data->GetStream(slot))[v];
}

TEST_F(GeometryRes, SubsetsIndicesAndStreamsComeFromTheDocument)
{
    CDoc doc;
    ASSERT_TRUE(LoadText(QuadsDoc().Text(), doc));
    CRefPtr<CGeometry> g = Load(doc, 0xFFFFFFFF);
    ASSERT_TRUE(g && g->GetBuffer());
    EXPECT_TRUE(g->IsLoaded());
    EXPECT_EQ(Geometry::TriangleList, g->mPrimitiveType);
    EXPECT_EQ(0x062u, g->mVertexFormat);
    EXPECT_FALSE(g->mResLock.IsEmpty());

    ASSERT_EQ(2u, g->GetSubSetCount());
    const qor::gal::CSubSet& a = g->GetSubSet(0);
    const qor::gal::CSubSet& b = g->GetSubSet(1);
    EXPECT_EQ(Name("Grass"), a.mName);
    EXPECT_EQ(Name("Stone"), b.mName);
    EXPECT_EQ(0u, a.mFirstIndex);
    EXPECT_EQ(6u, a.mEndIndex);
    EXPECT_EQ(6u, b.mFirstIndex);
    EXPECT_EQ(12u, b.mEndIndex);
    // Only the low 16 bits of 0x10004 and 0x20008.
    EXPECT_EQ(4u, b.mFirstVertex);
    EXPECT_EQ(8u, b.mEndVertex);
    EXPECT_EQ(6u, b.mIndexCapacity);
    EXPECT_EQ(4u, b.mVertexCapacity);
    EXPECT_TRUE(b.mPalette.empty());
    EXPECT_EQ(8u, g->GetRange()->mVertexCount);
    EXPECT_EQ(12u, g->GetRange()->mIndexCount);

    // The stored volume, not one computed from the positions.
    EXPECT_EQ(GVec3<float>(-1, -2, -3), g->mBoxMin);
    EXPECT_EQ(GVec3<float>(1, 2, 3), g->mBoxMax);
    EXPECT_EQ(GVec3<float>(0.5f, 0.25f, 0.125f), g->mSphereCenter);
    EXPECT_EQ(9.0f, g->mSphereRadius);
    // Not skinned: no map, no poses.
    EXPECT_EQ(0u, g->mDuplicates.size());
    EXPECT_EQ(0u, g->mSkinPoses.size());

    ASSERT_TRUE(g->Lock(CGeometry::kWholeRange));
    const qor::gal::CGeometryData* data = g->GetBuffer()->GetData();
    const std::uint16_t first = g->GetRange()->mFirstVertex;
    const std::uint16_t expected[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    for (std::uint32_t k = 0; k < 12; ++k)
        EXPECT_EQ(expected[k] + first, (StreamAt<unsigned short>(data, Geometry::Index, k))) << k;
    for (std::uint32_t v = 0; v < 8; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(GVec3<float>(float(v), 2.0f * v, 3.0f * v), StreamAt<GVec3<float>>(data, Geometry::Position, v));
        const auto c = StreamAt<GVec4<unsigned char>>(data, Geometry::Color0, v);
        EXPECT_EQ(v, c.x);
        EXPECT_EQ(255, c.w);
        EXPECT_EQ(GVec2<float>(0.5f * v, 1), StreamAt<GVec2<float>>(data, Geometry::TexUV0, v));
    }
    EXPECT_TRUE(g->Unlock());
}

TEST_F(GeometryRes, AMaskKeepsOnlyItsStreamsOfTheRecord)
{
    // 0x3E7: Position 0, Normal 12, Color0 24, TexUV0 28, TexUV1 36, Bone 44,
    // Weight 48; 64 bytes. Every field holds a value of its own.
    TGeoDoc d;
    d.mFormat = "0x3E7";
    d.mSubSets = "[ " + SubSet("M", 0, 3, 0, 2) + " ]";
    d.mIndices = U16s({0, 1, 1});
    TBytes v;
    for (std::uint8_t i = 0; i < 2; ++i) {
        const float f = 100.0f * (i + 1);
        v.F({f + 1, f + 2, f + 3})
            .F({f + 4, f + 5, f + 6})
            .U8({std::uint8_t(i + 10), 11, 12, 13})
            .F({f + 7, f + 8})
            .F({f + 9, f + 10})
            .U8({0, 0, 0, 0})
            .F({1, 0, 0, 0});
    }
    ASSERT_EQ(128u, v.mBytes.size());
    d.mVertices = v.Bin(64);
    d.mSkl = "{ .Names [ Root ] .Transforms " + TBytes().F({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}).Bin(48) +
             " .Positions " + TBytes().F({0, 0, 0}).Bin(12) + " .Rotations " + TBytes().F({0, 0, 0, 1}).Bin(16) + " }";
    CDoc doc;
    ASSERT_TRUE(LoadText(d.Text(), doc));

    CRefPtr<CGeometry> g = Load(doc, 0x067);
    ASSERT_TRUE(g && g->GetBuffer());
    EXPECT_EQ(0x067u, g->mVertexFormat);
    EXPECT_EQ(0x067u, g->GetBuffer()->GetVertexFormat());
    ASSERT_TRUE(g->Lock(CGeometry::kWholeRange));
    const qor::gal::CGeometryData* data = g->GetBuffer()->GetData();
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const float f = 100.0f * (i + 1);
        EXPECT_EQ(GVec3<float>(f + 1, f + 2, f + 3), StreamAt<GVec3<float>>(data, Geometry::Position, i));
        EXPECT_EQ(GVec3<float>(f + 4, f + 5, f + 6), StreamAt<GVec3<float>>(data, Geometry::Normal, i));
        EXPECT_EQ(i + 10, (StreamAt<GVec4<unsigned char>>(data, Geometry::Color0, i).x));
        EXPECT_EQ(GVec2<float>(f + 7, f + 8), StreamAt<GVec2<float>>(data, Geometry::TexUV0, i));
    }
    for (Geometry::EDataSlot skipped : {Geometry::TexUV1, Geometry::Bone, Geometry::Weight})
        EXPECT_FALSE(data->HasStream(skipped)) << skipped;
    EXPECT_TRUE(g->Unlock());

    // The file is skinned, so its skeleton is read; the geometry is not, so
    // nothing fits the bone's sphere and it stays "no vertex".
    ASSERT_EQ(1u, g->mSkinPoses.size());
    EXPECT_EQ(Name("Root"), g->mSkinPoses[0].mName);
    EXPECT_EQ(-1.0f, g->mSkinPoses[0].mSphereRadius);
    EXPECT_EQ(GVec3<float>(0, 0, 0), g->mSkinPoses[0].mSphereCenter);
    EXPECT_EQ(0u, g->mDuplicates.size());
}

TEST_F(GeometryRes, IndicesAreRebasedToTheRangeInASharedBuffer)
{
    TGeoDoc big;
    big.mFormat = "0x002";
    big.mSubSets = "[ " + SubSet("Big", 0, 3, 0, 100) + " ]";
    big.mIndices = U16s({0, 1, 99});
    TBytes v;
    for (int i = 0; i < 100; ++i) v.F({float(i), 0, 0});
    big.mVertices = v.Bin(12);
    TGeoDoc small = big;
    small.mSubSets = "[ " + SubSet("Small", 0, 3, 0, 3) + " ]";
    small.mIndices = U16s({2, 0, 1});
    small.mVertices = TBytes().F({5, 5, 5, 6, 6, 6, 7, 7, 7}).Bin(12);

    CDoc bigDoc, smallDoc;
    ASSERT_TRUE(LoadText(big.Text(), bigDoc));
    ASSERT_TRUE(LoadText(small.Text(), smallDoc));
    CRefPtr<CGeometry> a = Load(bigDoc, 0xFFFFFFFF);
    CRefPtr<CGeometry> b = Load(smallDoc, 0xFFFFFFFF);
    ASSERT_TRUE(a && b && a->GetBuffer());
    ASSERT_EQ(a->GetBuffer(), b->GetBuffer());
    const CGeometryBuffer::TRange& r = *b->GetRange();
    ASSERT_EQ(100u, r.mFirstVertex);
    const std::uint16_t* stored = b->GetBuffer()->GetIndexData() + r.mFirstIndex;
    EXPECT_EQ((std::vector<std::uint16_t>{102, 100, 101}), std::vector<std::uint16_t>(stored, stored + 3));
    const std::uint16_t* first = a->GetBuffer()->GetIndexData() + a->GetRange()->mFirstIndex;
    EXPECT_EQ((std::vector<std::uint16_t>{0, 1, 99}), std::vector<std::uint16_t>(first, first + 3));
}

TEST_F(GeometryRes, SkinnedMeshesGetADuplicateMapAndTheirSkeleton)
{
    const qor::CPropType* vec3 = qor::PropTypeOf<GVec3<float>>();
    const qor::CPropType* quat = qor::PropTypeOf<qor::numeric::TQuaternion<float>>();
    for (const bool volume : {true, false}) {
        SCOPED_TRACE(volume ? "stored spheres" : "fitted spheres");
        CDoc doc;
        ASSERT_TRUE(LoadText(SkinDoc(volume).Text(), doc));
        CRefPtr<CGeometry> g = Load(doc, 0xFFFFFFFF);
        ASSERT_TRUE(g && g->GetBuffer());
        EXPECT_EQ(0u, g->GetRange()->mFirstVertex);

        // A, B, A, A: 0 and 1 have no earlier twin, 3 names 0 or 2, and 2
        // names 0 unless the sort put it first among the three.
        ASSERT_EQ(4u, g->mDuplicates.size());
        EXPECT_EQ(0xFFFF, g->mDuplicates[0]);
        EXPECT_EQ(0xFFFF, g->mDuplicates[1]);
        EXPECT_TRUE(g->mDuplicates[2] == 0 || g->mDuplicates[2] == 0xFFFF) << g->mDuplicates[2];
        EXPECT_TRUE(g->mDuplicates[3] == 0 || g->mDuplicates[3] == 2) << g->mDuplicates[3];
        // Searching left the file's volume, not an unbounded one.
        EXPECT_EQ(GVec3<float>(1, 2, 3), g->mBoxMax);
        EXPECT_EQ(9.0f, g->mSphereRadius);

        ASSERT_EQ(2u, g->mSkinPoses.size());
        const CGeometry::TSkinPose& hip = g->mSkinPoses[0];
        const CGeometry::TSkinPose& knee = g->mSkinPoses[1];
        EXPECT_EQ(Name("Hip"), hip.mName);
        EXPECT_EQ(Name("Knee"), knee.mName);
        EXPECT_EQ(10.0f, hip.mBind.m[3]);
        EXPECT_EQ(5.0f, knee.mBind.m[7]);
        EXPECT_EQ(GVec3<float>(4, 5, 6), knee.mPos);
        EXPECT_EQ(0.5f, knee.mRot.w);
        EXPECT_EQ(1.0f, hip.mRot.w);
        ASSERT_NE(nullptr, qor::CPropDef::mHolder);
        EXPECT_NE(0, hip.mPosProp);
        EXPECT_EQ(hip.mPosProp, qor::CPropDef::mHolder->FindByName(Name("Hip"), vec3));
        EXPECT_EQ(knee.mRotProp, qor::CPropDef::mHolder->FindByName(Name("Knee"), quat));
        EXPECT_NE(hip.mPosProp, hip.mRotProp);
        if (volume) {
            EXPECT_EQ(GVec3<float>(7, 7, 7), hip.mSphereCenter);
            EXPECT_EQ(3.0f, hip.mSphereRadius);
            EXPECT_EQ(GVec3<float>(8, 8, 8), knee.mSphereCenter);
            EXPECT_EQ(4.0f, knee.mSphereRadius);
        } else {
            // Hip: A twice, mapped by (10, 0, 0); Knee: B and A, mapped by (0, 5, 0).
            EXPECT_EQ(GVec3<float>(10, 0, 0), hip.mSphereCenter);
            EXPECT_EQ(0.0f, hip.mSphereRadius);
            EXPECT_EQ(GVec3<float>(1, 5, 0), knee.mSphereCenter);
            EXPECT_EQ(1.0f, knee.mSphereRadius);
        }
    }
}

TEST_F(GeometryRes, NoSkeletonWithoutBothBoneAndWeight)
{
    for (const char* format : {"0x102", "0x202"}) {
        SCOPED_TRACE(format);
        TGeoDoc d = SkinDoc(true);
        d.mFormat = format;
        // The same 32-byte records; the streams of the format fit in them.
        CDoc doc;
        ASSERT_TRUE(LoadText(d.Text(), doc));
        CRefPtr<CGeometry> g = Load(doc, 0xFFFFFFFF);
        ASSERT_TRUE(g && g->GetBuffer());
        EXPECT_EQ(0u, g->mSkinPoses.size());
        EXPECT_EQ(0u, g->mDuplicates.size());
    }
}

TEST_F(GeometryRes, TheLargestRangeLoads)
{
    // A format without record streams needs no "Vertices".
    TGeoDoc d;
    d.mFormat = "0x001";
    d.mSubSets = "[ " + SubSet("All", 0, 2, 0, 65534) + " ]";
    d.mIndices = U16s({0, 65533});
    CDoc doc;
    ASSERT_TRUE(LoadText(d.Text(), doc));
    CRefPtr<CGeometry> g = Load(doc, 0xFFFFFFFF);
    ASSERT_TRUE(g && g->GetRange());
    EXPECT_EQ(65534u, g->GetRange()->mVertexCount);
    EXPECT_EQ(65533u, g->GetBuffer()->GetIndexData()[g->GetRange()->mFirstIndex + 1]);
}

TEST_F(GeometryRes, RefusedDocumentsTakeNothing)
{
    using TEdit = std::function<void(TGeoDoc&)>;
    const auto skinned = [](const std::string& vertices) {
        return [vertices](TGeoDoc& d) {
            d = SkinDoc(false);
            d.mVertices = vertices;
        };
    };
    // SkinDoc's records with the bone bytes of vertex 3 replaced.
    const auto bones3 = [](std::uint8_t b) {
        TBytes v;
        const float xs[4] = {0, 2, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t k = i == 3 ? b : std::uint8_t(i & 1);
            v.F({xs[i], 0, 0}).U8({0, k, 0, 0}).F({1, 0, 0, 0});
        }
        return v.Bin(32);
    };
    const std::string pal = " .Skl " + TBytes().U8({1, 0}).Bin(1);
    const std::string names = "{ .Names [ Hip Knee ] .Transforms " + TBytes().Zeros(96).Bin(48);
    const std::string posrot =
        " .Positions " + TBytes().Zeros(24).Bin(12) + " .Rotations " + TBytes().Zeros(32).Bin(16);
    const struct {
        const char* why;
        TEdit edit;
    } cases[] = {
        // Required keys and their node types.
        {"no VertexFormat", [](TGeoDoc& d) { d.mFormat.clear(); }},
        {"VertexFormat a string", [](TGeoDoc& d) { d.mFormat = "\"98\""; }},
        {"VertexFormat a typed array", [](TGeoDoc& d) { d.mFormat = "< 98 >"; }},
        {"Subsets a dictionary", [](TGeoDoc& d) { d.mSubSets = "{ .A 1 }"; }},
        {"subset not a dictionary", [](TGeoDoc& d) { d.mSubSets = "[ 7 ]"; }},
        {"no MtlID",
         [](TGeoDoc& d) {
             d.mSubSets = "[ { .RangeIdx " + U32s({0, 12}) + " .RangeVtx " + U32s({0, 8}) + " } ]";
         }},
        {"MtlID a string", [](TGeoDoc& d) { d.mSubSets = "[ " + SubSet("\"Grass\"", 0, 12, 0, 8) + " ]"; }},
        {"no RangeIdx",
         [](TGeoDoc& d) {
             d.mSubSets = "[ { .MtlID M .RangeVtx " + U32s({0, 8}) + " } ]";
         }},
        {"RangeIdx of one u32",
         [](TGeoDoc& d) {
             d.mSubSets = "[ { .MtlID M .RangeIdx " + U32s({12}) + " .RangeVtx " + U32s({0, 8}) + " } ]";
         }},
        {"RangeVtx of three u32",
         [](TGeoDoc& d) {
             d.mSubSets = "[ { .MtlID M .RangeIdx " + U32s({0, 12}) + " .RangeVtx " + U32s({0, 8, 9}) + " } ]";
         }},
        {"RangeIdx a plain array",
         [](TGeoDoc& d) {
             d.mSubSets = "[ { .MtlID M .RangeIdx [ 0 12 ] .RangeVtx " + U32s({0, 8}) + " } ]";
         }},
        {"Indices of u32",
         [](TGeoDoc& d) {
             d.mIndices = U32s({0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7});
         }},
        {"Vertices a plain array", [](TGeoDoc& d) { d.mVertices = "[ 1 2 3 ]"; }},
        {"no Properties", [](TGeoDoc& d) { d.mNoProperties = true; }},
        {"Properties an array", [](TGeoDoc& d) { d.mProperties = "[ 1 ]"; }},
        {"no BV", [](TGeoDoc& d) { d.mNoBV = true; }},
        {"no Min", [](TGeoDoc& d) { d.mMin.clear(); }},
        {"Max of two floats",
         [](TGeoDoc& d) {
             d.mMax = Floats({1, 2});
         }},
        {"Sphere of three floats",
         [](TGeoDoc& d) {
             d.mSphere = Floats({1, 2, 3});
         }},
        // Counts and runs.
        {"11 indices for subsets ending at 12", [](TGeoDoc& d) { d = QuadsDoc(11); }},
        {"no Indices for subsets ending at 12", [](TGeoDoc& d) { d.mIndices.clear(); }},
        {"an index past the vertices",
         [](TGeoDoc& d) {
             d.mIndices = U16s({0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 8});
         }},
        {"an index that would wrap",
         [](TGeoDoc& d) {
             d.mIndices = U16s({0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 0xFFFF});
         }},
        {"index run ending before it begins",
         [](TGeoDoc& d) { d.mSubSets = "[ " + SubSet("A", 0, 12, 0, 4) + SubSet("B", 6, 5, 4, 8) + " ]"; }},
        {"vertex run ending before it begins",
         [](TGeoDoc& d) { d.mSubSets = "[ " + SubSet("A", 0, 6, 0, 8) + SubSet("B", 6, 12, 8, 0x10004) + " ]"; }},
        {"eight vertices for runs ending at 9",
         [](TGeoDoc& d) { d.mSubSets = "[ " + SubSet("A", 0, 12, 0, 9) + " ]"; }},
        {"no Vertices with vertex streams", [](TGeoDoc& d) { d.mVertices.clear(); }},
        {"records smaller than the streams", [](TGeoDoc& d) { d.mVertices = TBytes().Zeros(8 * 20).Bin(20); }},
        {"65535 vertices",
         [](TGeoDoc& d) {
             d.mFormat = "0x001";
             d.mSubSets = "[ " + SubSet("All", 0, 12, 0, 65535) + " ]";
         }},
        // Skeletons and bone numbers of a skinned file.
        {"Skl not a dictionary",
         [](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSkl = "[ 1 ]";
         }},
        {"Names not a list",
         [](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSkl = "{ .Names Hip }";
         }},
        {"a name that is not an id",
         [&](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSkl = "{ .Names [ Hip 3 ] .Transforms " + TBytes().Zeros(96).Bin(48) + posrot + " }";
         }},
        {"one transform for two names",
         [&](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSkl = "{ .Names [ Hip Knee ] .Transforms " + TBytes().Zeros(48).Bin(48) + posrot + " }";
         }},
        {"transforms of 24 bytes",
         [&](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSkl = "{ .Names [ Hip Knee ] .Transforms " + TBytes().Zeros(96).Bin(24) + posrot + " }";
         }},
        {"no Rotations",
         [&](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSkl = names + " .Positions " + TBytes().Zeros(24).Bin(12) + " }";
         }},
        {"Positions of 16 bytes",
         [&](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSkl = names + " .Positions " + TBytes().Zeros(32).Bin(16) + " .Rotations " +
                      TBytes().Zeros(32).Bin(16) + " }";
         }},
        {"one Volume for two names",
         [&](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSkl = names + posrot + " .Volume " + TBytes().Zeros(16).Bin(16) + " }";
         }},
        {"a bone number past the bones", skinned(bones3(2))},
        {"a bone number past the palette without a skeleton",
         [&](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSkl.clear();
             d.mSubSets = "[ " + SubSet("Body", 0, 3, 0, 4, " .Skl " + TBytes().U8({7}).Bin(1)) + " ]";
         }},
        {"a bone number past the palette",
         [&](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSubSets = "[ " + SubSet("Body", 0, 3, 0, 4, " .Skl " + TBytes().U8({1}).Bin(1)) + " ]";
         }},
        {"a palette entry past the bones",
         [&](TGeoDoc& d) {
             d = SkinDoc(false);
             d.mSubSets = "[ " + SubSet("Body", 0, 3, 0, 4, " .Skl " + TBytes().U8({1, 2}).Bin(1)) + " ]";
         }},
        {"a vertex outside the subsets past the bones",
         [&](TGeoDoc& d) {
             d = SkinDoc(false);
             // Vertex 3 lies outside the paletted subset and names bone 1 of 2: fine;
             // bone 5 is not.
             d.mSubSets = "[ " + SubSet("Body", 0, 3, 0, 3, pal) + SubSet("Tail", 3, 3, 4, 4) + " ]";
             d.mVertices = bones3(5);
         }},
    };
    // The table's edits start from documents that load.
    for (TGeoDoc good : {QuadsDoc(), SkinDoc(false), SkinDoc(true)}) {
        CDoc doc;
        ASSERT_TRUE(LoadText(good.Text(), doc));
        bool ok = false;
        Load(doc, 0xFFFFFFFF, &ok);
        ASSERT_TRUE(ok) << good.Text();
    }
    {
        // The paletted layout of the last case loads with bone 1 at vertex 3.
        TGeoDoc d = SkinDoc(false);
        d.mSubSets = "[ " + SubSet("Body", 0, 3, 0, 3, pal) + SubSet("Tail", 3, 3, 4, 4) + " ]";
        d.mVertices = bones3(1);
        CDoc doc;
        ASSERT_TRUE(LoadText(d.Text(), doc));
        bool ok = false;
        Load(doc, 0xFFFFFFFF, &ok);
        ASSERT_TRUE(ok);
    }

    {
        // Without a skeleton the bones come from whatever binds the geometry
        // later: any bone numbers and palette entries load, with no pose.
        TGeoDoc d = SkinDoc(false);
        d.mSkl.clear();
        d.mVertices = bones3(200);
        d.mSubSets = "[ " + SubSet("Body", 0, 3, 0, 3, " .Skl " + TBytes().U8({9, 40}).Bin(1)) +
                     SubSet("Tail", 3, 3, 4, 4) + " ]";
        CDoc doc;
        ASSERT_TRUE(LoadText(d.Text(), doc));
        bool ok = false;
        CRefPtr<CGeometry> g = Load(doc, 0xFFFFFFFF, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(0u, g->mSkinPoses.size());
        ASSERT_EQ(2u, g->GetSubSetCount());
        EXPECT_EQ(40u, g->GetSubSet(0).GetPalette()[1]);
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TGeoDoc d = QuadsDoc();
        c.edit(d);
        CDoc doc;
        ASSERT_TRUE(LoadText(d.Text(), doc)) << d.Text();
        const std::uint32_t shared = mManager->mSharedBuffers.size();
        bool ok = true;
        CRefPtr<CGeometry> g = Load(doc, 0xFFFFFFFF, &ok);
        ASSERT_TRUE(g);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(g->IsLoaded());
        EXPECT_EQ(nullptr, g->GetBuffer());
        EXPECT_EQ(CGeometry::kNoRange, g->mRange);
        EXPECT_EQ(0u, g->GetSubSetCount());
        EXPECT_EQ(0u, g->mSkinPoses.size());
        EXPECT_TRUE(g->mResLock.IsEmpty());
        EXPECT_EQ(shared, mManager->mSharedBuffers.size());
        // Made with the loader, the record is given back at once.
        EXPECT_EQ(nullptr, qor::gal::CreateGeometryFromRes(*mManager, Name("Bad"), qor::res::CResRef(&doc), ~0u));
    }
}

TEST_F(GeometryRes, DocumentsBuiltWithTheDataToolsLoadLikeTheirText)
{
    // The data tools' path: text parsed into an editable tree, binarized and
    // written as a binary document; the geometries sit below the root.
    const std::string text = "{ .Meshes { .Skin " + SkinDoc(false).Text() + " .Quads " + QuadsDoc().Text() + " } }";
    qor::res::EditRes tree;
    {
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        ASSERT_TRUE(qor::res::CTextParser::Load(&in, tree));
    }
    CDoc built;
    ASSERT_TRUE(tree.Binarize(built));
    qor::vyn::CDynamicMemOutputStream out;
    ASSERT_TRUE(qor::res::SaveRes(&out, built, qor::res::eCompressionZlib, false));
    CDoc binary;
    qor::vyn::CMemInputStream in(out.mData, out.mSize);
    ASSERT_TRUE(qor::res::LoadRes(&in, binary));

    for (const bool skin : {true, false}) {
        SCOPED_TRACE(skin ? "Skin" : "Quads");
        const Name key(skin ? "Skin" : "Quads");
        const qor::res::CResLock node = qor::res::CResLock(&binary)(Name("Meshes"))(key);
        ASSERT_FALSE(node.IsEmpty());
        CDoc textDoc;
        ASSERT_TRUE(LoadText(skin ? SkinDoc(false).Text() : QuadsDoc().Text(), textDoc));
        CRefPtr<CGeometry> fromText = Load(textDoc, 0xFFFFFFFF);
        CRefPtr<CGeometry> fromBinary(qor::gal::CreateGeometryFromRes(*mManager, key, node, 0xFFFFFFFF));
        ASSERT_TRUE(fromText && fromBinary);
        EXPECT_TRUE(fromBinary->IsLoaded());
        EXPECT_EQ(Snap(*fromText), Snap(*fromBinary));
    }
}

TEST_F(GeometryRes, AContextLossReloadsTheSameData)
{
    CDoc quads, skin;
    ASSERT_TRUE(LoadText(QuadsDoc().Text(), quads));
    ASSERT_TRUE(LoadText(SkinDoc(false).Text(), skin));
    CRefPtr<CGeometry> shared(
        qor::gal::CreateGeometryFromRes(*mManager, Name("Quads"), qor::res::CResRef(&quads), 0x022));
    CRefPtr<CGeometry> own(qor::gal::CreateGeometryFromRes(*mManager, Name("Skin"), qor::res::CResRef(&skin), ~0u));
    ASSERT_TRUE(shared && own);
    const TSnapshot sharedBefore = Snap(*shared);
    const TSnapshot ownBefore = Snap(*own);
    EXPECT_EQ(0x022u, sharedBefore.mFormat);
    EXPECT_EQ(4u, ownBefore.mDuplicates.size());
    EXPECT_EQ(2u, ownBefore.mPoseNames.size());

    ASSERT_TRUE(mApi->EndContext());
    for (CGeometry* g : {shared.get(), own.get()}) {
        EXPECT_FALSE(g->IsLoaded());
        EXPECT_EQ(nullptr, g->GetBuffer());
        EXPECT_TRUE(g->mResLock.IsEmpty());
    }
    ASSERT_TRUE(mApi->InitContext());
    ASSERT_TRUE(shared->IsLoaded() && own->IsLoaded());
    EXPECT_EQ(sharedBefore, Snap(*shared));
    EXPECT_EQ(ownBefore, Snap(*own));
}

} // namespace
