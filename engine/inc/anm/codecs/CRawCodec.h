#pragma once
// The raw and identity channel codecs. None holds state: each class has one
// shared instance, made by the first call of its Create() and kept until the
// program ends, so OnBeginPlay, OnEndPlay and Release do nothing.
//
// CRawCodec<TStored, TOut>        interpolated ("AnmData"): with n the
//     "Offset" count, element s x n + i of "Data" is value i of sample s. At
//     position c + f, value i is mix(sample c, sample c + 1, f) when f > 0,
//     else sample c unchanged. mix is the registry's (anm/util/PropBlend.h):
//     linear per component, byte vectors rounded down, quaternions along the
//     shorter arc and normalised.
// CRawStaticCodec<TStored, TOut>  static ("AnmStatic"): element i of "Data"
//     is value i; the position is ignored.
// CIdentityPosCodec<float>, CIdentityRotCodec<float>: every slot named by
//     "Offset" gets (0, 0, 0) or the identity rotation; "Data" is ignored.
//
// Bounds: a "Data" whose element size is not sizeof(TStored), or an
// "Offset" that is not 16-bit, decodes nothing; a slot whose "Offset" index
// lies outside the frame is skipped; a frame whose element size is not
// sizeof(TOut) is not written. An interpolated position past the stored
// samples reads the last whole sample, and a fraction on the last sample is
// dropped, so that no element past "Data" is read.

#include "anm/codecs/CodecUtils.h"
#include "anm/codecs/IAnimCodec.h"
#include "anm/util/PropBlend.h"

namespace qor::anm {

namespace CodecImpl {

// Decoding and mixing a run in one pass, for stored forms that have one:
// value j of `out` is TPropMix<TOut>::Do of the decoded values j of a and
// b, bit for bit as the separate steps give it. kFused is false where there
// is no such pass. (Fixed-point rotations have none: widening them in the
// same pass as the mix measured slower than converting the run first.)
template <class TStored, class TOut> struct TDecodeMix {
    static constexpr bool kFused = false;
    static void Do(const unsigned char*, const unsigned char*, std::uint32_t, float, unsigned char*) {}
};

#if defined(__SSE2__)
template <> struct TDecodeMix<TFixedVec3, GVec3<float>> {
    static constexpr bool kFused = true;
    // Every component converts and mixes alike: four at a time, then the
    // values that remain one by one.
    static void Do(const unsigned char* a, const unsigned char* b, std::uint32_t m, float w, unsigned char* out)
    {
        const __m128 k = _mm_set1_ps(1.0f / 4096.0f), vw = _mm_set1_ps(w), vwd = _mm_set1_ps(1.0f - w);
        const std::uint32_t c = 3 * m;
        std::uint32_t i = 0;
        for (; i + 4 <= c; i += 4) {
            const __m128 x = _mm_mul_ps(
                _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + std::uintptr_t(i) * 4))), k);
            const __m128 y = _mm_mul_ps(
                _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + std::uintptr_t(i) * 4))), k);
            _mm_storeu_ps(reinterpret_cast<float*>(out + std::uintptr_t(i) * 4),
                          _mm_add_ps(_mm_mul_ps(vwd, x), _mm_mul_ps(vw, y)));
        }
        // i is a whole number of values only every fourth value: finish the
        // components of the value that i fell inside, then whole values.
        for (; i % 3 != 0; ++i) {
            std::int32_t x, y;
            std::memcpy(&x, a + std::uintptr_t(i) * 4, 4);
            std::memcpy(&y, b + std::uintptr_t(i) * 4, 4);
            const float v = impl::MixScalar(float(x) * (1.0f / 4096.0f), float(y) * (1.0f / 4096.0f), w);
            std::memcpy(out + std::uintptr_t(i) * 4, &v, 4);
        }
        using TDecoder = TDecode<TFixedVec3, GVec3<float>>;
        for (std::uint32_t j = i / 3; j < m; ++j) {
            const GVec3<float> v = TPropMix<GVec3<float>>::Do(TDecoder::Do(a + std::uintptr_t(j) * 12),
                                                              TDecoder::Do(b + std::uintptr_t(j) * 12), w);
            std::memcpy(out + std::uintptr_t(j) * 12, static_cast<const void*>(&v), 12);
        }
    }
};
#endif

} // namespace CodecImpl

