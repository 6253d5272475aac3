#pragma once
// The codec manager of one animation: one frame provider
// (anm/codecs/CAnimProvider.h) per name of the animatable property registry
// at the time it is built, in registry order, so that the provider of a
// property sits at the property's registry index (the property id of bind
// lists). Providers 0, 1 and 2 are "Positions", "Rotations" and "Scales".
//
// Players announce themselves per property; a provider holds a frame
// buffer while at least one player plays it:
//   mgr.OnPlayerAdd(index);            // first player: buffer allocated
//   mgr.GetProvider(index)->BuildFrame(position);
//   mgr.OnPlayerRelease(index);        // last player: buffer freed
// An index at or past GetProviderCount() (a property registered after the
// manager was built) is ignored by the indexed calls.
//
// Main thread only.

#include <cstdint>

#include "anm/codecs/CAnimProvider.h"

namespace qor {
class CPropType;
}

namespace qor::anm {

class CAnimRes;
class IAnimParts;

class CCodecMgr {
public:
    // One provider per registry name, each gathering its codecs from
    // `anim`. No providers without the module or without memory.
    CCodecMgr(const CAnimRes& anim, IAnimParts& parts);
    // Destroys the providers in order.
    ~CCodecMgr();
    CCodecMgr(const CCodecMgr&) = delete;
    CCodecMgr& operator=(const CCodecMgr&) = delete;

    // A player more / less for every provider, in order.
    void OnPlayerAdd();
    void OnPlayerRelease();
    // The same for the provider at a registry index.
    void OnPlayerAdd(std::uint32_t index);
    void OnPlayerRelease(std::uint32_t index);
    // The same for providers 0, 1 and 2 (positions, rotations, scales).
    void OnTransformAdd();
    void OnTransformRelease();

    std::uint32_t GetProviderCount() const { return mCount; }
    // The provider at registry index `index`, or null past the providers.
    CAnimProvider* GetProvider(std::uint32_t index) const { return index < mCount ? &mProviders[index] : nullptr; }

    // One value: announces a player to every provider, builds the frame of
    // provider `index` at `sample` unless that is its last position, copies
    // element `offset` into `out` with `type`'s copy, and withdraws the
    // player. False, with `out` unchanged, when the provider does not exist
    // or has no buffer, when `offset` lies outside the buffer, or when the
    // buffer's element size is not `type`'s value size.
    [[nodiscard]] bool SampleChannel(std::uint32_t index, std::uint32_t sample, std::uint32_t offset,
                                     const CPropType* type, void* out);

private:
    CAnimProvider* mProviders = nullptr;
    std::uint32_t mCount = 0;
};

} // namespace qor::anm
