#pragma once
// Channel codecs: what turns a channel block of an animation into values at
// a sample position.
//
// An animation stores its samples per property name, under "AnmData"
// (values that change over the samples) and "AnmStatic" (one value for the
// whole animation); each name maps to one channel block:
//   "Type"    id naming the sample type, read by the provider
//   "Data"    binary array of stored samples (second entry of the block)
//   "Offset"  binary array of signed 16-bit frame-buffer indices, one per
//             value of a sample (third entry of the block)
// The codecs read "Data" and "Offset" by position, so a writer keeps them
// second and third. Value i of a sample goes to frame-buffer element
// "Offset"[i].
//
// A factory picks the codec of one channel (anm/codecs/CodecFactories.h);
// the provider that owns the frame buffer (anm/codecs/CAnimProvider.h)
// calls the codec.

#include <cstdint>

#include "anm/util/TArray.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {

class CPropRegistry;

// A channel's arrays read and checked once for one frame buffer, so that a
// provider playing the channel for many frames decodes without walking the
// block again (IAnimCodec::PlanChannel). The pointers address the channel's
// document: the plan holds only while that document keeps its data block
// and the frame buffer stays the same.
struct TChannelPlan {
    const unsigned char* mData = nullptr;    // first stored sample
    const unsigned char* mOffsets = nullptr; // "Offset": signed 16-bit slots
    std::uint32_t mCount = 0;                // values per sample ("Offset" count), at least 1
    std::uint32_t mSamples = 0;              // whole samples in "Data", at least 1
    bool mInside = false;                    // every slot lies inside the frame
    bool mDense = false;                     // and value i goes to slot i
};

class IAnimCodec {
public:
    virtual ~IAnimCodec() = default;
    // The owning provider starts playing; `count` is its number of values
    // per frame.
    virtual void OnBeginPlay(std::uint32_t count) = 0;
    // The provider's last player stopped: drop what was cached.
    virtual void OnEndPlay() = 0;
    // The provider no longer needs the codec: a codec made for one channel
    // deletes itself, a shared one does nothing.
    virtual void Release() = 0;
    // Writes the channel's values at `position` (in samples) into `frame`,
    // whose elements have the size of the provider's property type. Values
    // whose "Offset" index lies outside the frame's element count, or that
    // the channel's data does not hold, are not written; a position that is
    // not a number reads as 0.
    virtual void GetFrame(TArray<void>& frame, const res::CResLock& channel, float position) const = 0;
    // Reads and checks the channel for `frame` once: true, with `plan`
    // filled, when GetPlannedFrame(frame, plan, p) then writes exactly what
    // GetFrame(frame, channel, p) would for every p. False (the default)
    // when the codec has no planned form or the channel writes nothing;
    // callers then use GetFrame.
    virtual bool PlanChannel(const TArray<void>& frame, const res::CResLock& channel, TChannelPlan& plan) const
    {
        (void)frame;
        (void)channel;
        (void)plan;
        return false;
    }
    // GetFrame through a plan made by PlanChannel for this very frame buffer
    // while the channel's document still holds the same data.
    virtual void GetPlannedFrame(TArray<void>& frame, const TChannelPlan& plan, float position) const
    {
        (void)frame;
        (void)plan;
        (void)position;
    }
};

// A codec factory: the codec of the channel block `channel`, stored under
// the property name `name`, or null when the channel cannot be decoded.
// `count` receives the number of values per sample that the channel adds to
// the provider's frame. Properties other than positions, rotations and
// scales decode through the raw codecs that `registry` gives their value
// type (none without a registry).
using TCodecFactory = IAnimCodec* (*)(std::uint32_t& count, const vyn::HashString<vyn::CHStrMgrNS>& name,
                                      const res::CResLock& channel, const CPropRegistry* registry);

} // namespace qor::anm
