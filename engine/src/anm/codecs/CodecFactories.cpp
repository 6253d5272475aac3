/*
 * Picks and creates the codec that decodes one animation channel, going by the channel's name and
 * its resource block. The exported factories each fix a storage form and pass control to shared
 * helpers, which check the block, sort the name into a kind and create the codec. Built-in
 * transform names are settled here, while other names are left to the property registry. A null
 * result means that no codec fits, and count then keeps the value the caller gave it.
 */
#include "anm/codecs/CodecFactories.h"

#include "anm/CAnimRes.h"
#include "anm/util/anmGID.h"
#include "anm/codecs/CRawCodec.h"
#include "anm/codecs/CWaveletCodec.h"
#include "anm/util/CPropRegistry.h"
#include "dtl/type_id.h"

namespace qor::anm {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using Vec3 = GVec3<float>;
using Quat = numeric::TQuaternion<float>;

// Positions and scales share the same vector codecs, but stay apart because IdentityFactory
// replaces positions and leaves scales stored.
enum class EKind { Position, Rotation, Scale, Other };

// The built-in names compare by interned identity.
EKind KindOf(const HStr& name)
{
    // A name matched here never reaches the registry in these factories: gid_BonePos gets the
    // built-in vector codec whatever creators its registered type carries.
    if (name == gid_Positions || name == gid_BonePos) return EKind::Position;
    if (name == gid_Rotations || name == gid_BoneRot) return EKind::Rotation;
    if (name == gid_Scales) return EKind::Scale;
    return EKind::Other;
}

const CAnimRes* AnimationOf(const res::CResLock& channel)
{
    const res::CRes* res = channel.GetRes();
    // The static_cast below checks nothing itself, so the type id has to match first.
    if (!res || res->GetTypeId() != dtl::TypeId<CAnimRes>()) return nullptr;
    return static_cast<const CAnimRes*>(res);
}

// The registry's codec of `name`'s value type, or null.
IAnimCodec* RegisteredCodec(const HStr& name, bool interpolated, const CPropRegistry* registry)
{
    if (!registry) return nullptr;
    // FindByName answers an unknown name with the record count, one past the last index, and that
    // value is passed on unfiltered; a name that yields no type ends at the null test.
    const CPropRegistry::TTypeData* type = registry->GetRecordType(registry->FindByName(name));
    if (!type) return nullptr;
    const TCodecCreator create = interpolated ? type->mInterpCodec : type->mStaticCodec;
    // A type may lack the creator for this use; the channel then gets no codec instead of a call
    // through null.
    return create ? create() : nullptr;
}

// What every interpolated factory checks first: the block, its animation
// with at least one sample, and "Data".
bool InterpStart(const res::CResLock& channel, std::uint32_t& samples, std::uint32_t& dataCount)
{
    if (channel.IsEmpty()) return false;
    const CAnimRes* anim = AnimationOf(channel);
    // Refusing zero samples here is what lets the callers divide by the sample count without a
    // test of their own.
    if (!anim || anim->GetSampleCount() == 0) return false;
    const res::CResLock data = channel.DictFind(gid_Data);
    if (data.IsEmpty()) return false;
    // Both outputs are written only after the last check, so a failed start leaves them alone.
    samples = anim->GetSampleCount();
    dataCount = data.GetCount();
    return true;
}

// No animation is looked up, since static data has no sample dimension: the count of "Data" is
// already the result, with nothing to divide by.
bool StaticStart(const res::CResLock& channel, std::uint32_t& dataCount)
{
    if (channel.IsEmpty()) return false;
    const res::CResLock data = channel.DictFind(gid_Data);
    if (data.IsEmpty()) return false;
    dataCount = data.GetCount();
    return true;
}

// Every factory reports through here, which ties count to success: n is dropped when the codec is
// null, even if the block itself passed its checks.
IAnimCodec* Answer(IAnimCodec* codec, std::uint32_t n, std::uint32_t& count)
{
    if (codec) count = n;
    return codec;
}

// TVec and TQuat are the stored element types; the decoded side is Vec3 and Quat for both storage
// forms.
template <class TVec, class TQuat>
IAnimCodec* InterpFactory(std::uint32_t& count, const HStr& name, const res::CResLock& channel,
                          const CPropRegistry* registry)
{
    std::uint32_t samples = 0, dataCount = 0;
    if (!InterpStart(channel, samples, dataCount)) return nullptr;
    IAnimCodec* codec = nullptr;
    switch (KindOf(name)) {
    case EKind::Position:
    case EKind::Scale: codec = CRawCodec<TVec, Vec3>::Create(); break;
    case EKind::Rotation: codec = CRawCodec<TQuat, Quat>::Create(); break;
    // The stored types play no part here, so a registered property gets the same codec from the
    // float and the fixed factory.
    case EKind::Other: codec = RegisteredCodec(name, true, registry); break;
    }
    // "Data" holds the elements of all samples together: 30 elements over 10 samples make a count
    // of 3. The division drops a remainder.
    return Answer(codec, dataCount / samples, count);
}

// Mirrors InterpFactory with the static codecs and the registry's static creator; 30 elements are
// reported as 30, undivided.
template <class TVec, class TQuat>
IAnimCodec* StaticFactory(std::uint32_t& count, const HStr& name, const res::CResLock& channel,
                          const CPropRegistry* registry)
{
    std::uint32_t dataCount = 0;
    if (!StaticStart(channel, dataCount)) return nullptr;
    IAnimCodec* codec = nullptr;
    switch (KindOf(name)) {
    case EKind::Position:
    case EKind::Scale: codec = CRawStaticCodec<TVec, Vec3>::Create(); break;
    case EKind::Rotation: codec = CRawStaticCodec<TQuat, Quat>::Create(); break;
    case EKind::Other: codec = RegisteredCodec(name, false, registry); break;
    }
    return Answer(codec, dataCount, count);
}

// Poses take the head's rest pose as identity: zero positions and identity
// rotations; scales and everything else keep their stored static values.
IAnimCodec* IdentityFactory(std::uint32_t& count, const HStr& name, const res::CResLock& channel,
                            const CPropRegistry* registry, TCodecFactory other)
{
    switch (KindOf(name)) {
    case EKind::Position:
    case EKind::Rotation: {
        std::uint32_t dataCount = 0;
        // The identity codecs are created without the channel, yet "Data" is still required,
        // because its element count is the only source for the reported count.
        if (!StaticStart(channel, dataCount)) return nullptr;
        IAnimCodec* codec =
            KindOf(name) == EKind::Position ? CIdentityPosCodec<float>::Create() : CIdentityRotCodec<float>::Create();
        return Answer(codec, dataCount, count);
    }
    // Scales and registered names depend on the storage form, which the caller chose by passing
    // the matching static factory.
    default: return other(count, name, channel, registry);
    }
}

} // namespace