template <class TStored, class TOut = TStored> class CRawCodec final : public IAnimCodec {
public:
    [[nodiscard]] static IAnimCodec* Create()
    {
        static CRawCodec sInstance;
        return &sInstance;
    }

    void OnBeginPlay(std::uint32_t) override {}
    void OnEndPlay() override {}
    void Release() override {}

    void GetFrame(TArray<void>& frame, const res::CResLock& channel, float position) const override
    {
        TChannelPlan plan;
        if (PlanChannel(frame, channel, plan)) GetPlannedFrame(frame, plan, position);
    }

    bool PlanChannel(const TArray<void>& frame, const res::CResLock& channel, TChannelPlan& plan) const override
    {
        CodecImpl::TChannelArrays arrays;
        if (!CodecImpl::FrameFits<TOut>(frame) || !CodecImpl::ReadChannelArrays(channel, sizeof(TStored), arrays))
            return false;
        const std::uint32_t n = arrays.mOffsetCount;
        if (n == 0) return false;
        const std::uint32_t samples = arrays.mDataCount / n;
        if (samples == 0) return false;
        plan.mData = arrays.mData;
        plan.mOffsets = arrays.mOffsets;
        plan.mCount = n;
        plan.mSamples = samples;
        // One pass over "Offset" settles the bounds of the whole frame; only
        // a channel that names slots outside the frame pays a check per value.
        plan.mInside = CodecImpl::SlotsInside(arrays, frame.mCount);
        plan.mDense = plan.mInside && CodecImpl::SlotsInOrder(arrays);
        return true;
    }

    void GetPlannedFrame(TArray<void>& frame, const TChannelPlan& plan, float position) const override
    {
        const std::uint32_t n = plan.mCount, samples = plan.mSamples;
        CodecImpl::TSamplePos pos = CodecImpl::SplitPosition(position);
        if (pos.mIndex >= samples) pos = {samples - 1, 0.0f};
        if (pos.mIndex + 1 >= samples) pos.mFraction = 0.0f;

        const unsigned char* first = plan.mData + std::uintptr_t(pos.mIndex) * n * sizeof(TStored);
        const unsigned char* second = first + std::uintptr_t(n) * sizeof(TStored);
        if (plan.mDense && n <= kRun)
            DecodeDenseRun(static_cast<unsigned char*>(frame.mData), first, second, n, pos.mFraction);
        else if (plan.mInside)
            Decode<false>(frame, plan, first, second, pos.mFraction);
        else
            Decode<true>(frame, plan, first, second, pos.mFraction);
    }

private:
    CRawCodec() = default;

    // Runs of values decode together; a run is small enough for the stack.
    static constexpr std::uint32_t kRun = 64;

    // Each run of values is read in three steps: stored values that need a
    // conversion convert in one plain loop over their components (which
    // compilers turn into vector conversions), the run mixes as a whole
    // (TPropMixRun), and the values go to their slots. A channel whose
    // slots are 0, 1, 2, ... (plan.mDense) has its runs land in place.
    template <bool kChecked>
    static void Decode(TArray<void>& frame, const TChannelPlan& plan, const unsigned char* first,
                       const unsigned char* second, float fraction)
    {
        using TDecoder = CodecImpl::TDecode<TStored, TOut>;
        constexpr std::uint32_t kC = TDecoder::kComponents;
        constexpr bool kConverts = kC != 0;
        static_assert(!kConverts || sizeof(TOut) == kC * sizeof(float), "decoded values are plain floats");
        const std::uint32_t n = plan.mCount;
        const CodecImpl::TChannelArrays arrays{nullptr, 0, plan.mOffsets, n};
        auto* out = static_cast<unsigned char*>(frame.mData);
        const bool dense = !kChecked && plan.mDense;
        const bool mix = fraction > 0.0f;
        float fa[kConverts ? kRun * kC : 1], fb[kConverts ? kRun * kC : 1];
        alignas(16) unsigned char mixed[kRun * sizeof(TOut)];
        for (std::uint32_t base = 0; base < n; base += kRun) {
            const std::uint32_t m = n - base < kRun ? n - base : kRun;
            const unsigned char* a = first + std::uintptr_t(base) * sizeof(TStored);
            const unsigned char* b = second + std::uintptr_t(base) * sizeof(TStored);
            unsigned char* const place = out + std::uintptr_t(base) * sizeof(TOut);
            if constexpr (CodecImpl::TDecodeMix<TStored, TOut>::kFused) {
                if (mix) {
                    CodecImpl::TDecodeMix<TStored, TOut>::Do(a, b, m, fraction, dense ? place : mixed);
                    if (!dense) Scatter<kChecked>(frame, arrays, base, m, mixed);
                    continue;
                }
            }
            if constexpr (kConverts) {
                if (dense && !mix) {
                    TDecoder::Run(a, m, reinterpret_cast<float*>(place));
                    continue;
                }
                TDecoder::Run(a, m, fa);
                a = reinterpret_cast<const unsigned char*>(fa);
                if (mix) {
                    TDecoder::Run(b, m, fb);
                    b = reinterpret_cast<const unsigned char*>(fb);
                }
            }
            const unsigned char* values = a;
            if (mix) {
                if (dense) {
                    TPropMixRun<TOut>::Do(a, b, m, fraction, place);
                    continue;
                }
                TPropMixRun<TOut>::Do(a, b, m, fraction, mixed);
                values = mixed;
            }
            if (dense) {
                std::memcpy(place, values, std::size_t(m) * sizeof(TOut));
                continue;
            }
            Scatter<kChecked>(frame, arrays, base, m, values);
        }
    }

    // Decode for a channel of one run (m values) whose slots are 0 .. m - 1:
    // the same steps without the walk over runs and slots.
    static void DecodeDenseRun(unsigned char* out, const unsigned char* a, const unsigned char* b, std::uint32_t m,
                               float fraction)
    {
        using TDecoder = CodecImpl::TDecode<TStored, TOut>;
        constexpr std::uint32_t kC = TDecoder::kComponents;
        if (!(fraction > 0.0f)) {
            if constexpr (kC != 0)
                TDecoder::Run(a, m, reinterpret_cast<float*>(out));
            else
                std::memcpy(out, a, std::size_t(m) * sizeof(TOut));
        } else if constexpr (CodecImpl::TDecodeMix<TStored, TOut>::kFused) {
            CodecImpl::TDecodeMix<TStored, TOut>::Do(a, b, m, fraction, out);
        } else if constexpr (kC != 0) {
            float fa[kRun * kC], fb[kRun * kC];
            TDecoder::Run(a, m, fa);
            TDecoder::Run(b, m, fb);
            TPropMixRun<TOut>::Do(reinterpret_cast<const unsigned char*>(fa),
                                  reinterpret_cast<const unsigned char*>(fb), m, fraction, out);
        } else {
            TPropMixRun<TOut>::Do(a, b, m, fraction, out);
        }
    }

    // Values base .. base + m - 1 of the channel, packed in `values`, to their slots.
    template <bool kChecked>
    static void Scatter(TArray<void>& frame, const CodecImpl::TChannelArrays& arrays, std::uint32_t base,
                        std::uint32_t m, const unsigned char* values)
    {
        auto* out = static_cast<unsigned char*>(frame.mData);
        for (std::uint32_t j = 0; j < m; ++j) {
            std::uint32_t slot;
            if constexpr (kChecked) {
                if (!CodecImpl::SlotOf(arrays, base + j, frame.mCount, slot)) continue;
            } else {
                slot = CodecImpl::SlotAt(arrays, base + j);
            }
            std::memcpy(out + std::uintptr_t(slot) * sizeof(TOut), values + std::uintptr_t(j) * sizeof(TOut),
                        sizeof(TOut));
        }
    }
};

