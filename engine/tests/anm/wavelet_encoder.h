#pragma once
// Authoring side of the wavelet channel format, for tests and benchmarks:
// turns float signals into "Data", "HuffSize" and "HuffCode" exactly as the
// decoder (anm/codecs/CWaveletDecoder.h) reads them, and records the integer
// value that the decoder must reproduce for every sample.
//
//   wavelettest::TEncoded e;
//   ASSERT_TRUE(wavelettest::Encode<int>(signals, /*radix*/ 12, /*blocks*/ 4, e));
//   decoder.Init(e.Source(), 3);
//
// The tree mirrors the decoder: the padded signal (the last sample repeated
// up to a power of two) is split into the approximation blocks by the
// leading path bits; each tree level's detail is half the difference of the
// two halves' means, rounded so that the larger of the two halves' errors
// is smallest; a channel whose details are zero from a node down leaves the
// list there (symbol 0, bit 1); a child none of whose channels has a detail
// left gets offset 0.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <queue>
#include <vector>

#include "anm/codecs/CWaveletDecoder.h"

namespace wavelettest {

struct TEncoded {
    std::vector<std::uint32_t> data;     // "Data"
    std::vector<std::uint32_t> huffSize; // "HuffSize": four words per group
    std::vector<unsigned char> huffCode; // "HuffCode": symbols as stored
    std::uint32_t codeCount = 0;
    std::uint32_t channels = 0;
    std::uint32_t approximations = 1;
    std::uint32_t radix = 0;
    std::uint32_t samples = 0;
    std::uint32_t paddedSamples = 0;
    // The integer value the decoder yields, per channel, for every padded sample.
    std::vector<std::vector<std::int64_t>> decoded;
    // Largest difference between a decoded value and its input sample, in units of the last bit.
    double maxErrorUnits = 0;