IAnimCodec* RawFloatInterpFactory(std::uint32_t& count, const HStr& name, const res::CResLock& channel,
                                  const CPropRegistry* registry)
{
    return InterpFactory<Vec3, Quat>(count, name, channel, registry);
}

// Stored elements are fixed-point, but the codecs still deliver float vectors and quaternions, so
// users of the result see no difference from the float factory.
IAnimCodec* RawFixedInterpFactory(std::uint32_t& count, const HStr& name, const res::CResLock& channel,
                                  const CPropRegistry* registry)
{
    return InterpFactory<TFixedVec3, TFixedQuat>(count, name, channel, registry);
}

IAnimCodec* RawFloatStaticFactory(std::uint32_t& count, const HStr& name, const res::CResLock& channel,
                                  const CPropRegistry* registry)
{
    return StaticFactory<Vec3, Quat>(count, name, channel, registry);
}

IAnimCodec* RawFixedStaticFactory(std::uint32_t& count, const HStr& name, const res::CResLock& channel,
                                  const CPropRegistry* registry)
{
    return StaticFactory<TFixedVec3, TFixedQuat>(count, name, channel, registry);
}

IAnimCodec* IdentityFloatFactory(std::uint32_t& count, const HStr& name, const res::CResLock& channel,
                                 const CPropRegistry* registry)
{
    return IdentityFactory(count, name, channel, registry, &RawFloatStaticFactory);
}

// Differs from IdentityFloatFactory in the stored type of scales alone; positions and rotations
// come out as identity either way.
IAnimCodec* IdentityFixedFactory(std::uint32_t& count, const HStr& name, const res::CResLock& channel,
                                 const CPropRegistry* registry)
{
    return IdentityFactory(count, name, channel, registry, &RawFixedStaticFactory);
}

IAnimCodec* WaveletInterpFactory(std::uint32_t& count, const HStr& name, const res::CResLock& channel,
                                 const CPropRegistry* registry)
{
    std::uint32_t samples = 0, dataCount = 0;
    if (!InterpStart(channel, samples, dataCount)) return nullptr;
    const EKind kind = KindOf(name);
    // Registered properties leave before the "Properties" test, so their count comes from the
    // element count whether or not the block has that entry.
    if (kind == EKind::Other) return Answer(RegisteredCodec(name, true, registry), dataCount / samples, count);

    // Without "Properties" the block holds raw fixed-point samples.
    if (channel.DictFind(gid_Properties).IsEmpty()) {
        IAnimCodec* codec =
            kind == EKind::Rotation ? CRawCodec<TFixedQuat, Quat>::Create() : CRawCodec<TFixedVec3, Vec3>::Create();
        return Answer(codec, dataCount / samples, count);
    }
    // From here the count comes from the codec's slots: the length of a compressed stream does not
    // tell how many elements a sample has.
    if (kind == EKind::Rotation) {
        CWaveletRotCodec* codec = CWaveletRotCodec::Create(channel, samples);
        // The argument is evaluated before Answer looks at the codec, so a failed Create needs its
        // own null test; the 0 is then discarded.
        return Answer(codec, codec ? codec->GetSlotCount() : 0, count);
    }
    // Scales arrive here too, as they are three-component vectors like positions.
    CWaveletPosCodec* codec = CWaveletPosCodec::Create(channel, samples);
    return Answer(codec, codec ? codec->GetSlotCount() : 0, count);
}

} // namespace qor::anm
