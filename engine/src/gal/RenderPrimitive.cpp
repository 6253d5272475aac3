#include "gal/RenderPrimitive.h"

#include <cstring>

#include "gal/Geometry.h"
#include "gal/RenderAPI.h"
#include "gal/Variation.h"
#include "gal/base/ProgramBase.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/StateManagerBase.h"
#include "vyn/ptable/CPropType.h"
#include "vyn/ptable/ptable.h"

namespace qor::gal {

namespace {

const char* const kStreamNames[kStreamCount] = {"Index",  "Position", "Normal", "Tangent", "BiTangent", "Color0",
                                                "TexUV0", "TexUV1",   "Bone",   "Weight",  "SkinRot"};

// The value of the table's first entry when it holds a geometry reference.
const CGeometry* FirstGeometry(const ptable& params)
{
    if (params.size() == 0) return nullptr;
    if (!IsPropTypeOf<dtl::CRefPtrConst<CGeometry>>(params.mRaw.type(0))) return nullptr;
    const auto* ref = static_cast<const dtl::CRefPtrConst<CGeometry>*>(params.mRaw.value(0));
    return ref ? ref->get() : nullptr;
}

// The values' bytes one after another, mixed four at a time into one key:
// only whether two keys are equal counts (the batcher ranks draws by where a
// key first comes, never by its value), and this runs for every queued draw,
// where a byte-wise checksum cost more than the rest of the record. Every
// step is one-to-one in the running state, so records that differ in a
// single four-byte word (draws of neighbouring objects: their matrix
// pointers differ in the low word alone) never share a key.
// A key can be carried on from a part already mixed (`h`, a JoinedKey of
// values whose size is a multiple of four): the values of the part then
// come first.
template <class... T> std::uint32_t JoinedKeyFrom(std::uint32_t h, const T&... values)
{
    constexpr unsigned int kSize = (sizeof(T) + ...);
    unsigned char bytes[(kSize + 3) / 4 * 4] = {};
    unsigned int at = 0;
    ((std::memcpy(bytes + at, &values, sizeof(T)), at += static_cast<unsigned int>(sizeof(T))), ...);
    for (unsigned int i = 0; i < sizeof bytes; i += 4) {
        std::uint32_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        h = (h ^ word) * 0x9E3779B1u;
        h ^= h >> 15;
    }
    return h;
}

template <class... T> std::uint32_t JoinedKey(const T&... values) { return JoinedKeyFrom(0x811C9DC5u, values...); }

} // namespace

const char* GetStreamReportName(unsigned int stream) { return stream < kStreamCount ? kStreamNames[stream] : nullptr; }

unsigned int FormatMissingStreams(char* buffer, unsigned int size, std::uint32_t required, std::uint32_t bound)
{
    if (!buffer || size == 0) return 0;
    unsigned int n = 0;
    auto put = [&](const char* text) {
        for (; *text && n + 1 < size; ++text) buffer[n++] = *text;
    };
    put("Mesh doesn't have required streams!!\n");
    put("Missing [ ");
    const std::uint32_t missing = required & ~bound;
    for (unsigned int s = 0; s < kStreamCount; ++s) {
        if (missing & (1u << s)) {
            put(kStreamNames[s]);
            put(" ");
        }
    }
    put("]\n");
    buffer[n] = '\0';
    return n;
}

dtl::TStrideConstIterator<unsigned char> SubsetBonePalette(const CGeometry* geometry, unsigned int subset)
{
    if (!geometry || subset >= geometry->GetSubSetCount()) return dtl::TStrideConstIterator<unsigned char>();
    return geometry->GetSubSet(subset).GetPalette();
}

CRenderPrimitive::CRenderPrimitive(const ptable& params, const dtl::typed_buffer::const_iterator& data,
                                   const CVariation& variation, const GMat3x4<float>* object,
                                   const GMat3x4<float>* world2cam, const GMat4x4<float>* cam2view,
                                   dtl::TBaseStrideIterator skin, unsigned int subset, const char* userData)
    : mParams(&params), mData(data), mVariation(&variation), mObject(object), mWorld2Cam(world2cam),
      mCam2View(cam2view), mSkin(skin), mSubset(subset), mGeometry(FirstGeometry(params)), mUserData(userData), mID(0),
      mLayoutKey(0)
{
    mPalette = SubsetBonePalette(mGeometry, mSubset);
    if (mPalette.mBegin == mPalette.mEnd) mPalette.mBegin = mPalette.mEnd = nullptr;

    mID = TransformKeyWith(mObject);

    mLayoutKey = mSkin.size() * 256u + mPalette.size();
}

std::uint32_t CRenderPrimitive::TransformKeyPrefix() const
{
    static_assert((sizeof mSkin.mBegin + sizeof mWorld2Cam + sizeof mCam2View + sizeof mPalette.mTypeId +
                   sizeof mPalette.mBegin + sizeof mPalette.mEnd + sizeof mPalette.mStride +
                   sizeof mPalette.mElementSize) %
                          4 ==
                      0,
                  "the prefix is whole words, so the object matrix can carry it on");
    return JoinedKey(mSkin.mBegin, mWorld2Cam, mCam2View, mPalette.mTypeId, mPalette.mBegin, mPalette.mEnd,
                     mPalette.mStride, mPalette.mElementSize);
}

std::uint32_t CRenderPrimitive::TransformKey(std::uint32_t prefix, const GMat3x4<float>* object)
{
    return JoinedKeyFrom(prefix, object);
}

std::uint32_t CRenderPrimitive::TransformKeyWith(const GMat3x4<float>* object) const
{
    return TransformKey(TransformKeyPrefix(), object);
}

const CGeometry* CRenderPrimitive::GeometryOf(const ptable& params) { return FirstGeometry(params); }

dtl::TStrideConstIterator<GMat3x4<float>> CRenderPrimitive::GetSkinForProgram() const
{
    if (mSkin.is<GMat3x4<float>>()) return dtl::TStrideConstIterator<GMat3x4<float>>(mSkin);
    return dtl::TStrideConstIterator<GMat3x4<float>>();
}

bool CRenderPrimitive::Bind(CStateManagerBase* states) const
{
    if (!states || !mVariation || !mParams) return false;
    const TPixelMode& mode = mVariation->GetPixelMode();
    if (states->GetPixelMode().mID != mode.mID) states->_SetPixelMode(mode);

    const CProgramBase* program = nullptr;
    dtl::typed_buffer::const_iterator programData;
    const bool found = mVariation->GetProgram(*mParams, mData, mSkin, mPalette, states, program, programData);
    // A program whose values cannot be sent must not draw with what the
    // previous draw left.
    if (found && program && !states->Bind(program, *mParams, programData)) return false;
    return found;
}

bool CRenderPrimitive::Draw(int first, int last, CRenderTargetBase* target) const
{
    if (first == last) return true;
    CStateManagerBase* states = target ? target->GetStateManager() : nullptr;
    const CProgramBase* program = states ? states->GetProgram() : nullptr;
    // Nothing bound (a failed Bind): there is nothing to draw with.
    if (!program) return false;

    const std::uint32_t required = program->mStreams;
    const std::uint32_t bound = states->GetBoundStreams();
    if ((required & bound) == required) {
        // The program finds its per-instance cache (the skinning cache) at
        // the start of its own part of the variation's segment, the position
        // Bind gave it.
        dtl::typed_buffer::const_iterator programData = mData;
        const CProgramBase* chosen = nullptr;
        const bool found = mVariation && mParams &&
                           mVariation->GetProgram(*mParams, mData, mSkin, mPalette, states, chosen, programData);
        if (!found || chosen != program) programData = mData;
        return program->Draw(first, last, mObject, mWorld2Cam, mCam2View, GetSkinForProgram(), mPalette, programData,
                             target);
    }

    char report[160];
    FormatMissingStreams(report, sizeof report, required, bound);
    CRenderAPI::mError = dtl::string(report);
    return false;
}

} // namespace qor::gal
