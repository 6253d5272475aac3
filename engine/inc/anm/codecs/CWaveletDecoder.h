#pragma once
// Decoder of wavelet-compressed channels.
//
// Every scalar channel (x, y, z of a vector slot, x, y, z, w of a rotation
// slot) is a signal over the samples, split into 1 or 2^k approximation
// blocks. Inside a block a binary tree of integer details refines the
// block's approximation down to pairs of samples: on the way from the block
// root to the pair (2k, 2k + 1), each level adds its detail to the "low"
// accumulator when the path goes to the first half and to the "high" one
// when it goes to the second, and the current value is high - low. At the
// pair level a last detail s gives the even sample v - s and the odd one
// v + s. Details are canonical-Huffman coded, and all values carry
// "QuantizedRadix" fraction bits.
//
// "Data" is an array of little-endian 32-bit words, offsets are word indices:
//   words 0 .. A - 1     the offset of each approximation block
//   approximation block  root node offset, then one approximation per channel
//                        (32-bit words, or 16-bit values two to a word)
//   tree node            offset of the child for path bit 0, of the child for
//                        path bit 1, then the node's bit stream; 0 = no child
//   pair node            its bit stream only
// Bit streams are read most significant bit first; a stream's last word must
// be followed by one more word, since symbols are read through a 32-bit
// window that spans two words.
//
// Trust: the source comes from a file. Init checks everything that can be
// checked once (counts, the code groups, every block offset and its
// approximations); DecodePair checks every node offset, every word it reads
// and every symbol index against what exists. A decode that runs into bad
// data finishes the remaining channels with the value reached so far, marks
// the decoder corrupt and answers false, so the output always stays finite
// and in bounds. Main thread only.

#include <cstdint>

#include "dtl/vector.h"

namespace qor::anm {

// Views into the stored arrays of one wavelet channel. Nothing is owned; the
// views must stay valid while a decoder uses them (they point into a loaded
// resource's data block).
struct TWaveletSource {
    const unsigned char* mData = nullptr; // "Data": little-endian 32-bit words
    std::uint32_t mDataWords = 0;
    const unsigned char* mHuffSize = nullptr; // "HuffSize": 16-byte code groups
    std::uint32_t mGroupCount = 0;
    const unsigned char* mHuffCode = nullptr; // "HuffCode": symbols of the decoder's integer type
    std::uint32_t mCodeCount = 0;
    std::uint32_t mChannels = 0;       // "CompressChannels"
    std::uint32_t mApproximations = 0; // "NumAproximations"
    std::uint32_t mRadix = 0;          // "QuantizedRadix"
    std::uint32_t mSampleCount = 0;    // the animation's sample count
};

// One code group of "HuffSize", as stored (four little-endian words).
struct THuffGroup {
    std::uint32_t mFirstCode = 0; // left-aligned in 32 bits
    std::uint32_t mLength = 0;    // bits, 1 to 32
    std::uint32_t mReserved = 0;
    std::uint32_t mBase = 0; // "HuffCode" index of the group's first symbol
};
constexpr std::uint32_t kHuffGroupBytes = 16;

// TInt: the stored integer type (int for positions, short for rotations).
// TFloat: the decoded value type.
template <class TInt, class TFloat> class CWaveletDecoder {
public:
    // Decoding state of one scalar channel.
    struct TChannelData {
        std::int32_t mLow = 0;   // details applied on path bit 0
        std::int32_t mHigh = 0;  // approximation plus details applied on path bit 1
        TFloat mEven = 0;        // the cached pair's even sample
        TFloat mOdd = 0;         // the cached pair's odd sample
        std::int32_t mNext = -1; // next channel still decoding, -1 for none
    };

    // More fraction bits than a 32-bit value holds make no sense and would
    // need a shift by 32 or more.
    static constexpr std::uint32_t kMaxRadix = 31;
    // Output slots are addressed by signed 16-bit "Offset" values: a channel
    // with more slots than that could never show them.
    static constexpr std::uint32_t kMaxSlots = 0x8000;

    CWaveletDecoder() = default;
    CWaveletDecoder(const CWaveletDecoder&) = delete;
    CWaveletDecoder& operator=(const CWaveletDecoder&) = delete;

    // True when `src` is fit to decode: at least 1 channel and a multiple of
    // `componentsPerSlot`, at most kMaxSlots slots; 1 or a power-of-two approximations whose offsets
    // all lie in "Data" with each block's root word and approximations
    // inside it; a root offset of 0 or inside "Data"; a radix of at most
    // kMaxRadix; at least one code group, the first with first code 0, first
    // codes in ascending order, lengths from 1 to 32; at least one symbol.
    static bool Check(const TWaveletSource& src, std::uint32_t componentsPerSlot);

    // Check, then keep the views: no pair cached, no channel states yet. On
    // false the decoder is left as it was.
    [[nodiscard]] bool Init(const TWaveletSource& src, std::uint32_t componentsPerSlot);

    // Decodes the pair (w, w + 1), w = `sample` with its lowest bit cleared,
    // for every channel, and caches it. False when the decoder has no source,
    // the channel states cannot be allocated (no pair is then cached), or the
    // data is found corrupt (the pair is cached with the values reached).
    bool DecodePair(std::uint32_t sample);

    // Drops the channel states and the cached pair (a stopped play).
    void Reset();

    bool IsInitialised() const { return mSrc.mData != nullptr; }
    // Even sample of the cached pair, -1 for none.
    std::int64_t GetCachedPair() const { return mCachedPair; }
    // True once a decode ran into data that breaks the format.
    bool IsCorrupt() const { return mCorrupt; }
    TFloat GetScale() const { return mScale; }
    std::uint32_t GetChannelCount() const { return mSrc.mChannels; }
    const TWaveletSource& GetSource() const { return mSrc; }
    // The states of the cached pair; null before the first decode.
    const TChannelData* GetChannels() const { return mStates.size() ? mStates.data() : nullptr; }

    // Half the smallest power of two not below `sampleCount` (0 for 0 and 1):
    // the path bit that splits the whole signal.
    static std::uint64_t TopLevel(std::uint32_t sampleCount);

private:
    class CBitReader;

    [[nodiscard]] bool DecodeSymbol(CBitReader& reader, std::int32_t& symbol) const;
    std::uint32_t Word(std::uint32_t index) const;
    std::int32_t Approximation(std::uint32_t blockOffset, std::uint32_t channel) const;
    void Finish(std::int32_t head);

    dtl::svector<TChannelData> mStates;
    TWaveletSource mSrc;
    std::uint64_t mTopLevel = 0;
    std::int64_t mCachedPair = -1;
    TFloat mScale = 0;
    bool mCorrupt = false;
};

extern template class CWaveletDecoder<int, float>;
extern template class CWaveletDecoder<short, float>;

} // namespace qor::anm
