#pragma once
// The codec factories (signature TCodecFactory, anm/codecs/IAnimCodec.h).
// Each picks the codec of one channel block from the block's sample type
// (which factory is called), from whether the block is animated or static,
// and from the property name it is stored under:
//
//   factory                "Positions",     "Rotations",     "Scales"        any other name
//                          "BonePos"        "BoneRot"
//   RawFloatInterpFactory  CRawCodec vec    CRawCodec quat   as positions    interpolated codec of the name's type
//   RawFloatStaticFactory  static vec       static quat      as positions    static codec of the name's type
//   RawFixedInterpFactory  CRawCodec of     CRawCodec of     as positions    interpolated codec of the name's type
//                          fixed vectors    fixed quats
//   RawFixedStaticFactory  static fixed     static fixed     as positions    static codec of the name's type
//   IdentityFloatFactory   zero vectors     identity quats   RawFloatStaticFactory
//   IdentityFixedFactory   zero vectors     identity quats   RawFixedStaticFactory
//   WaveletInterpFactory   CWaveletPosCodec CWaveletRotCodec as positions    interpolated codec of the name's type
//
// "The name's type" is the value type the animatable property registry
// holds for the name; a name without a record (or without the module)
// gives null. The wavelet factory falls back to the raw fixed-point codecs
// for a block without "Properties".
//
// Every factory answers null for an empty lock and for a block without
// "Data" (found by key). The interpolated factories also need the block to
// live in an animation resource (anm/CAnimRes.h), for its sample count, and
// answer null for an animation of 0 samples (no sample to decode). A wavelet
// block whose "Properties" do not pass the decoder's checks is refused (null).
//
// `count`, set when a codec is answered: interpolated raw codecs the "Data"
// count divided by the sample count; static and identity codecs the "Data"
// count; wavelet codecs "CompressChannels" / 3 (vectors) or / 4 (rotations).

#include "anm/codecs/IAnimCodec.h"

namespace qor::anm {

class CPropRegistry;

[[nodiscard]] IAnimCodec* RawFloatInterpFactory(std::uint32_t& count, const vyn::HashString<vyn::CHStrMgrNS>& name,
                                                const res::CResLock& channel, const CPropRegistry* registry);
[[nodiscard]] IAnimCodec* RawFixedInterpFactory(std::uint32_t& count, const vyn::HashString<vyn::CHStrMgrNS>& name,
                                                const res::CResLock& channel, const CPropRegistry* registry);
[[nodiscard]] IAnimCodec* WaveletInterpFactory(std::uint32_t& count, const vyn::HashString<vyn::CHStrMgrNS>& name,
                                               const res::CResLock& channel, const CPropRegistry* registry);
[[nodiscard]] IAnimCodec* RawFloatStaticFactory(std::uint32_t& count, const vyn::HashString<vyn::CHStrMgrNS>& name,
                                                const res::CResLock& channel, const CPropRegistry* registry);
[[nodiscard]] IAnimCodec* RawFixedStaticFactory(std::uint32_t& count, const vyn::HashString<vyn::CHStrMgrNS>& name,
                                                const res::CResLock& channel, const CPropRegistry* registry);
[[nodiscard]] IAnimCodec* IdentityFloatFactory(std::uint32_t& count, const vyn::HashString<vyn::CHStrMgrNS>& name,
                                               const res::CResLock& channel, const CPropRegistry* registry);
[[nodiscard]] IAnimCodec* IdentityFixedFactory(std::uint32_t& count, const vyn::HashString<vyn::CHStrMgrNS>& name,
                                               const res::CResLock& channel, const CPropRegistry* registry);

} // namespace qor::anm
