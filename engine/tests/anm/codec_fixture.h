#pragma once
// Shared set-up of the codec, wavelet and provider tests: the animation
// module created with the codec layer installed, channel blocks described as
// trees, and frame buffers of one value type.
//
//   CTestAnim anim;
//   ASSERT_TRUE(LoadAnim(ChannelDoc(4, D({{"Positions", RawBlock(...)}}), D({})), anim, FileOf("a")));
//   CResLock block = BlockOf(anim, "AnmData", "Positions");

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "anim_fixture.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "anm/codecs/CodecUtils.h"
#include "anm/util/TArray.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "wavelet_encoder.h"

namespace codectest {

using namespace anmtest;
using Vec3 = qor::GVec3<float>;
using Quat = qor::numeric::TQuaternion<float>;
using qor::res::CResLock;
using restest::Bin;

// The module, created after the codec layer is installed (the registry
// takes the built-in raw codecs when it is built).
class CodecTest : public AnmTest {
protected:
    void SetUp() override
    {
        AnmTest::SetUp();
        qor::anm::InstallAnimCodecLayer();
        qor::anmAPI::Create(nullptr);
        ASSERT_TRUE(qor::anmAPI::IsOk());
    }
};

template <class T>
std::vector<unsigned char> BytesOf(const std::vector<T>& values)
{
    std::vector<unsigned char> out(values.size() * sizeof(T));
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

inline CTree Offsets(const std::vector<std::int16_t>& slots) { return Bin(2, BytesOf(slots)); }

// A channel block: "Type", then "Data" and "Offset" in the places the codecs read them.
template <class T>
CTree RawBlock(const char* type, const std::vector<T>& data, const std::vector<std::int16_t>& slots)
{
    return D({{"Type", Id(type)}, {"Data", Bin(sizeof(T), BytesOf(data))}, {"Offset", Offsets(slots)}});
}

// A wavelet block written by the test encoder.
inline CTree WaveletBlock(const wavelettest::TEncoded& e, const std::vector<std::int16_t>& slots,
                          std::uint32_t codeSize)
{
    const CTree props = D({{"CompressChannels", U(e.channels)},
                           {"NumAproximations", U(e.approximations)},
                           {"HuffSize", Bin(16, BytesOf(e.huffSize))},
                           {"HuffCode", Bin(codeSize, e.huffCode)},
                           {"QuantizedRadix", U(e.radix)}});
    return D({{"Type", Id("WaveletSample")},
              {"Data", Bin(4, BytesOf(e.data))},
              {"Offset", Offsets(slots)},
              {"Properties", props}});
}

// An animation of `samples` samples with one head node and the given sections.
inline CTree ChannelDoc(std::uint32_t samples, CTree data, CTree statics)
{
    return AnimDoc(Props(30, samples), HeadArray({HNode{"Root", {}, {HNode{"Hips"}}}}), std::move(data),
                   std::move(statics));
}

inline CResLock BlockOf(const qor::res::CRes& doc, const char* section, const char* property)
{
    return CResLock(&doc).DictFind(Name(section)).DictFind(Name(property));
}

// A frame buffer of `count` values of T, all set to `fill`.
template <class T>
struct TFrame {
    std::vector<T> values;
    qor::anm::TArray<void> view;

    TFrame(std::uint32_t count, const T& fill) : values(count, fill), view(values.data(), count, sizeof(T)) {}
    const T& operator[](std::size_t i) const { return values[i]; }
};

} // namespace codectest
