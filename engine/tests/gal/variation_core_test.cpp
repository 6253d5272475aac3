// Variations: the id over the normalised pixel mode, the variation bits of
// the variants, the cache segment and the choice of the variant at a draw.
#include "shader_fixture.h"

#include <deque>
#include <vector>

#include "vyn/strings/crc32.h"

namespace shadertest {
namespace {

class VariationCore : public CShaderFixture {
protected:
    // A variation holding fake variants whose ids are 10 + index.
    CVariation WithVariants(bool fog, std::uint32_t cacheElements = 0)
    {
        TPixelMode mode;
        mode.mFog = fog;
        // The id is computed after mFog is set, so that it belongs to the changed mode.
        mode.ComputeID();
        CVariation variation(mode, &mProgramA);
        // Without fog there is an unskinned and a skinned variant. With fog each of the two has
        // four slots: fog off, then fog modes 0, 1 and 2.
        const std::uint32_t n = fog ? 8 : 2;
        mVariants.clear();
        for (std::uint32_t i = 0; i < n; ++i) mVariants.emplace_back(10 + i, 0x3, cacheElements);
        EXPECT_TRUE(variation.mSubPrograms.resize(n));
        // The variation refers to elements of mVariants, which the next call clears, so a
        // variation from an earlier call must no longer be used by then.
        for (std::uint32_t i = 0; i < n; ++i) variation.mSubPrograms[i] = &mVariants[i];
        return variation;
    }
    // A parameter table whose "Geometry" holds `geometry`.
    static qor::CPropTable Params(const qor::gal::CGeometry* geometry)
    {
        qor::CPropTable table;
        // The table gets its storage before the first Add. A null geometry still makes a
        // "Geometry" entry, holding an empty reference.
        EXPECT_TRUE(table.MakeImp());
        table.Add(Name("Geometry"), TGeometryRef(geometry));
        return table;
    }

