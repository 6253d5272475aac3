#pragma once
// Wavelet channel codecs: interpolated position ("Positions", "BonePos",
// "Scales") and rotation ("Rotations", "BoneRot") channels stored with
// sample type "WaveletSample". Each scalar component is decoded by the
// wavelet decoder (anm/codecs/CWaveletDecoder.h); decoding yields one
// aligned pair of samples (2k, 2k + 1) for all components at once, and the
// pair stays cached in the codec, so a player stepping through the samples
// decodes every pair once.
//
// The channel block holds, besides "Data" (second entry) and "Offset"
// (third), a dictionary "Properties" with "CompressChannels" (3 per vector
// slot, 4 per rotation slot), "NumAproximations" (1 or a power of two),
// "HuffSize" (16-byte code groups), "HuffCode" (symbols: 32-bit for
// positions, 16-bit for rotations) and "QuantizedRadix" (fraction bits).
//
// Each codec belongs to one channel of one provider: Create allocates it
// (runtime allocator, category 2) and Release destroys it. The codec keeps
// views into the animation's data block; GetFrame writes nothing when the
// lock it is handed no longer shows the "Data" it was made from.
//
// Main thread only: GetFrame is const for the provider but changes the
// cached pair.

#include <cstdint>

#include "anm/codecs/CWaveletDecoder.h"
#include "anm/codecs/IAnimCodec.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor::anm {

// TInt: stored integer type; T: output value (K floats).
template <class TInt, class T, std::uint32_t K> class CWaveletCodecBase : public IAnimCodec {
public:
    using TDecoder = CWaveletDecoder<TInt, float>;
    static constexpr std::uint32_t kComponents = K;

    void OnBeginPlay(std::uint32_t) override {}
    // Drops the channel states and the cached pair.
    void OnEndPlay() override { mDecoder.Reset(); }

    // c = the position's sample, f its fraction. Decodes the pair of c
    // unless c is in the cached pair. With f > 0: from the even sample,
    // mix(even, odd, f); from the odd sample, that sample is written, the
    // next pair decoded (and kept), and the slots mixed towards its even
    // sample. Without a fraction, the sample itself. Rotations mix along
    // the shorter arc and are normalised; exact samples are not. Positions
    // past the last sample read the last sample, a position that is not a
    // number reads sample 0.
    void GetFrame(TArray<void>& frame, const res::CResLock& channel, float position) const override;

    // The cached pair's even (index 0) or odd (index 1) values into the slots.
    void CopyFrame(TArray<T>& frame, const res::CResLock& channel, std::uint32_t index) const;
    // mix(even, odd, t) into the slots.
    void LerpFrame(TArray<T>& frame, const res::CResLock& channel, float t) const;
    // Each slot becomes mix(its current value, even or odd value, t).
    void LerpFrame(TArray<T>& frame, const res::CResLock& channel, std::uint32_t index, float t) const;

    // Output values per sample: CompressChannels / K.
    std::uint32_t GetSlotCount() const { return mDecoder.GetChannelCount() / K; }
    const TDecoder& GetDecoder() const { return mDecoder; }

protected:
    CWaveletCodecBase() = default;
    ~CWaveletCodecBase() override = default;

    // Reads "Properties" and "Data" of `channel` into the decoder; false
    // when "Properties" is missing or lacks a key, an array is not a whole
    // number of its elements, or the decoder refuses the channel.
    [[nodiscard]] bool Init(const res::CResLock& channel, std::uint32_t sampleCount);

    template <class TCodec>
    [[nodiscard]] static TCodec* CreateOf(const res::CResLock& channel, std::uint32_t sampleCount);
    template <class TCodec> static void Destroy(TCodec* codec);

private:
    // Whether `channel` still shows the "Data" the decoder reads.
    bool SameData(const res::CResLock& channel) const;
    // The slot's value of the cached pair.
    T Value(std::uint32_t slot, std::uint32_t index) const;
    [[nodiscard]] bool Decode(std::uint32_t sample) const;

    template <class TOp> void ForEachSlot(TArray<T>& frame, const res::CResLock& channel, TOp op) const;

    mutable TDecoder mDecoder;
};

class CWaveletPosCodec final : public CWaveletCodecBase<std::int32_t, GVec3<float>, 3> {
public:
    // A new codec for the channel block `channel` of an animation of
    // `sampleCount` samples; null when the block has no "Properties", when
    // they are refused, or when memory runs out.
    [[nodiscard]] static CWaveletPosCodec* Create(const res::CResLock& channel, std::uint32_t sampleCount);

    void Release() override;
    // Warns once through the failed-check notice when the block's second and
    // third keys are not "Data" and "Offset", then decodes as the base does.
    void GetFrame(TArray<void>& frame, const res::CResLock& channel, float position) const override;

private:
    friend class CWaveletCodecBase<std::int32_t, GVec3<float>, 3>;
    CWaveletPosCodec() = default;
    ~CWaveletPosCodec() override = default;
};

class CWaveletRotCodec final : public CWaveletCodecBase<std::int16_t, numeric::TQuaternion<float>, 4> {
public:
    [[nodiscard]] static CWaveletRotCodec* Create(const res::CResLock& channel, std::uint32_t sampleCount);

    void Release() override;

private:
    friend class CWaveletCodecBase<std::int16_t, numeric::TQuaternion<float>, 4>;
    CWaveletRotCodec() = default;
    ~CWaveletRotCodec() override = default;
};

extern template class CWaveletCodecBase<std::int32_t, GVec3<float>, 3>;
extern template class CWaveletCodecBase<std::int16_t, numeric::TQuaternion<float>, 4>;

} // namespace qor::anm
