#include "anm/codecs/CWaveletDecoder.h"

#include <cmath>
#include <cstring>

namespace qor::anm {

namespace {

std::uint32_t LoadWord(const unsigned char* bytes, std::uint32_t index)
{
    std::uint32_t w;
    std::memcpy(&w, bytes + std::uintptr_t(index) * 4u, 4);
    return w;
}

THuffGroup LoadGroup(const unsigned char* bytes, std::uint32_t index)
{
    THuffGroup g;
    std::memcpy(&g, bytes + std::uintptr_t(index) * kHuffGroupBytes, kHuffGroupBytes);
    return g;
}

// Integer sums of the decoder wrap around in 32 bits, as the format defines
// them; doing that on unsigned values keeps it free of overflow.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

} // namespace

// Reads a bit stream of "Data" most significant bit first. Every read is
// bounded by the word count: a symbol needs the word under the read position
// and the next one, a single bit only its own word.
template <class TInt, class TFloat> class CWaveletDecoder<TInt, TFloat>::CBitReader {
public:
    CBitReader(const unsigned char* data, std::uint32_t words, std::uint32_t startWord)
        : mData(data), mWords(words), mPos(std::uint64_t(startWord) * 32u)
    {}

    bool Window(std::uint32_t& out) const
    {
        const std::uint64_t word = mPos >> 5;
        if (word + 1 >= mWords) return false;
        const std::uint32_t w0 = LoadWord(mData, static_cast<std::uint32_t>(word));
        const std::uint32_t w1 = LoadWord(mData, static_cast<std::uint32_t>(word + 1));
        const std::uint32_t shift = static_cast<std::uint32_t>(mPos & 31u);
        // A shift by 32 is undefined: an aligned window is the word itself.
        out = shift ? (w0 << shift) | (w1 >> (32u - shift)) : w0;
        return true;
    }

    bool ReadBit(std::uint32_t& bit)
    {
        const std::uint64_t word = mPos >> 5;
        if (word >= mWords) return false;
        bit =
            (LoadWord(mData, static_cast<std::uint32_t>(word)) >> (31u - static_cast<std::uint32_t>(mPos & 31u))) & 1u;
        ++mPos;
        return true;
    }

    void Skip(std::uint32_t bits) { mPos += bits; }

private:
    const unsigned char* mData;
    std::uint32_t mWords;
    std::uint64_t mPos; // bit position from the start of "Data"
};

template <class TInt, class TFloat> std::uint64_t CWaveletDecoder<TInt, TFloat>::TopLevel(std::uint32_t sampleCount)
{
    if (sampleCount <= 1) return 0;
    std::uint64_t size = 1;
    while (size < sampleCount) size <<= 1;
    return size >> 1;
}

template <class TInt, class TFloat>
bool CWaveletDecoder<TInt, TFloat>::Check(const TWaveletSource& src, std::uint32_t componentsPerSlot)
{
    if (componentsPerSlot == 0 || src.mChannels == 0 || src.mChannels % componentsPerSlot != 0) return false;
    if (src.mChannels / componentsPerSlot > kMaxSlots) return false;
    const std::uint32_t blocks = src.mApproximations;
    if (blocks == 0 || (blocks & (blocks - 1)) != 0) return false;
    if (src.mRadix > kMaxRadix) return false;
    if (!src.mData || src.mDataWords < blocks) return false;
    if (!src.mHuffSize || src.mGroupCount == 0 || !src.mHuffCode || src.mCodeCount == 0) return false;

    // Code groups: the first starts at code 0, so every window finds a group;
    // ascending first codes make "the last group not above the window" one
    // search; a length outside 1..32 would shift by 32 or more.
    std::uint32_t previous = 0;
    for (std::uint32_t g = 0; g < src.mGroupCount; ++g) {
        const THuffGroup group = LoadGroup(src.mHuffSize, g);
        if (g == 0 && group.mFirstCode != 0) return false;
        if (group.mFirstCode < previous) return false;
        if (group.mLength == 0 || group.mLength > 32) return false;
        previous = group.mFirstCode;
    }

    // Each block: its root word and one approximation per channel inside "Data".
    const std::uint64_t approxWords = (std::uint64_t(src.mChannels) * sizeof(TInt) + 3u) / 4u;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint32_t offset = LoadWord(src.mData, b);
        if (std::uint64_t(offset) + 1u + approxWords > src.mDataWords) return false;
        const std::uint32_t root = LoadWord(src.mData, offset);
        if (root != 0 && root >= src.mDataWords) return false;
    }
    return true;
}

