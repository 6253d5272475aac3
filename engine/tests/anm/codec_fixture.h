#pragma once
// Shared set-up of the codec, wavelet and provider tests: the animation
// module created with the codec layer installed, documents with binary
// channel blocks written by the engine's editable handles and binarizer,
// and frame buffers of one value type.
//
//   CTestAnim anim;
//   ASSERT_TRUE(LoadDoc(ChannelDoc(4, D({{"Positions", RawBlock(...)}}), D({})), anim, Parts()));
//   CResLock block = BlockOf(anim, "AnmData", "Positions");

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "anim_fixture.h"
#include "anm/api/anmAPI.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "anm/codecs/CodecUtils.h"
#include "anm/util/TArray.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "res/BinArray.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "wavelet_encoder.h"

namespace codectest {

using anmtest::AnmTest;
using anmtest::CRawDoc;
using anmtest::CTestAnim;
using anmtest::CTestDoc;
using anmtest::F;
using anmtest::File;
using anmtest::FileOf;
using anmtest::HeadArray;
using anmtest::HNode;
using anmtest::Id;
using anmtest::Name;
using anmtest::Props;
using anmtest::U;
using Vec3 = qor::GVec3<float>;
using Quat = qor::numeric::TQuaternion<float>;
using qor::res::CResLock;

// The module, made with the codec layer.
class CodecTest : public AnmTest {
protected:
    void SetUp() override
    {
        AnmTest::SetUp();
        ASSERT_NE(MakeModule(nullptr, qor::anm::AnimCodecLayer()), nullptr);
    }
    // The module's property registry, which the codec factories are handed.
    const qor::anm::CPropRegistry* Registry() const { return Module()->mPropRegistry; }
};

// ---- Documents with binary arrays -------------------------------------------------------

// A document node: any node of the animation trees, a dictionary of such
// nodes, or a binary array.
struct CDoc {
    enum EKind { kTree, kDict, kBin };
    EKind kind = kDict;
    anmtest::CTree tree;
    std::vector<std::string> keys;
    std::vector<CDoc> values;
    std::uint32_t elemSize = 0;
    std::vector<unsigned char> bytes;

    CDoc() = default;
    CDoc(anmtest::CTree t) : kind(kTree), tree(std::move(t)) {}
    // The value under `key` (which must exist).
    CDoc& operator[](const std::string& key)
    {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return values[i];
        return values.at(keys.size());
    }
};

inline CDoc D(std::vector<std::pair<std::string, CDoc>> pairs)
{
    CDoc d;
    for (auto& [key, value] : pairs) {
        d.keys.push_back(key);
        d.values.push_back(std::move(value));
    }
    return d;
}

inline CDoc Bin(std::uint32_t elemSize, std::vector<unsigned char> bytes)
{
    CDoc d;
    d.kind = CDoc::kBin;
    d.elemSize = elemSize;
    d.bytes = std::move(bytes);
    return d;
}

namespace impl {
inline qor::res::EditResRef Make(qor::res::EditRes& res, const CDoc& d);

inline bool Fill(qor::res::EditRes& res, qor::res::EditResRef dict, const CDoc& d)
{
    for (std::size_t i = 0; i < d.keys.size(); ++i) {
        const qor::res::EditResRef cell = Make(res, d.values[i]);
        if (cell.IsEmpty() || !dict.AddPair(Name(d.keys[i].c_str()), cell).mSuccess) return false;
    }
    return true;
}

inline qor::res::EditResRef Make(qor::res::EditRes& res, const CDoc& d)
{
    switch (d.kind) {
    case CDoc::kTree: return anmtest::impl::Make(res, d.tree);
    case CDoc::kDict: {
        qor::res::EditResRef dict = res.Create(qor::res::Dict());
        return Fill(res, dict, d) ? dict : qor::res::EditResRef();
    }
    case CDoc::kBin:
        return res.Create(qor::res::BinArray(d.bytes.empty() ? nullptr : d.bytes.data(), d.elemSize,
                                             d.elemSize ? std::uint32_t(d.bytes.size() / d.elemSize) : 0u));
    }
    return qor::res::EditResRef();
}
} // namespace impl

// Writes `doc` (a dictionary) into `res` with the binarizer.
inline bool Install(const CDoc& doc, qor::res::CRes& res)
{
    qor::res::EditRes edit;
    return doc.kind == CDoc::kDict && impl::Fill(edit, edit.GetRoot(), doc) && edit.Binarize(res);
}

// Installs `doc` and parses it into `anim`, handed `parts` (the test's
// module parts); the parse's answer.
inline bool LoadDoc(const CDoc& doc, qor::anm::CAnimRes& anim, qor::anm::IAnimParts* parts,
                    const qor::resFileId& file = FileOf("a"))
{
    CRawDoc raw;
    if (!Install(doc, raw)) return false;
    const qor::anm::TAnimSource source{file, parts};
    const bool ok = anim.Parse(raw, qor::dtl::any_ptr(&source));
    if (anim.GetBlock() != raw.GetBlock()) raw.FreeData();
    return ok;
}

template <class T> std::vector<unsigned char> BytesOf(const std::vector<T>& values)
{
    std::vector<unsigned char> out(values.size() * sizeof(T));
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

inline CDoc Offsets(const std::vector<std::int16_t>& slots) { return Bin(2, BytesOf(slots)); }

// A channel block: "Type", then "Data" and "Offset" in the places the codecs read them.
template <class T> CDoc RawBlock(const char* type, const std::vector<T>& data, const std::vector<std::int16_t>& slots)
{
    return D({{"Type", Id(type)}, {"Data", Bin(sizeof(T), BytesOf(data))}, {"Offset", Offsets(slots)}});
}

// A wavelet block written by the test encoder.
inline CDoc WaveletBlock(const wavelettest::TEncoded& e, const std::vector<std::int16_t>& slots, std::uint32_t codeSize)
{
    const CDoc props = D({{"CompressChannels", U(e.channels)},
                          {"NumAproximations", U(e.approximations)},
                          {"HuffSize", Bin(16, BytesOf(e.huffSize))},
                          {"HuffCode", Bin(codeSize, e.huffCode)},
                          {"QuantizedRadix", U(e.radix)}});
    return D({{"Type", Id("WaveletSample")},
              {"Data", Bin(4, BytesOf(e.data))},
              {"Offset", Offsets(slots)},
              {"Properties", props}});
}

inline CDoc AnimDoc(anmtest::CTree props, CDoc head, CDoc data, CDoc statics)
{
    return D({{"Properties", std::move(props)},
              {"AnmHeader", std::move(head)},
              {"AnmData", std::move(data)},
              {"AnmStatic", std::move(statics)}});
}

// An animation of `samples` samples with one head node and the given sections.
inline CDoc ChannelDoc(std::uint32_t samples, CDoc data, CDoc statics)
{
    return AnimDoc(Props(30, samples), HeadArray({HNode{"Root", {}, {HNode{"Hips"}}}}), std::move(data),
                   std::move(statics));
}

inline CResLock BlockOf(const qor::res::CRes& doc, const char* section, const char* property)
{
    return CResLock(&doc).DictFind(Name(section)).DictFind(Name(property));
}

// A frame buffer of `count` values of T, all set to `fill`.
template <class T> struct TFrame {
    std::vector<T> values;
    qor::anm::TArray<void> view;

    TFrame(std::uint32_t count, const T& fill) : values(count, fill), view(values.data(), count, sizeof(T)) {}
    TFrame(const TFrame&) = delete;
    const T& operator[](std::size_t i) const { return values[i]; }
};

} // namespace codectest
