// Variations: a program with its pixel mode, the skinning and fog variants,
// and the variation's segment of an instance's parameter cache.
#include "gal/Variation.h"

#include "gal/Geometry.h"
#include "gal/PPProgramDesc.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/SkinStreams.h"
#include "gal/base/StateManagerBase.h"
#include "vyn/ptable/ptable.h"
#include "vyn/strings/crc32.h"

namespace qor::gal {

namespace {

// The variant records the sub-programs are built from, in their order.
struct TVariant {
    bool mAlphaTest;
    bool mSkinning;
    std::uint32_t mFog;
    std::uint32_t mAlphaFunc;
};

// The 16-bit value of element i of the buffer, when it is one.
bool ReadShort(const dtl::typed_buffer& buffer, std::uint32_t i, std::uint32_t& value)
{
    const unsigned short* p = buffer.get<unsigned short>(i);
    if (!p) return false;
    value = *p;
    return true;
}

// The geometry held by the "Geometry" parameter (slot 0); null when the
// table is empty or slot 0 holds something else.
const CGeometry* GeometryOf(const ptable& params)
{
    if (params.size() == 0) return nullptr;
    using TGeometryRef = dtl::CRefPtrConst<CGeometry>;
    if (!IsPropTypeOf<TGeometryRef>(params.mRaw.type(0))) return nullptr;
    const auto* ref = static_cast<const TGeometryRef*>(params.mRaw.value(0));
    return ref ? ref->get() : nullptr;
}

} // namespace

CVariation::CVariation() { _Init(TPixelMode()); }

CVariation::CVariation(const TPixelMode& mode, const CProgramBase* program)
{
    _Init(mode);
    _SetProgram(TProgramRef(program));
}

CVariation::CVariation(const TProgramRef& program, const TPixelMode& mode)
{
    _Init(mode);
    _SetProgram(program);
}

CVariation::CVariation(CShader* shader, const CFPProgramDesc& desc, const TPixelMode& mode)
{
    _Init(mode);
    _SetProgram(shader, desc);
}

CVariation::CVariation(CShader* shader, const CPPProgramDesc& desc, const TPixelMode& mode)
{
    _Init(mode);
    _SetProgram(shader, desc, mode);
}

CVariation::CVariation(CShader* shader, const res::CResLock& program, const TPixelMode& mode)
{
    _Init(mode);
    CPPProgramDesc desc;
    if (desc.LoadFromCompiledProgram(program)) _SetProgram(shader, desc, mode);
}

void CVariation::_Init(const TPixelMode& mode)
{
    mProgram.reset();
    // Alpha test and colour mask are carried by the programs (or not at all),
    // so two modes differing only there give the same stored mode and id.
    mPixelMode =
        TPixelMode(mode.mDepthWrite, mode.mDepthFunc, mode.mBlendMode, false, TPixelMode::Equal, 1.0f, mode.mCullFace,
                   0xFFFFFFFFu, mode.mStencilEnabled, mode.mFrontStencil, mode.mBackStencil, mode.mFog);
    unsigned char image[TPixelMode::kImageSize];
    mPixelMode.ComputeImage(image);
    mID = ~vyn::UpdateCRC32(0u, image, TPixelMode::kImageSize);
}

void CVariation::_SetProgram(const TProgramRef& program)
{
    mProgram = program;
    if (mProgram) mID ^= mProgram->GetProgramID();
}

void CVariation::_SetProgram(CShader* shader, const CFPProgramDesc& desc)
{
    CRenderManager* manager = shader ? shader->GetRenderManager() : nullptr;
    if (!manager) return;
    _SetProgram(manager->GetProgram(shader, desc));
}

std::uint32_t CVariation::ComputeBits(bool alphaTest, bool skinning, std::uint32_t fog, std::uint32_t alphaFunc)
{
    return (alphaTest ? alphaFunc * 16u + 1u : 0u) + (fog & 3u) * 4u + (skinning ? 2u : 0u);
}

void CVariation::_SetProgram(CShader* shader, const CPPProgramDesc& desc, const TPixelMode& mode)
{
    CRenderManager* manager = shader ? shader->GetRenderManager() : nullptr;
    if (!manager) return;
    mProgram = manager->GetProgram(shader, desc, 0u);
    if (mProgram) mID ^= mProgram->GetProgramID();

    TVariant variants[8];
    std::uint32_t count = 1;
    variants[0] = {mode.mAlphaTest, false, 0u, mode.mAlphaTest ? static_cast<std::uint32_t>(mode.mAlphaFunc) : 0u};
    if (mPixelMode.mFog) {
        for (std::uint32_t f = 1; f < 4; ++f) variants[f] = variants[0];
        for (std::uint32_t f = 0; f < 4; ++f) variants[f].mFog = f;
        count = 4;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        variants[count + i] = variants[i];
        variants[count + i].mSkinning = true;
    }
    count *= 2;

    mSubPrograms.clear();
    if (!mSubPrograms.resize(count)) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        const TVariant& v = variants[i];
        mSubPrograms[i] =
            manager->GetProgram(shader, desc, ComputeBits(v.mAlphaTest, v.mSkinning, v.mFog, v.mAlphaFunc));
    }
}