template <class TInt, class TFloat>
bool CWaveletDecoder<TInt, TFloat>::Init(const TWaveletSource& src, std::uint32_t componentsPerSlot)
{
    if (!Check(src, componentsPerSlot)) return false;
    Reset();
    mSrc = src;
    mTopLevel = TopLevel(src.mSampleCount);
    // Radix 0 stores whole numbers: its scale is 1 (2^-0), like every other
    // radix's 2^-radix, so such a channel keeps its values.
    mScale = static_cast<TFloat>(std::ldexp(1.0, -static_cast<int>(src.mRadix)));
    mCorrupt = false;
    return true;
}

template <class TInt, class TFloat> void CWaveletDecoder<TInt, TFloat>::Reset()
{
    mStates.clear();
    mCachedPair = -1;
}

template <class TInt, class TFloat> std::uint32_t CWaveletDecoder<TInt, TFloat>::Word(std::uint32_t index) const
{
    return LoadWord(mSrc.mData, index);
}

template <class TInt, class TFloat>
std::int32_t CWaveletDecoder<TInt, TFloat>::Approximation(std::uint32_t blockOffset, std::uint32_t channel) const
{
    TInt value;
    std::memcpy(&value, mSrc.mData + (std::uintptr_t(blockOffset) + 1u) * 4u + std::uintptr_t(channel) * sizeof(TInt),
                sizeof(TInt));
    return static_cast<std::int32_t>(value);
}

template <class TInt, class TFloat>
bool CWaveletDecoder<TInt, TFloat>::DecodeSymbol(CBitReader& reader, std::int32_t& symbol) const
{
    std::uint32_t window;
    if (!reader.Window(window)) return false;
    // Last group whose first code is not above the window (group 0 starts at
    // 0). Short codes are the frequent ones and sit in the first groups, so
    // those are scanned in order; a long table is searched by halves.
    constexpr std::uint32_t kScanned = 8;
    std::uint32_t lo = 0, hi = mSrc.mGroupCount;
    std::uint32_t next = 1;
    while (next < hi && next < kScanned && LoadGroup(mSrc.mHuffSize, next).mFirstCode <= window) ++next;
    if (next < hi && next < kScanned) hi = next;
    lo = next - 1;
    while (hi - lo > 1) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (LoadGroup(mSrc.mHuffSize, mid).mFirstCode > window)
            hi = mid;
        else
            lo = mid;
    }
    const THuffGroup group = LoadGroup(mSrc.mHuffSize, lo);
    const std::uint64_t index = std::uint64_t(group.mBase) + ((window - group.mFirstCode) >> (32u - group.mLength));
    if (index >= mSrc.mCodeCount) return false;
    TInt value;
    std::memcpy(&value, mSrc.mHuffCode + std::uintptr_t(index) * sizeof(TInt), sizeof(TInt));
    symbol = static_cast<std::int32_t>(value);
    reader.Skip(group.mLength);
    return true;
}

template <class TInt, class TFloat> void CWaveletDecoder<TInt, TFloat>::Finish(std::int32_t head)
{
    TChannelData* states = mStates.data();
    for (std::int32_t c = head; c != -1; c = states[c].mNext) {
        const TFloat value = static_cast<TFloat>(WrapSub(states[c].mHigh, states[c].mLow)) * mScale;
        states[c].mEven = value;
        states[c].mOdd = value;
    }
}

