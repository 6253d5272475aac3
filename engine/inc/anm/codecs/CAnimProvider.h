#pragma once
// The frame provider of one animatable property of one animation: it
// gathers the channel codecs of the property from the animation (and its
// head file) and keeps a frame buffer with one value per channel, of the
// property's registered value type. Static codecs fill the buffer once per
// play, animated codecs at every new sample position.
//
//   provider.AddPlayer();            // first player: the buffer is allocated
//   provider.BuildFrame(12.5f);      // statics (once), then the animated channels
//   Use(provider.GetFrame());        // element "Offset" of each channel
//   provider.ReleasePlayer();        // last player: the buffer is freed
//
// Codec choice, per section and block "Type" ("RawFloatSample",
// "RawFixedSample", "WaveletSample"):
//   animation "AnmData"                    sDataFactoryHolder
//   animation "AnmStatic"                  sStaticFactoryHolder (no wavelet)
//   head file "AnmStatic", not a pose      sStaticFactoryHolder
//   head file "AnmStatic", pose            sIdentityFactoryHolder
// Static codecs run in the order head file, then animation, and before the
// animated ones: where two blocks name one element, the later one wins.
//
// A provider is never copied: it owns its frame buffer and its per-channel
// codecs. Main thread only.

#include <cstdint>

#include "anm/codecs/IAnimCodec.h"
#include "anm/util/TArray.h"
#include "dtl/vector.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {

class CAnimRes;
class IAnimParts;

class CAnimProvider {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    // One codec with the channel block it decodes.
    struct TItem {
        IAnimCodec* mCodec = nullptr;
        std::uint32_t mBlock = 0;             // node index of the block in its document
        const res::CRes* mDocument = nullptr; // the animation or its head file
    };
    using TItems = dtl::vector<TItem>;

    // Indices of the factory tables, by sample type.
    enum EFactoryType : std::uint32_t {
        eRawFloatSample = 0,
        eRawFixedSample = 1,
        eWaveletSample = 2,
        eUnknownSample = 3
    };
    static constexpr std::uint32_t kFactoryCount = 3;
    // Channels write frame elements through signed 16-bit "Offset" values:
    // a frame never needs more elements than these reach.
    static constexpr std::uint32_t kMaxFrameElements = 0x8000;
    static const TCodecFactory sDataFactoryHolder[kFactoryCount];
    static const TCodecFactory sStaticFactoryHolder[kFactoryCount];
    static const TCodecFactory sIdentityFactoryHolder[kFactoryCount];

    // An idle provider of no property / of `property` over the module parts
    // `parts` (its property registry and head files; none: no codecs of
    // registered types, no head file, no buffer): no codecs, 0 channels,
    // last position 0, statics pending, play count 0.
    CAnimProvider();
    CAnimProvider(const HStr& property, IAnimParts* parts);
    // UnInitialize, then both lists are emptied.
    ~CAnimProvider();
    CAnimProvider(const CAnimProvider&) = delete;
    CAnimProvider& operator=(const CAnimProvider&) = delete;

    // 0, 1 or 2 for "RawFloatSample", "RawFixedSample", "WaveletSample"; 3 otherwise.
    static std::uint32_t GetFactoryTypeByName(const HStr& name);

    // Gathers the property's codecs: the head file's "AnmStatic" (when
    // "AnmHeader" is a file id that the parts can load), then
    // the animation's "AnmData" and "AnmStatic".
    void InitFromRes(const CAnimRes& anim);
    // The codec of `section`'s block for the property, made by the factory
    // of `table` for the block's "Type", appended to `list`. Nothing for a
    // missing block, an unknown "Type" or an empty table slot.
    void InitData(const res::CResLock& section, const TCodecFactory* table, TItems& list);
    // Makes the codec of `block` with `factory` (handed the parts' property
    // registry) and appends it; the channel
    // count grows by the factory's count. Nothing for an empty block, a null
    // codec, or a count that would not fit (the codec is then released).
    void AddCodec(TItems& list, const res::CResLock& block, TCodecFactory factory);

    // Starts play: the animated codecs hear of it, and a buffer of channel
    // count (at most kMaxFrameElements) x the property's value size is
    // allocated (runtime allocator, category 2) and zeroed; last position -1; statics pending. Without a
    // registered type, without channels or without memory there is no
    // buffer. A buffer from an earlier start is freed first.
    void OnBeginPlay();
    // Ends play: the animated codecs hear of it, the buffer is freed; last position -1.
    void OnEndPlay();
    // Fills the buffer at `position` (samples): the static codecs first when
    // pending, then every animated codec. Does nothing without a buffer.
    // Callers skip it when GetLastPosition() is already `position`.
    // Animated channels are read and checked once per play and buffer
    // (IAnimCodec::PlanChannel) and decoded through that plan while their
    // document keeps the same data block; any change of the codec list, the
    // buffer or the document's data plans again.
    void BuildFrame(float position);
    // Ends play and releases the animated codecs (the static ones are shared).
    void UnInitialize();

    // Play counting: the first player starts play, the last one ends it. A
    // release without a player is ignored (the count never goes negative).
    void AddPlayer();
    void ReleasePlayer();

    const HStr& GetProperty() const { return mProperty; }
    std::uint32_t GetChannelCount() const { return mChannelCount; }
    // The frame buffer: data, element count, element size; empty while idle.
    const TArray<void>& GetFrame() const { return mFrame; }
    bool IsPlaying() const { return mFrame.mData != nullptr; }
    float GetLastPosition() const { return mLastPosition; }
    std::int32_t GetPlayCount() const { return mPlayCount; }
    bool AreStaticsPending() const { return mStaticsPending; }
    // The two lists, also for handing to InitData and AddCodec.
    TItems& GetAnimatedCodecs() { return mAnimated; }
    TItems& GetStaticCodecs() { return mStatic; }
    const TItems& GetAnimatedCodecs() const { return mAnimated; }
    const TItems& GetStaticCodecs() const { return mStatic; }

private:
    // An animated codec's channel planned for the present buffer, with what
    // the plan was made from.
    struct TItemPlan {
        TItem mItem;
        const void* mBlock = nullptr; // the document's data block
        std::uint32_t mNodeCount = 0;
        std::uint32_t mDataSize = 0;
        TChannelPlan mPlan;
        bool mPlanned = false; // false: the codec decodes through GetFrame
    };

    void FreeFrame();
    void DropPlans() { mPlans.clear(); }
    void MakePlans();
    bool PlanHolds(const TItem& item, const TItemPlan& plan) const;

    HStr mProperty;
    IAnimParts* mParts = nullptr;
    std::uint32_t mChannelCount = 0;
    TArray<void> mFrame;
    float mLastPosition = 0.0f;
    TItems mAnimated;
    TItems mStatic;
    bool mStaticsPending = true;
    std::int32_t mPlayCount = 0;
    // One per animated codec when made (empty otherwise), for the buffer's
    // present element count and size.
    dtl::vector<TItemPlan> mPlans;
};

} // namespace qor::anm
