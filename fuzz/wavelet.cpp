// libFuzzer target: the wavelet channel decoder over untrusted bytes. The
// input is one channel: a small header, then the code groups, the symbols and
// the "Data" words, then sample positions to decode. Each array is copied
// into a block of exactly its size, so that the sanitizers see any read past
// it. A channel must be refused by Init or decode every position in bounds.
//
// Header (little-endian 32-bit words): flags (bit 0: rotation channel, 16-bit
// values), sample count, channels, approximations, radix, group count, symbol
// count, data words. Counts larger than the bytes that follow are cut.
#include "anm/codecs/CWaveletDecoder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct CInput {
    const std::uint8_t* p;
    std::size_t left;

    std::uint32_t Word()
    {
        std::uint32_t w = 0;
        const std::size_t n = left < 4 ? left : 4;
        std::memcpy(&w, p, n);
        p += n;
        left -= n;
        return w;
    }
    // `count` elements of `size` bytes, cut to what is left.
    std::vector<unsigned char> Take(std::uint32_t& count, std::size_t size)
    {
        if (count > left / size) count = static_cast<std::uint32_t>(left / size);
        std::vector<unsigned char> out(p, p + std::size_t(count) * size);
        p += out.size();
        left -= out.size();
        return out;
    }
};

template <class TInt>
void Run(CInput in, std::uint32_t samples, std::uint32_t componentsPerSlot)
{
    qor::anm::TWaveletSource src;
    src.mSampleCount = samples;
    src.mChannels = in.Word();
    src.mApproximations = in.Word();
    src.mRadix = in.Word();
    src.mGroupCount = in.Word();
    src.mCodeCount = in.Word();
    src.mDataWords = in.Word();
    const std::vector<unsigned char> groups = in.Take(src.mGroupCount, qor::anm::kHuffGroupBytes);
    const std::vector<unsigned char> codes = in.Take(src.mCodeCount, sizeof(TInt));
    const std::vector<unsigned char> data = in.Take(src.mDataWords, 4);
    src.mHuffSize = groups.empty() ? nullptr : groups.data();
    src.mHuffCode = codes.empty() ? nullptr : codes.data();
    src.mData = data.empty() ? nullptr : data.data();

    qor::anm::CWaveletDecoder<TInt, float> decoder;
    if (!decoder.Init(src, componentsPerSlot)) return;

    auto decode = [&](std::uint32_t sample) {
        decoder.DecodePair(sample);
        const auto* states = decoder.GetChannels();
        if (!states) return;
        for (std::uint32_t c = 0; c < src.mChannels; ++c) {
            if (!std::isfinite(states[c].mEven) || !std::isfinite(states[c].mOdd)) std::abort();
        }
        if (decoder.GetCachedPair() != std::int64_t(sample & ~1u)) std::abort();
    };
    // The first pairs in order, then every position the input still names.
    for (std::uint32_t t = 0; t < samples && t < 64; t += 2) decode(t);
    while (in.left >= 4) decode(in.Word());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CInput in{data, size};
    const std::uint32_t flags = in.Word();
    const std::uint32_t samples = in.Word();
    if (flags & 1u) Run<short>(in, samples, 4);
    else Run<int>(in, samples, 3);
    return 0;
}