    qor::anm::TWaveletSource Source() const
    {
        qor::anm::TWaveletSource s;
        s.mData = reinterpret_cast<const unsigned char*>(data.data());
        s.mDataWords = static_cast<std::uint32_t>(data.size());
        s.mHuffSize = reinterpret_cast<const unsigned char*>(huffSize.data());
        s.mGroupCount = static_cast<std::uint32_t>(huffSize.size() / 4);
        s.mHuffCode = huffCode.data();
        s.mCodeCount = codeCount;
        s.mChannels = channels;
        s.mApproximations = approximations;
        s.mRadix = radix;
        s.mSampleCount = samples;
        return s;
    }
    float Scale() const { return radix == 0 ? 1.0f : std::ldexp(1.0f, -int(radix)); }
    // The value the decoder must give for channel c at sample t.
    float Expected(std::uint32_t c, std::uint32_t t) const { return float(decoded[c][t]) * Scale(); }
};

namespace detail {

struct TNode {
    bool pair = false;
    std::vector<std::pair<std::int32_t, int>> items; // symbol, extra bit (-1: none)
    int child[2] = {-1, -1};
};

template <class TInt> std::int64_t ClampInt(std::int64_t v)
{
    return std::clamp<std::int64_t>(v, std::numeric_limits<TInt>::min(), std::numeric_limits<TInt>::max());
}

// Detail d for a node whose value is v, splitting into halves of means lo
// and hi: the children get v - d and v + d.
template <class TInt> std::int64_t BestDetail(std::int64_t v, double lo, double hi)
{
    const double ideal = (hi - lo) / 2.0;
    std::int64_t best = 0;
    double bestErr = std::numeric_limits<double>::infinity();
    for (double cand : {std::floor(ideal), std::ceil(ideal)}) {
        const std::int64_t d = ClampInt<TInt>(static_cast<std::int64_t>(cand));
        const double err = std::max(std::fabs(double(v - d) - lo), std::fabs(double(v + d) - hi));
        if (err < bestErr) {
            bestErr = err;
            best = d;
        }
    }
    return best;
}

template <class TInt> struct CBlockEncoder {
    const std::vector<std::vector<double>>& y; // quantised targets, padded
    std::vector<std::vector<double>> prefix;   // prefix sums per channel
    std::uint32_t channels;
    std::vector<std::vector<std::int64_t>> det; // per channel, by node id (root 1, children 2i and 2i + 1)
    std::vector<std::vector<char>> zero;        // no detail left from this node down
    std::vector<std::vector<std::int64_t>>& decoded;
    std::vector<TNode>& nodes;

    double Mean(std::uint32_t c, std::uint64_t start, std::uint64_t len) const
    {
        return (prefix[c][start + len] - prefix[c][start]) / double(len);
    }

    void Detail(std::uint32_t c, std::uint32_t id, std::uint64_t start, std::uint64_t level, std::int64_t v)
    {
        if (level <= 1) {
            const std::int64_t s = BestDetail<TInt>(v, y[c][start], y[c][start + 1]);
            det[c][id] = s;
            zero[c][id] = s == 0;
            decoded[c][start] = v - s;
            decoded[c][start + 1] = v + s;
            return;
        }
        const std::int64_t d = BestDetail<TInt>(v, Mean(c, start, level), Mean(c, start + level, level));
        det[c][id] = d;
        Detail(c, 2 * id, start, level / 2, v - d);
        Detail(c, 2 * id + 1, start + level, level / 2, v + d);
        zero[c][id] = d == 0 && zero[c][2 * id] && zero[c][2 * id + 1];
    }

    int Emit(std::uint32_t id, std::uint64_t level, const std::vector<std::uint32_t>& active)
    {
        bool any = false;
        for (std::uint32_t c : active) any = any || !zero[c][id];
        if (!any) return -1;
        TNode node;
        node.pair = level <= 1;
        std::vector<std::uint32_t> next;
        for (std::uint32_t c : active) {
            const std::int64_t d = det[c][id];
            int bit = -1;
            if (!node.pair && d == 0) {
                bit = zero[c][id] ? 1 : 0;
            }
            node.items.push_back({static_cast<std::int32_t>(d), bit});
            if (bit != 1) next.push_back(c);
        }
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(node);
        if (!node.pair && !next.empty()) {
            const int c0 = Emit(2 * id, level / 2, next);
            const int c1 = Emit(2 * id + 1, level / 2, next);
            nodes[index].child[0] = c0;
            nodes[index].child[1] = c1;
        }
        return index;
    }
};

struct CBitWriter {
    std::vector<std::uint32_t>& out;
    std::uint64_t bits = 0;
    std::size_t start;
    explicit CBitWriter(std::vector<std::uint32_t>& o) : out(o), start(o.size()) {}
    void Put(std::uint64_t code, std::uint32_t length)
    {
        for (std::uint32_t i = length; i-- > 0;) {
            const std::uint32_t bit = std::uint32_t(code >> i) & 1u;
            if (bits % 32 == 0) out.push_back(0);
            if (bit) out.back() |= 1u << (31 - bits % 32);
            ++bits;
        }
    }
};

} // namespace detail

// Canonical Huffman code over `freq` (symbol -> count): symbol -> (code, length).
inline std::map<std::int32_t, std::pair<std::uint64_t, std::uint32_t>>
BuildCanonicalCode(std::map<std::int32_t, std::uint64_t> freq, std::vector<std::uint32_t>& groups,
                   std::vector<std::int32_t>& symbols)
{
    // A single code would leave half the windows without a symbol: pair it.
    while (freq.size() < 2) freq[freq.empty() ? 0 : freq.rbegin()->first + 1] += 0;
    struct THeapItem {
        std::uint64_t weight;
        int id;
        bool operator>(const THeapItem& o) const { return weight != o.weight ? weight > o.weight : id > o.id; }
    };
    std::vector<int> parent;
    std::vector<std::int32_t> leafSymbol;
    std::priority_queue<THeapItem, std::vector<THeapItem>, std::greater<THeapItem>> heap;
    for (auto& [sym, f] : freq) {
        heap.push({f, int(parent.size())});
        parent.push_back(-1);
        leafSymbol.push_back(sym);
    }
    const int leaves = int(parent.size());
    while (heap.size() > 1) {
        const THeapItem a = heap.top();
        heap.pop();
        const THeapItem b = heap.top();
        heap.pop();
        const int id = int(parent.size());
        parent.push_back(-1);
        parent[a.id] = id;
        parent[b.id] = id;
        heap.push({a.weight + b.weight, id});
    }
    std::vector<std::pair<std::uint32_t, std::int32_t>> order; // (length, symbol)
    for (int i = 0; i < leaves; ++i) {
        std::uint32_t len = 0;
        for (int p = i; parent[p] != -1; p = parent[p]) ++len;
        order.push_back({len, leafSymbol[i]});
    }
    std::sort(order.begin(), order.end());
    std::map<std::int32_t, std::pair<std::uint64_t, std::uint32_t>> codes;
    std::uint64_t code = 0;
    std::uint32_t prevLen = order.front().first;
    groups.clear();
    symbols.clear();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto [len, sym] = order[i];
        if (i > 0) {
            ++code;
            code <<= (len - prevLen);
        }
        if (i == 0 || len != prevLen) {
            groups.push_back(static_cast<std::uint32_t>(code << (32 - len)));
            groups.push_back(len);
            groups.push_back(0);
            groups.push_back(static_cast<std::uint32_t>(i));
        }
        prevLen = len;
        codes[sym] = {code, len};
        symbols.push_back(sym);
    }
    return codes;
}