bool CVariation::_SubStart(const dtl::typed_buffer& buffer, std::uint32_t b, std::uint32_t k,
                           std::uint32_t& start) const
{
    // The segment must be the one this variation laid out: a header of n + 1
    // followed by n offsets, each pointing inside the buffer.
    const std::uint32_t n = mSubPrograms.size();
    std::uint32_t header = 0;
    if (!ReadShort(buffer, b, header) || header != n + 1) return false;
    std::uint32_t offset = 0;
    if (k == n) {
        offset = header; // the main program's part
    } else if (k > n || !ReadShort(buffer, b + 1 + k, offset)) {
        return false;
    }
    if (offset < header || b + offset > buffer.size()) return false;
    start = b + offset;
    return true;
}

void CVariation::AddCache(dtl::typed_buffer& buffer) const
{
    const std::uint32_t n = mSubPrograms.size();
    if (n == 0) {
        if (mProgram) mProgram->AddCache(buffer);
        return;
    }
    const std::uint32_t b = buffer.size();
    const unsigned short zero = 0;
    for (std::uint32_t i = 0; i <= n; ++i)
        if (buffer.push_back(zero) < 0) return;
    auto setShort = [&buffer](std::uint32_t i, std::uint32_t value) {
        const auto v = static_cast<unsigned short>(value);
        buffer.set(i, dtl::TTypedInfo<unsigned short>::Get(), &v);
    };
    setShort(b, buffer.size() - b);
    if (mProgram) mProgram->AddCache(buffer);
    for (std::uint32_t j = 0; j < n; ++j) {
        setShort(b + 1 + j, buffer.size() - b);
        if (mSubPrograms[j]) mSubPrograms[j]->AddCache(buffer);
    }
}

void CVariation::UpdateCache(const ptable& params, const dtl::typed_buffer::iterator& it) const
{
    const std::uint32_t n = mSubPrograms.size();
    if (n == 0) {
        if (mProgram) mProgram->UpdateCache(params, it);
        return;
    }
    if (!it.buffer()) return;
    const dtl::typed_buffer& buffer = *it.buffer();
    std::uint32_t start = 0;
    if (mProgram && _SubStart(buffer, it.index(), n, start))
        mProgram->UpdateCache(params, dtl::typed_buffer::iterator(start, it.buffer()));
    // Each part is refreshed by the program that laid it out, so that a
    // program keeping cached values finds its own layout.
    for (std::uint32_t j = 0; j < n; ++j)
        if (mSubPrograms[j] && _SubStart(buffer, it.index(), j, start))
            mSubPrograms[j]->UpdateCache(params, dtl::typed_buffer::iterator(start, it.buffer()));
}

std::uint32_t CVariation::GetParamsID(const ptable& params, const dtl::typed_buffer::const_iterator& it) const
{
    if (!mProgram) return 0;
    const std::uint32_t n = mSubPrograms.size();
    if (n == 0) return mProgram->GetParamsID(params, it);
    std::uint32_t start = it.index();
    // A segment this variation did not lay out is read from its start.
    if (it.buffer() && !_SubStart(*it.buffer(), it.index(), n, start)) start = it.index();
    return mProgram->GetParamsID(params, dtl::typed_buffer::const_iterator(start, it.buffer()));
}

std::uint32_t CVariation::GetStreams() const
{
    if (!mProgram) return 0;
    std::uint32_t streams = mProgram->GetStreams();
    for (const TProgramRef& sub : mSubPrograms)
        if (sub) streams |= sub->GetStreams();
    return streams;
}

bool CVariation::GetProgram(const ptable& params, const dtl::typed_buffer::const_iterator& it,
                            const dtl::TBaseStrideIterator& skin,
                            const dtl::TStrideConstIterator<unsigned char>& paletteToMesh, CStateManagerBase* states,
                            const CProgramBase*& program, dtl::typed_buffer::const_iterator& programIt) const
{
    programIt = it;
    program = mProgram.get();

    const CGeometry* geometry = GeometryOf(params);
    const bool skinned = geometry && (geometry->mVertexFormat & kSkinStreamBits) == kSkinStreamBits && !skin.empty();

    const std::uint32_t n = mSubPrograms.size();
    if (n == 0) return program != nullptr;

    std::uint32_t half = 0;
    if (skinned) {
        const std::uint32_t count = paletteToMesh.empty() ? skin.size() : paletteToMesh.size();
        half = count > kMaxSkinPalette ? 0 : n / 2;
    }
    std::uint32_t fog = 0;
    if (mPixelMode.mFog && states && states->mFogEnabled) fog = states->mFogParams.mMode + 1;
    const std::uint32_t k = half + fog;

    std::uint32_t start = 0;
    if (k >= n / 2 + half || !it.buffer() || !_SubStart(*it.buffer(), it.index(), k, start)) {
        // A fog mode the variants do not cover, or a segment this variation
        // did not lay out: nothing to draw with.
        program = nullptr;
        return false;
    }
    program = mSubPrograms[k].get();
    programIt = dtl::typed_buffer::const_iterator(start, it.buffer());
    return program != nullptr;
}

} // namespace qor::gal
