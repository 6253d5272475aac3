/*
 * Decodes wavelet-compressed channels into vectors of three floats and quaternions of four. Init
 * checks the channel's entries and passes them to the decoder; GetFrame then finds the pair of
 * samples around a position, decodes it if it is not cached, and writes or blends each slot into
 * the frame. The decoder's cache changes even in const methods: Value and the frame helpers read
 * whichever pair was decoded last, so the order of Decode and the writes matters.
 */
#include "anm/codecs/CWaveletCodec.h"

#include <cstring>
#include <new>

#include "anm/util/anmGID.h"
#include "anm/codecs/CodecUtils.h"
#include "anm/util/PropBlend.h"
#include "res/CResData.h"
#include "vyn/mem/memory.h"

namespace qor::anm {

namespace {

// One of the three integers of "Properties": an inline unsigned or signed
// number node (its value word); anything else counts as missing.
bool ReadCount(const res::CResLock& properties, const vyn::HashString<vyn::CHStrMgrNS>& key, std::uint32_t& out)
{
    const res::CResLock value = properties.DictFind(key);
    const res::EType type = value.GetType();
    if ((type != res::eUnsigned && type != res::eInt) || value.GetCount() != 0) return false;
    out = value.GetNode()->GetValue();
    return true;
}

// An array as a run of `unit`-byte elements: its bytes must be a whole
// number of them.
bool ReadUnits(const res::BinArray& array, std::uint32_t unit, const unsigned char*& data, std::uint32_t& count)
{
    if (!array.mData) return false;
    const std::uint64_t bytes = std::uint64_t(array.mElemSize) * array.mCount;
    // Three 4-byte elements read in units of 2 give a count of 6; three 2-byte elements in units
    // of 4 leave 2 bytes over and are refused.
    if (bytes % unit != 0) return false;
    data = static_cast<const unsigned char*>(array.mData);
    count = static_cast<std::uint32_t>(bytes / unit);
    return true;
}

} // namespace

template <class TInt, class T, std::uint32_t K>
bool CWaveletCodecBase<TInt, T, K>::Init(const res::CResLock& channel, std::uint32_t sampleCount)
{
    const res::CResLock properties = channel.DictFind(gid_Properties);
    if (properties.IsEmpty()) return false;
    // The source holds pointers into the resource's arrays, not copies of them. That is why
    // GetFrame checks with SameData before it uses the decoder.
    TWaveletSource src;
    src.mSampleCount = sampleCount;
    if (!ReadCount(properties, gid_CompressChannels, src.mChannels)) return false;
    if (!ReadCount(properties, gid_NumAproximations, src.mApproximations)) return false;
    if (!ReadUnits(properties.DictFind(gid_HuffSize).AsBinArray({}), kHuffGroupBytes, src.mHuffSize, src.mGroupCount))
        return false;
    if (!ReadUnits(properties.DictFind(gid_HuffCode).AsBinArray({}), sizeof(TInt), src.mHuffCode, src.mCodeCount))
        return false;
    if (!ReadCount(properties, gid_QuantizedRadix, src.mRadix)) return false;
    // The compressed stream is an entry of the channel itself, not of its properties, and is
    // counted in 4-byte words.
    if (!ReadUnits(channel.DictVal(CodecImpl::kDataEntry).AsBinArray({}), 4, src.mData, src.mDataWords)) return false;
    return mDecoder.Init(src, K);
}

template <class TInt, class T, std::uint32_t K>
template <class TCodec>
TCodec* CWaveletCodecBase<TInt, T, K>::CreateOf(const res::CResLock& channel, std::uint32_t sampleCount)
{
    // Tested before the allocation, so a channel without properties costs no memory; Init tests it
    // again for itself.
    if (channel.DictFind(gid_Properties).IsEmpty()) return nullptr;
    void* memory = vyn::mem::Alloc(sizeof(TCodec), vyn::mem::kDefaultCategory);
    if (!memory) return nullptr;
    TCodec* codec = ::new (memory) TCodec();
    if (!codec->Init(channel, sampleCount)) {
        Destroy(codec);
        return nullptr;
    }
    return codec;
}

template <class TInt, class T, std::uint32_t K>
template <class TCodec>
void CWaveletCodecBase<TInt, T, K>::Destroy(TCodec* codec)
{
    // TCodec is the concrete class, so its complete destructor runs before the memory goes back to
    // the allocator it came from.
    codec->~TCodec();
    vyn::mem::Free(codec);
}

template <class TInt, class T, std::uint32_t K>
bool CWaveletCodecBase<TInt, T, K>::SameData(const res::CResLock& channel) const
{
    const res::BinArray data = channel.DictVal(CodecImpl::kDataEntry).AsBinArray({});
    // Compares address and byte length with what Init was given, so six 2-byte elements match
    // three words. If the block was moved or replaced, GetFrame leaves the frame as it is.
    return data.mData == mDecoder.GetSource().mData &&
           std::uint64_t(data.mElemSize) * data.mCount == std::uint64_t(mDecoder.GetSource().mDataWords) * 4u;
}

template <class TInt, class T, std::uint32_t K> bool CWaveletCodecBase<TInt, T, K>::Decode(std::uint32_t sample) const
{
    mDecoder.DecodePair(sample);
    // Only a decode that could not get its channel states leaves nothing to write.
    return mDecoder.GetChannels() != nullptr && mDecoder.GetCachedPair() == std::int64_t(sample & ~1u);
}

template <class TInt, class T, std::uint32_t K>
T CWaveletCodecBase<TInt, T, K>::Value(std::uint32_t slot, std::uint32_t index) const
{
    static_assert(sizeof(T) == K * sizeof(float), "the output is K floats");
    // Each slot takes K neighbouring channel states. With K = 3, slot 2 reads states 6, 7 and 8.
    const typename TDecoder::TChannelData* states = mDecoder.GetChannels() + std::uintptr_t(slot) * K;
    float components[K];
    // Index 0 picks the even sample of the cached pair, anything else the odd one.
    for (std::uint32_t k = 0; k < K; ++k) components[k] = index ? states[k].mOdd : states[k].mEven;
    T value;
    std::memcpy(static_cast<void*>(&value), components, sizeof value);
    return value;
}

template <class TInt, class T, std::uint32_t K>
template <class TOp>
void CWaveletCodecBase<TInt, T, K>::ForEachSlot(TArray<T>& frame, const res::CResLock& channel, TOp op) const
{
    CodecImpl::TChannelArrays offsets;
    if (!frame.mData || !mDecoder.GetChannels() || !CodecImpl::ReadOffsets(channel, offsets)) return;
    // The smaller of the two counts is the limit: a slot needs both an offset to write to and
    // decoded states to read from.
    const std::uint32_t slots = offsets.mOffsetCount < GetSlotCount() ? offsets.mOffsetCount : GetSlotCount();
    for (std::uint32_t s = 0; s < slots; ++s) {
        std::uint32_t element;
        // Slots that SlotOf rejects are skipped. The operation receives the element's present
        // value, which one LerpFrame needs as its starting point.
        if (CodecImpl::SlotOf(offsets, s, frame.mCount, element)) frame.mData[element] = op(frame.mData[element], s);
    }
}

template <class TInt, class T, std::uint32_t K>
void CWaveletCodecBase<TInt, T, K>::CopyFrame(TArray<T>& frame, const res::CResLock& channel, std::uint32_t index) const
{
    ForEachSlot(frame, channel, [&](const T&, std::uint32_t s) { return Value(s, index); });
}

// Blends between the two samples of the cached pair, ignoring what the frame held.
template <class TInt, class T, std::uint32_t K>
void CWaveletCodecBase<TInt, T, K>::LerpFrame(TArray<T>& frame, const res::CResLock& channel, float t) const
{
    ForEachSlot(frame, channel,
                [&](const T&, std::uint32_t s) { return TPropMix<T>::Do(Value(s, 0), Value(s, 1), t); });
}

// Blends from the frame's present contents towards one sample of the cached pair, so the starting
// sample must have been written before.
template <class TInt, class T, std::uint32_t K>
void CWaveletCodecBase<TInt, T, K>::LerpFrame(TArray<T>& frame, const res::CResLock& channel, std::uint32_t index,
                                              float t) const
{
    ForEachSlot(frame, channel,
                [&](const T& current, std::uint32_t s) { return TPropMix<T>::Do(current, Value(s, index), t); });
}

template <class TInt, class T, std::uint32_t K>
void CWaveletCodecBase<TInt, T, K>::GetFrame(TArray<void>& frame, const res::CResLock& channel, float position) const
{
    if (!CodecImpl::FrameFits<T>(frame) || !mDecoder.IsInitialised() || !SameData(channel)) return;
    CodecImpl::TSamplePos pos = CodecImpl::SplitPosition(position);
    // As the raw codecs do: past the samples the last one holds, and a
    // fraction on the last sample has nothing to move towards. (The tree
    // would otherwise answer a sample of the padding, or of another block.)
    const std::uint32_t samples = mDecoder.GetSource().mSampleCount;
    // With 10 samples, position 12.5 becomes index 9 with fraction 0, and 9.25 keeps index 9 but
    // loses its fraction below.
    if (samples > 0 && pos.mIndex >= samples) pos = {samples - 1, 0.0f};
    // The sum is taken in 64 bits, as index 0xFFFFFFFF plus 1 would otherwise wrap to 0 and pass
    // the test.
    if (pos.mIndex + std::uint64_t(1) >= samples) pos.mFraction = 0.0f;
    const std::uint32_t c = pos.mIndex;
    std::int64_t h = mDecoder.GetCachedPair();
    // A cached pair of -1 means that nothing is decoded yet. It needs its own test, because sample
    // 0 would equal h + 1 and be taken for cached.
    if (h == -1 || (std::int64_t(c) != h && std::int64_t(c) != h + 1)) {
        if (!Decode(c)) return;
        h = mDecoder.GetCachedPair();
    }
    TArray<T> typed(static_cast<T*>(frame.mData), frame.mCount);
    if (pos.mFraction > 0.0f) {
        // Position 6.25 finds both samples, 6 and 7, in pair 6 and blends them directly. Position
        // 7.25 needs sample 8 from the next pair, so sample 7 is written to the frame before
        // decoding replaces it.
        if (std::int64_t(c) == h) {
            LerpFrame(typed, channel, pos.mFraction);
        } else {
            // From the odd sample towards the next pair's even one, which
            // stays cached for the positions that follow.
            CopyFrame(typed, channel, 1);
            // If this decode fails, the frame keeps sample c without the blend.
            if (!Decode(c + 1)) return;
            LerpFrame(typed, channel, 0, pos.mFraction);
        }
    } else {
        CopyFrame(typed, channel, std::int64_t(c) == h ? 0u : 1u);
    }
}

// The template bodies are defined here, so the versions other source files link against must be
// instantiated here: 32-bit codes for vectors, 16-bit codes for quaternions.
template class CWaveletCodecBase<std::int32_t, GVec3<float>, 3>;
template class CWaveletCodecBase<std::int16_t, numeric::TQuaternion<float>, 4>;

// ---- The two codecs -----------------------------------------------------------------

CWaveletPosCodec* CWaveletPosCodec::Create(const res::CResLock& channel, std::uint32_t sampleCount)
{
    return CreateOf<CWaveletPosCodec>(channel, sampleCount);
}

// Destroys the object itself, so the pointer is dead after the call. It fits only codecs made by
// Create, whose memory comes from vyn::mem.
void CWaveletPosCodec::Release() { Destroy(this); }

CWaveletRotCodec* CWaveletRotCodec::Create(const res::CResLock& channel, std::uint32_t sampleCount)
{
    return CreateOf<CWaveletRotCodec>(channel, sampleCount);
}

void CWaveletRotCodec::Release() { Destroy(this); }

} // namespace qor::anm