template <class TInt, class TFloat> bool CWaveletDecoder<TInt, TFloat>::DecodePair(std::uint32_t sample)
{
    if (!IsInitialised()) return false;
    const std::uint32_t w = sample & ~1u;
    const std::uint32_t count = mSrc.mChannels;
    if (mStates.size() != count && !mStates.resize(count)) return false;

    // The leading path bits pick the approximation block; bits of w above
    // the top level are ignored.
    std::uint64_t level = mTopLevel;
    std::uint32_t block = 0;
    for (std::uint32_t taken = 0; (std::uint64_t(1) << taken) < mSrc.mApproximations; ++taken) {
        block = 2u * block + ((w & level) ? 1u : 0u);
        level >>= 1;
    }
    const std::uint32_t blockOffset = Word(block);

    TChannelData* states = mStates.data();
    for (std::uint32_t c = 0; c < count; ++c) {
        states[c].mLow = 0;
        states[c].mHigh = Approximation(blockOffset, c);
        states[c].mNext = c + 1 < count ? static_cast<std::int32_t>(c + 1) : -1;
    }
    std::int32_t head = 0;
    std::uint32_t node = Word(blockOffset);
    const std::uint32_t words = mSrc.mDataWords;
    bool ok = true;

    // Tree levels, at most 32 since each halves the level: no loop in the
    // offsets can make the walk longer.
    while (ok && level > 1) {
        if (node == 0) break;
        if (std::uint64_t(node) + 2u > words) {
            ok = false;
            break;
        }
        const std::uint32_t bit = (w & level) ? 1u : 0u;
        const std::uint32_t child = Word(node + bit);
        CBitReader reader(mSrc.mData, words, node + 2u);
        std::int32_t previous = -1;
        for (std::int32_t c = head; c != -1;) {
            std::int32_t symbol;
            if (!DecodeSymbol(reader, symbol)) {
                ok = false;
                break;
            }
            TChannelData& state = states[c];
            if (bit)
                state.mHigh = WrapAdd(state.mHigh, symbol);
            else
                state.mLow = WrapAdd(state.mLow, symbol);
            const std::int32_t next = state.mNext;
            if (symbol == 0) {
                std::uint32_t done;
                if (!reader.ReadBit(done)) {
                    ok = false;
                    break;
                }
                if (done) {
                    // No details below this node for the channel: its value holds.
                    const TFloat value = static_cast<TFloat>(WrapSub(state.mHigh, state.mLow)) * mScale;
                    state.mEven = value;
                    state.mOdd = value;
                    if (previous == -1)
                        head = next;
                    else
                        states[previous].mNext = next;
                    c = next;
                    continue;
                }
            }
            previous = c;
            c = next;
        }
        if (!ok || head == -1) break;
        level >>= 1;
        node = child;
    }

    if (ok && head != -1 && level <= 1 && node != 0) {
        // Pair level: the last detail splits the value into the two samples.
        CBitReader reader(mSrc.mData, words, node);
        while (head != -1) {
            std::int32_t symbol;
            if (!DecodeSymbol(reader, symbol)) {
                ok = false;
                break;
            }
            TChannelData& state = states[head];
            const std::int32_t value = WrapSub(state.mHigh, state.mLow);
            state.mEven = static_cast<TFloat>(WrapSub(value, symbol)) * mScale;
            state.mOdd = static_cast<TFloat>(WrapAdd(value, symbol)) * mScale;
            head = state.mNext;
        }
    }
    // Whatever is still in the list has no details left (or stopped at bad data).
    Finish(head);

    if (!ok) mCorrupt = true;
    mCachedPair = w;
    return ok;
}

template class CWaveletDecoder<int, float>;
template class CWaveletDecoder<short, float>;

} // namespace qor::anm