template <class TStored, class TOut = TStored> class CRawStaticCodec final : public IAnimCodec {
public:
    [[nodiscard]] static IAnimCodec* Create()
    {
        static CRawStaticCodec sInstance;
        return &sInstance;
    }

    void OnBeginPlay(std::uint32_t) override {}
    void OnEndPlay() override {}
    void Release() override {}

    void GetFrame(TArray<void>& frame, const res::CResLock& channel, float) const override
    {
        CodecImpl::TChannelArrays arrays;
        if (!CodecImpl::FrameFits<TOut>(frame) || !CodecImpl::ReadChannelArrays(channel, sizeof(TStored), arrays))
            return;
        const std::uint32_t n = arrays.mOffsetCount < arrays.mDataCount ? arrays.mOffsetCount : arrays.mDataCount;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t slot;
            if (!CodecImpl::SlotOf(arrays, i, frame.mCount, slot)) continue;
            CodecImpl::Store(frame, slot,
                             CodecImpl::TDecode<TStored, TOut>::Do(arrays.mData + std::uintptr_t(i) * sizeof(TStored)));
        }
    }

private:
    CRawStaticCodec() = default;
};

namespace CodecImpl {

// Writes `value` into every slot that "Offset" names; "Data" may be anything.
template <class T> void FillOffsets(TArray<void>& frame, const res::CResLock& channel, const T& value)
{
    TChannelArrays arrays;
    if (!FrameFits<T>(frame) || !ReadOffsets(channel, arrays)) return;
    for (std::uint32_t i = 0; i < arrays.mOffsetCount; ++i) {
        std::uint32_t slot;
        if (SlotOf(arrays, i, frame.mCount, slot)) Store(frame, slot, value);
    }
}

} // namespace CodecImpl

template <class T> class CIdentityPosCodec;

template <> class CIdentityPosCodec<float> final : public IAnimCodec {
public:
    [[nodiscard]] static IAnimCodec* Create()
    {
        static CIdentityPosCodec sInstance;
        return &sInstance;
    }
    void OnBeginPlay(std::uint32_t) override {}
    void OnEndPlay() override {}
    void Release() override {}
    void GetFrame(TArray<void>& frame, const res::CResLock& channel, float) const override
    {
        CodecImpl::FillOffsets(frame, channel, GVec3<float>(0.0f, 0.0f, 0.0f));
    }

private:
    CIdentityPosCodec() = default;
};

template <class T> class CIdentityRotCodec;

template <> class CIdentityRotCodec<float> final : public IAnimCodec {
public:
    [[nodiscard]] static IAnimCodec* Create()
    {
        static CIdentityRotCodec sInstance;
        return &sInstance;
    }
    void OnBeginPlay(std::uint32_t) override {}
    void OnEndPlay() override {}
    void Release() override {}
    void GetFrame(TArray<void>& frame, const res::CResLock& channel, float) const override
    {
        CodecImpl::FillOffsets(frame, channel, numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
    }

private:
    CIdentityRotCodec() = default;
};

} // namespace qor::anm
