#pragma once
// What the animation resource and the property registry use of the channel
// codecs: building and destroying an animation's codec manager, sampling one
// channel value, and the raw codecs of the registry's built-in value types.
//
// The module root is handed one when it is made (anm::CAPI::Create) and passes
// it on to the registry it builds and to the animations it loads. The codec
// layer implements it (anm/codecs/AnimCodecLayer.h); tests pass their own.

#include <cstdint>

namespace qor {
class CPropType;
}

namespace qor::anm {

class CAnimRes;
class CCodecMgr;
class IAnimCodec;
class IAnimParts;

// The static Create() of a shared raw codec.
using TCodecCreator = IAnimCodec* (*)();

struct TCodecCreators {
    TCodecCreator mInterp = nullptr; // decodes "AnmData" channels of the type
    TCodecCreator mStatic = nullptr; // decodes "AnmStatic" channels of the type
};

class IAnimCodecs {
public:
    virtual ~IAnimCodecs() = default;

    // Builds the codec manager of an animation whose update succeeded, in
    // memory of the runtime allocator (category 2), over the module parts the
    // animation was parsed with. Null: the animation has no codec manager.
    virtual CCodecMgr* CreateCodecMgr(CAnimRes& anim, IAnimParts& parts) = 0;
    // Destroys and frees a codec manager made by CreateCodecMgr; never
    // called with null.
    virtual void DestroyCodecMgr(CCodecMgr* mgr) = 0;
    // One channel value: announces a player to the manager, has the provider
    // at `provider` (a registry index) build its frame at `sample` unless its
    // last built position already is `sample`, copies the value at `offset`
    // into `out` with `type`'s copy, and withdraws the player. False when the
    // provider does not exist, has no buffer, or `offset` lies outside its
    // buffer (nothing is written then).
    [[nodiscard]] virtual bool SampleChannel(CCodecMgr& mgr, std::uint32_t provider, std::uint32_t sample,
                                             std::uint32_t offset, const CPropType* type, void* out) = 0;
    // The raw codec creators of one of the registry's built-in value types
    // (float, byte vector, vector, matrix, quaternion), by its property type.
    virtual TCodecCreators BuiltinRawCodecs(const CPropType* valueType) = 0;
};

} // namespace qor::anm
