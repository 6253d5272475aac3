#pragma once
// Where the animation resource and the property registry meet the channel
// codecs and the codec manager, which live in the module's codec layer.
//
// Until that layer installs its entries, the defaults below do nothing:
// animations build no codec manager (and therefore sample nothing), and the
// registry's built-in value types carry no raw codec creators. The codec
// layer fills gAnimCodecLink with its own functions; tests install fakes.

#include <cstdint>

namespace qor {
class CPropType;
}

namespace qor::anm {

class CAnimRes;
class CCodecMgr;
class IAnimCodec;

// The static Create() of a shared raw codec.
using TCodecCreator = IAnimCodec* (*)();

struct TCodecCreators {
    TCodecCreator mInterp = nullptr; // decodes "AnmData" channels of the type
    TCodecCreator mStatic = nullptr; // decodes "AnmStatic" channels of the type
};

struct TAnimCodecLink {
    // Builds the codec manager of an animation whose update succeeded, in
    // memory of the runtime allocator (category 2). Null: the animation has
    // no codec manager.
    CCodecMgr* (*mCreateCodecMgr)(CAnimRes& anim);
    // Destroys and frees a codec manager made by mCreateCodecMgr; never
    // called with null.
    void (*mDestroyCodecMgr)(CCodecMgr* mgr);
    // One channel value: announces a player to the manager, has the provider
    // at `provider` (a registry index) build its frame at `sample` unless its
    // last built position already is `sample`, copies the value at
    // `offset` into `out` with `type`'s copy, and withdraws the player. False
    // when the provider does not exist, has no buffer, or `offset` lies
    // outside its buffer (nothing is written then).
    bool (*mSampleChannel)(CCodecMgr& mgr, std::uint32_t provider, std::uint32_t sample, std::uint32_t offset,
                           const CPropType* type, void* out);
    // The raw codec creators of one of the registry's built-in value types
    // (float, byte vector, vector, matrix, quaternion), by its property type.
    TCodecCreators (*mBuiltinRawCodecs)(const CPropType* valueType);
};

extern TAnimCodecLink gAnimCodecLink;

// The do-nothing entries, for code that restores the defaults.
TAnimCodecLink DefaultAnimCodecLink();

} // namespace qor::anm
