#pragma once
// Geometry resource documents written as text: binary arrays from typed
// values, a document assembled from its keys (each given as value text, so a
// test can replace any one of them), and loading into a resource.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "res/CRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"
#include "BinDoc.h"

namespace geotest {

using CDoc = qortest::CBinDoc;

inline bool LoadText(const std::string& text, qor::res::CRes& doc)
{
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    return qor::res::CTextParser::Load(&in, doc);
}

// Bytes in memory order.
struct TBytes {
    std::vector<std::uint8_t> mBytes;

    template <class T> TBytes& Put(T value)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        mBytes.insert(mBytes.end(), p, p + sizeof value);
        return *this;
    }
    TBytes& F(std::initializer_list<float> values)
    {
        for (float f : values) Put(f);
        return *this;
    }
    TBytes& U8(std::initializer_list<std::uint8_t> values)
    {
        for (std::uint8_t v : values) Put(v);
        return *this;
    }
    TBytes& U16(std::initializer_list<std::uint16_t> values)
    {
        for (std::uint16_t v : values) Put(v);
        return *this;
    }
    TBytes& U32(std::initializer_list<std::uint32_t> values)
    {
        for (std::uint32_t v : values) Put(v);
        return *this;
    }
    TBytes& Zeros(std::size_t n)
    {
        mBytes.insert(mBytes.end(), n, 0);
        return *this;
    }
    // A binary array of `elemSize`-byte elements.
    std::string Bin(unsigned elemSize) const
    {
        static const char kHex[] = "0123456789abcdef";
        std::string s = "[!" + std::to_string(elemSize) + " ";
        for (std::uint8_t b : mBytes) {
            s += kHex[b >> 4];
            s += kHex[b & 15];
        }
        return s + " ]";
    }
};

inline std::string Floats(std::initializer_list<float> v) { return TBytes().F(v).Bin(4); }
inline std::string U32s(std::initializer_list<std::uint32_t> v) { return TBytes().U32(v).Bin(4); }
inline std::string U16s(std::initializer_list<std::uint16_t> v) { return TBytes().U16(v).Bin(2); }

// One subset dictionary; `more` is appended inside (e.g. a palette).
inline std::string SubSet(const std::string& mtl, std::uint32_t i0, std::uint32_t i1, std::uint32_t v0,
                          std::uint32_t v1, const std::string& more = "")
{
    return "{ .MtlID " + mtl + " .RangeIdx " + U32s({i0, i1}) + " .RangeVtx " + U32s({v0, v1}) + " " + more + " }";
}

// A geometry resource; an empty value text leaves the key out.
struct TGeoDoc {
    std::string mFormat = "0x062";
    std::string mSubSets;
    std::string mIndices;
    std::string mVertices;
    std::string mMin = Floats({-1, -2, -3});
    std::string mMax = Floats({1, 2, 3});
    std::string mSphere = Floats({0.5f, 0.25f, 0.125f, 9});
    std::string mSkl;        // value of "Skl" in "Properties"
    std::string mBV;         // replaces the whole "BV" value when set
    std::string mProperties; // replaces the whole "Properties" value when set
    bool mNoProperties = false;
    bool mNoBV = false;

    std::string Text() const
    {
        std::string s = "{ ";
        auto key = [&s](const char* k, const std::string& v) {
            if (!v.empty()) s += std::string(".") + k + " " + v + " ";
        };
        key("VertexFormat", mFormat);
        key("Subsets", mSubSets);
        key("Indices", mIndices);
        key("Vertices", mVertices);
        if (!mNoProperties) {
            if (!mProperties.empty()) {
                key("Properties", mProperties);
            } else {
                s += ".Properties { ";
                if (!mBV.empty()) {
                    s += ".BV " + mBV + " ";
                } else if (!mNoBV) {
                    s += ".BV { ";
                    key("Min", mMin);
                    key("Max", mMax);
                    key("Sphere", mSphere);
                    s += "} ";
                }
                key("Skl", mSkl);
                s += "} ";
            }
        }
        return s + "}";
    }
};

// A position-only quad (x, y from -1 to 1, z = 0) of one subset "Body".
inline TGeoDoc UnitQuadDoc()
{
    TGeoDoc d;
    d.mFormat = "0x002";
    d.mSubSets = "[ " + SubSet("Body", 0, 6, 0, 4) + " ]";
    d.mIndices = U16s({0, 1, 2, 2, 1, 3});
    TBytes v;
    for (int i = 0; i < 4; ++i) v.F({(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, 0});
    d.mVertices = v.Bin(12);
    d.mMin = Floats({-1, -1, 0});
    d.mMax = Floats({1, 1, 0});
    d.mSphere = Floats({0, 0, 0, 1.5f});
    return d;
}

} // namespace geotest
