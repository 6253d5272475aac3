// libFuzzer target: wavelet channels from untrusted bytes, through the
// decoder alone and through the position or rotation codec inside a loaded
// resource document. A channel must be refused, or decode every position in
// bounds to finite values.
//
// Input: ten little-endian 32-bit words (flags: bit 0 a rotation channel with
// 16-bit values; sample count; channels; approximations; radix; code groups;
// symbols; "Data" words; "Offset" entries; frame elements), then the code
// groups, the symbols, the "Data" words and the 16-bit "Offset" entries,
// then any number of 32-bit positions: sample indices for the decoder,
// float bits for the codec. Counts larger than the bytes that follow are cut.
#include "anm/codecs/CWaveletCodec.h"
#include "anm/codecs/CWaveletDecoder.h"

#include "../engine/tests/res/node_fixture.h"
#include "vyn/strings/CHStrMgr.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace restest;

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

struct TChannel {
    bool rotation = false;
    qor::anm::TWaveletSource src;
    std::uint32_t offsetCount = 0, frameCount = 0;
    std::vector<unsigned char> groups, codes, data, offsets;
    std::vector<std::uint32_t> positions;
};

template <class TInt> void RunDecoder(const TChannel& ch, std::uint32_t componentsPerSlot)
{
    // Exactly sized copies, so that the sanitizers see any read past them.
    const std::vector<unsigned char> groups(ch.groups), codes(ch.codes), data(ch.data);
    qor::anm::TWaveletSource src = ch.src;
    src.mHuffSize = groups.empty() ? nullptr : groups.data();
    src.mHuffCode = codes.empty() ? nullptr : codes.data();
    src.mData = data.empty() ? nullptr : data.data();

    qor::anm::CWaveletDecoder<TInt, float> decoder;
    if (!decoder.Init(src, componentsPerSlot)) return;
    auto decode = [&](std::uint32_t sample) {
        decoder.DecodePair(sample);
        const auto* states = decoder.GetChannels();
        if (!states) return;
        for (std::uint32_t c = 0; c < src.mChannels; ++c)
            if (!std::isfinite(states[c].mEven) || !std::isfinite(states[c].mOdd)) std::abort();
        if (decoder.GetCachedPair() != std::int64_t(sample & ~1u)) std::abort();
    };
    for (std::uint32_t t = 0; t < src.mSampleCount && t < 64; t += 2) decode(t);
    for (std::uint32_t w : ch.positions) decode(w);
}

template <class TCodec, class T> void RunCodec(const TChannel& ch, std::uint32_t codeSize)
{
    const CTree block = D({{"Type", Id("WaveletSample")},
                           {"Data", Bin(4, ch.data)},
                           {"Offset", Bin(2, ch.offsets)},
                           {"Properties", D({{"CompressChannels", U(ch.src.mChannels)},
                                             {"NumAproximations", U(ch.src.mApproximations)},
                                             {"HuffSize", Bin(16, ch.groups)},
                                             {"HuffCode", Bin(codeSize, ch.codes)},
                                             {"QuantizedRadix", U(ch.src.mRadix)}})}});
    CTestRes doc;
    if (!CImage(block).Install(doc)) return;
    const qor::res::CResLock lock(&doc);
    TCodec* codec = TCodec::Create(lock, ch.src.mSampleCount);
    if (!codec) return;
    std::vector<T> frame(ch.frameCount % 257);
    for (T& v : frame) std::memset(static_cast<void*>(&v), 0, sizeof v);
    qor::anm::TArray<void> view(frame.data(), static_cast<std::uint32_t>(frame.size()), sizeof(T));
    for (std::uint32_t w : ch.positions) {
        float position;
        std::memcpy(&position, &w, sizeof position);
        codec->GetFrame(view, lock, position);
        for (const T& v : frame) {
            const float* f = reinterpret_cast<const float*>(&v);
            for (std::size_t k = 0; k < sizeof(T) / sizeof(float); ++k)
                if (!std::isfinite(f[k])) std::abort();
        }
    }
    codec->OnEndPlay();
    codec->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static const bool sStrings = qor::vyn::CHStrMgr::mHolder.Init();
    (void)sStrings;

    CInput in{bytes, size};
    TChannel ch;
    ch.rotation = in.Word() & 1u;
    ch.src.mSampleCount = in.Word();
    ch.src.mChannels = in.Word();
    ch.src.mApproximations = in.Word();
    ch.src.mRadix = in.Word();
    ch.src.mGroupCount = in.Word();
    ch.src.mCodeCount = in.Word();
    ch.src.mDataWords = in.Word();
    ch.offsetCount = in.Word();
    ch.frameCount = in.Word();
    const std::size_t codeSize = ch.rotation ? 2 : 4;
    ch.groups = in.Take(ch.src.mGroupCount, qor::anm::kHuffGroupBytes);
    ch.codes = in.Take(ch.src.mCodeCount, codeSize);
    ch.data = in.Take(ch.src.mDataWords, 4);
    ch.offsets = in.Take(ch.offsetCount, 2);
    while (in.left >= 4) ch.positions.push_back(in.Word());

    if (ch.rotation) {
        RunDecoder<short>(ch, 4);
        RunCodec<qor::anm::CWaveletRotCodec, qor::numeric::TQuaternion<float>>(ch, 2);
    } else {
        RunDecoder<int>(ch, 3);
        RunCodec<qor::anm::CWaveletPosCodec, qor::GVec3<float>>(ch, 4);
    }
    return 0;
}