// Encodes `signals` (one vector of samples per scalar channel, all the same
// length) with `radix` fraction bits and `approximations` blocks (1 or a
// power of two). TInt is the stored integer type: int for positions, short
// for rotations. False when the input is empty or a code would exceed 32 bits.
template <class TInt>
bool Encode(const std::vector<std::vector<double>>& signals, std::uint32_t radix, std::uint32_t approximations,
            TEncoded& out)
{
    out = TEncoded();
    if (signals.empty() || signals[0].empty()) return false;
    const std::uint32_t channels = static_cast<std::uint32_t>(signals.size());
    const std::uint32_t samples = static_cast<std::uint32_t>(signals[0].size());
    const std::uint64_t top = qor::anm::CWaveletDecoder<TInt, float>::TopLevel(samples);
    const std::uint64_t padded = std::max<std::uint64_t>(2 * top, 2);
    out.channels = channels;
    out.approximations = approximations;
    out.radix = radix;
    out.samples = samples;
    out.paddedSamples = static_cast<std::uint32_t>(padded);

    const double unit = std::ldexp(1.0, int(radix));
    std::vector<std::vector<double>> y(channels, std::vector<double>(padded));
    std::vector<std::vector<double>> prefix(channels, std::vector<double>(padded + 1, 0.0));
    for (std::uint32_t c = 0; c < channels; ++c) {
        for (std::uint64_t t = 0; t < padded; ++t) {
            y[c][t] = signals[c][std::min<std::uint64_t>(t, samples - 1)] * unit;
            prefix[c][t + 1] = prefix[c][t] + y[c][t];
        }
    }
    out.decoded.assign(channels, std::vector<std::int64_t>(padded, 0));

    // Which pairs each block holds, found with the decoder's own selection.
    struct TBlock {
        bool used = false;
        std::uint64_t start = 0;
        std::uint64_t level = 0;
        std::vector<std::int64_t> approx;
        int root = -1;
    };
    std::vector<TBlock> blocks(approximations);
    for (std::uint64_t w = 0; w < padded; w += 2) {
        std::uint64_t level = top;
        std::uint32_t b = 0;
        for (std::uint32_t taken = 0; (std::uint64_t(1) << taken) < approximations; ++taken) {
            b = 2 * b + ((w & level) ? 1 : 0);
            level >>= 1;
        }
        if (!blocks[b].used) {
            blocks[b].used = true;
            blocks[b].start = w;
            blocks[b].level = level;
        }
    }

    std::vector<detail::TNode> nodes;
    for (TBlock& blk : blocks) {
        blk.approx.assign(channels, 0);
        if (!blk.used) continue;
        const std::uint64_t len = 2 * std::max<std::uint64_t>(blk.level, 1);
        detail::CBlockEncoder<TInt> enc{
            y,
            prefix,
            channels,
            std::vector<std::vector<std::int64_t>>(channels, std::vector<std::int64_t>(len + 1)),
            std::vector<std::vector<char>>(channels, std::vector<char>(len + 1)),
            out.decoded,
            nodes};
        std::vector<std::uint32_t> active;
        for (std::uint32_t c = 0; c < channels; ++c) {
            const double mean = (prefix[c][blk.start + len] - prefix[c][blk.start]) / double(len);
            blk.approx[c] = detail::ClampInt<TInt>(std::llround(mean));
            enc.Detail(c, 1, blk.start, blk.level, blk.approx[c]);
            active.push_back(c);
        }
        blk.root = enc.Emit(1, blk.level, active);
    }

    std::map<std::int32_t, std::uint64_t> freq;
    for (const detail::TNode& n : nodes)
        for (auto& item : n.items) ++freq[item.first];
    std::vector<std::int32_t> symbols;
    const auto codes = BuildCanonicalCode(freq, out.huffSize, symbols);
    for (auto& [sym, cl] : codes)
        if (cl.second > 32) return false;
    out.codeCount = static_cast<std::uint32_t>(symbols.size());
    for (std::int32_t s : symbols) {
        const TInt v = static_cast<TInt>(s);
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        out.huffCode.insert(out.huffCode.end(), p, p + sizeof(TInt));
    }

    // Serialise: block offsets, then each block's root word, approximations
    // and nodes in pre-order.
    std::vector<std::uint32_t>& data = out.data;
    data.assign(approximations, 0);
    auto writeNode = [&](auto&& self, int index) -> std::uint32_t {
        const detail::TNode& n = nodes[index];
        const std::uint32_t offset = static_cast<std::uint32_t>(data.size());
        if (!n.pair) {
            data.push_back(0);
            data.push_back(0);
        }
        detail::CBitWriter bits(data);
        for (auto& [sym, extra] : n.items) {
            const auto& cl = codes.at(sym);
            bits.Put(cl.first, cl.second);
            if (extra >= 0) bits.Put(std::uint64_t(extra), 1);
        }
        if (!n.pair) {
            const std::uint32_t c0 = n.child[0] >= 0 ? self(self, n.child[0]) : 0u;
            const std::uint32_t c1 = n.child[1] >= 0 ? self(self, n.child[1]) : 0u;
            data[offset] = c0;
            data[offset + 1] = c1;
        }
        return offset;
    };
    for (std::uint32_t b = 0; b < approximations; ++b) {
        const TBlock& blk = blocks[b];
        data[b] = static_cast<std::uint32_t>(data.size());
        const std::size_t rootWord = data.size();
        data.push_back(0);
        std::vector<unsigned char> approxBytes;
        for (std::uint32_t c = 0; c < channels; ++c) {
            const TInt v = static_cast<TInt>(blk.approx[c]);
            const auto* p = reinterpret_cast<const unsigned char*>(&v);
            approxBytes.insert(approxBytes.end(), p, p + sizeof(TInt));
        }
        approxBytes.resize((approxBytes.size() + 3) / 4 * 4, 0);
        for (std::size_t i = 0; i < approxBytes.size(); i += 4) {
            std::uint32_t w;
            std::memcpy(&w, &approxBytes[i], 4);
            data.push_back(w);
        }
        if (blk.root >= 0) {
            const std::uint32_t root = writeNode(writeNode, blk.root);
            data[rootWord] = root;
        }
    }
    // The reader looks one word past every stream.
    data.push_back(0);

    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint32_t t = 0; t < samples; ++t)
            out.maxErrorUnits = std::max(out.maxErrorUnits, std::fabs(double(out.decoded[c][t]) - y[c][t]));
    return true;
}

} // namespace wavelettest