    // A deque does not move its elements when it grows at the end, so addresses handed to a
    // variation stay valid while variants are added.
    std::deque<CFakeProgram> mVariants;
};

TEST_F(VariationCore, IdIsTheNormalisedModeAndTheMainProgram)
{
    // The two modes differ in the alpha test and the colour mask, among others. Normalising turns
    // the alpha test off and sets the mask to all ones, so such differences do not make separate
    // variations.
    TPixelMode plain;
    TPixelMode tested(true, TPixelMode::Less, TPixelMode::None, true, TPixelMode::Greater, 0.5f, TPixelMode::Back,
                      0x00FF00FFu);
    const CVariation a(TPixelMode(plain), &mProgramA);
    const CVariation b(tested, &mProgramA);
    EXPECT_EQ(a.GetPixelMode(), b.GetPixelMode());
    EXPECT_EQ(a.GetID(), b.GetID());
    EXPECT_FALSE(b.GetPixelMode().mAlphaTest);
    EXPECT_EQ(0xFFFFFFFFu, b.GetPixelMode().mColorMask);

    unsigned char image[TPixelMode::kImageSize];
    a.GetPixelMode().ComputeImage(image);
    // The id is the inverted CRC of the mode's image, XORed with the id of the main program, 0x100
    // here.
    EXPECT_EQ(~qor::vyn::UpdateCRC32(0u, image, TPixelMode::kImageSize) ^ 0x100u, a.GetID());

    const CVariation other(TPixelMode(false), &mProgramA);
    EXPECT_NE(a.GetID(), other.GetID());
    const CVariation none(TPixelMode(), nullptr);
    // XOR with the same value cancels out, so removing 0x100 from the first id leaves the bare
    // mode part.
    EXPECT_EQ(a.GetID() ^ 0x100u, none.GetID()) << "an empty program leaves the id alone";
    EXPECT_EQ(0u, none.GetStreams());
}

TEST_F(VariationCore, VariationBits)
{
    struct {
        bool mAlpha;
        bool mSkin;
        std::uint32_t mFog;
        std::uint32_t mFunc;
        std::uint32_t mBits;
    } const kCases[] = {
        {true, false, 0, TPixelMode::Greater, 0x51}, {true, true, 0, TPixelMode::Greater, 0x53},
        {true, false, 1, TPixelMode::Greater, 0x55}, {true, false, 2, TPixelMode::Greater, 0x59},
        {true, false, 3, TPixelMode::Greater, 0x5D}, {true, true, 3, TPixelMode::Greater, 0x5F},
        {false, false, 0, TPixelMode::Greater, 0x0}, {false, true, 0, 0, 0x2},
        {true, false, 0, TPixelMode::Never, 0x1},
    };
    // Alpha test adds 0x1, skin 0x2, the fog value is shifted left by two, and Greater adds 0x50:
    // the row with fog 3 and skin gives 0x1 + 0x2 + 0xC + 0x50 = 0x5F. Without alpha test the
    // function is ignored, and Never adds nothing.
    for (const auto& c : kCases)
        EXPECT_EQ(c.mBits, CVariation::ComputeBits(c.mAlpha, c.mSkin, c.mFog, c.mFunc)) << c.mBits;
}

TEST_F(VariationCore, CacheSegmentLayout)
{
    {
        const CVariation variation = WithVariants(false);
        qor::dtl::typed_buffer buffer;
        variation.AddCache(buffer);
        // With two variants the header has three entries, one for the main program and one per
        // variant. No program here adds elements of its own, so each start is 3, right behind the
        // header.
        ASSERT_EQ(3u, buffer.size());
        for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(3u, *buffer.get<unsigned short>(i)) << i;
    }
    {
        // After one foreign element: header n + 1, then the starts relative to
        // the segment, behind the main program's two elements.
        CFakeProgram main(0x100, 0x3, 2);
        // Each variant now lays out one element and the main program two. Behind the header of
        // three, the main part starts at 3, the first variant at 3 + 2 = 5 and the second at 6.
        CVariation variation = WithVariants(false, 1);
        variation.mProgram = &main;
        qor::dtl::typed_buffer buffer;
        ASSERT_GE(buffer.push_back(7.0f), 0);
        variation.AddCache(buffer);
        ASSERT_EQ(1u + 3u + 2u + 1u + 1u, buffer.size());
        EXPECT_EQ(3u, *buffer.get<unsigned short>(1));
        EXPECT_EQ(5u, *buffer.get<unsigned short>(2));
        EXPECT_EQ(6u, *buffer.get<unsigned short>(3));

        const qor::CPropTable params = Params(nullptr);
        // The iterator points at the header and not at the start of the buffer. Starts are
        // relative to it, so the absolute positions are 1 + 3 = 4, 1 + 5 = 6 and 1 + 6 = 7.
        variation.UpdateCache(*params.GetPTable(), qor::dtl::typed_buffer::iterator(1, &buffer));
        EXPECT_EQ(4u, main.mLastUpdate);
        EXPECT_EQ(6u, mVariants[0].mLastUpdate) << "each part is refreshed by the program that laid it out";
        EXPECT_EQ(7u, mVariants[1].mLastUpdate);
        variation.mProgram.reset();
    }
    {
        CFakeProgram main(0x100, 0x3, 2);
        // No sub-programs are set, so there is nothing to choose between and no header is written.
        const CVariation plain(TPixelMode(), &main);
        qor::dtl::typed_buffer buffer;
        plain.AddCache(buffer);
        EXPECT_EQ(2u, buffer.size()) << "without variants the segment is the program's own";
    }
}

TEST_F(VariationCore, DrawPicksTheVariantBySkinPaletteAndFog)
{
    // Only this geometry carries the two extra stream bits. The rows below show that a skin alone
    // is not enough: the rigid geometry stays unskinned with 10 matrices.
    CRefPtr<qor::gal::CGeometry> skinned = MakeGeometry(0x3 | 0x100 | 0x200);
    CRefPtr<qor::gal::CGeometry> rigid = MakeGeometry(0x3);
    // Forty entries cover the largest skin and map counts in the rows.
    std::vector<qor::GMat3x4<float>> matrices(40);
    std::vector<unsigned char> palette(40, 0);
    auto skin = [&](std::uint32_t n) {
        return qor::dtl::TBaseStrideIterator(qor::dtl::TypeId<qor::GMat3x4<float>>(), matrices.data(),
                                             matrices.data() + n, sizeof(qor::GMat3x4<float>),
                                             sizeof(qor::GMat3x4<float>));
    };
    auto map = [&](std::uint32_t n) {
        // Zero gives a null map, and the number of matrices then decides. With a map, its length
        // counts instead: 40 matrices with a map of 20 draw skinned, 10 with a map of 35 do not.
        return qor::dtl::TStrideConstIterator<unsigned char>(n ? palette.data() : nullptr, n);
    };

    struct {
        const char* mName;
        bool mFogMode;
        qor::gal::CGeometry* mGeometry;
        std::uint32_t mSkin;
        std::uint32_t mMap;
        bool mFogOn;
        std::uint32_t mFogType;
        std::uint32_t mExpected; // id of the chosen variant
    } const kCases[] = {
        {"rigid, no fog", false, rigid.get(), 10, 0, false, 0, 10},
        {"skinned geometry without skin", false, skinned.get(), 0, 0, false, 0, 10},
        {"31 entries are skinned", false, skinned.get(), 31, 0, false, 0, 11},
        {"32 entries draw unskinned", false, skinned.get(), 32, 0, false, 0, 10},
        {"33 entries draw unskinned", false, skinned.get(), 33, 0, false, 0, 10},
        {"the map decides the count", false, skinned.get(), 40, 20, false, 0, 11},
        {"a long map too", false, skinned.get(), 10, 35, false, 0, 10},
        {"fog in the mode, off in the device", true, rigid.get(), 0, 0, false, 2, 10},
        {"fog mode 2", true, rigid.get(), 0, 0, true, 2, 13},
        {"fog mode 0, skinned", true, skinned.get(), 4, 0, true, 0, 15},
        {"fog ignored without fog in the mode", false, rigid.get(), 0, 0, true, 1, 10},
    };
    // The expected id is 10 + skinned * slots + fog slot, where the slot is 0 with fog off and
    // mode + 1 otherwise. Fog mode 2 gives 10 + 3 = 13; skinned with mode 0 gives 10 + 4 + 1 = 15.
    // Without fog in the mode there is one slot, so skinned is 11.
    for (const auto& c : kCases) {
        const CVariation variation = WithVariants(c.mFogMode);
        qor::dtl::typed_buffer buffer;
        variation.AddCache(buffer);
        CRecordingStates states;
        states.mFogEnabled = c.mFogOn;
        states.mFogParams.mMode = c.mFogType;
        const qor::CPropTable params = Params(c.mGeometry);
        const qor::gal::CProgramBase* program = nullptr;
        qor::dtl::typed_buffer::const_iterator at;
        ASSERT_TRUE(
            variation.GetProgram(*params.GetPTable(), buffer.begin(), skin(c.mSkin), map(c.mMap), &states, program, at))
            << c.mName;
        ASSERT_NE(nullptr, program) << c.mName;
        EXPECT_EQ(c.mExpected, program->GetProgramID()) << c.mName;
        // The returned position has to be the start stored for that variant. Header entry 0
        // belongs to the main program, so variant i is found at 1 + i.
        EXPECT_EQ(*buffer.get<unsigned short>(1 + (c.mExpected - 10)), at.index()) << c.mName;
    }

    // A fog mode the variants do not cover, and a segment of another layout.
    const CVariation fogged = WithVariants(true);
    qor::dtl::typed_buffer buffer;
    fogged.AddCache(buffer);
    CRecordingStates states;
    states.mFogEnabled = true;
    // The slots end at fog mode 2, so mode 7 has no variant to map to.
    states.mFogParams.mMode = 7;
    const qor::CPropTable params = Params(rigid.get());
    // Starts as a valid program, so the null below proves that a failed lookup clears the output.
    const qor::gal::CProgramBase* program = &mProgramB;
    qor::dtl::typed_buffer::const_iterator at;
    EXPECT_FALSE(fogged.GetProgram(*params.GetPTable(), buffer.begin(), skin(0), map(0), &states, program, at));
    EXPECT_EQ(nullptr, program);
    // The segment begins with a float where the header's unsigned short is expected, so no start
    // can be read from it.
    qor::dtl::typed_buffer foreign;
    ASSERT_GE(foreign.push_back(1.0f), 0);
    EXPECT_FALSE(fogged.GetProgram(*params.GetPTable(), foreign.begin(), skin(0), map(0), nullptr, program, at));
}

} // namespace
} // namespace shadertest
