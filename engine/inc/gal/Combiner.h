#pragma once
// Fixed-function texture combiner: an RGB part and an alpha part of four
// bytes each, in the manner of the texture environment of OpenGL ES 1.x.
//
//   TCombiner c;
//   c.SetRGB(TCombiner::TPartialCombiner(TCombiner::Modulate, TCombiner::Texture, TCombiner::PrimaryColor));
//   c.RGB().GetSource(1);                      // PrimaryColor
//
// Byte layout of a part (each enumeration in a 4-bit field):
//   byte 0  operation (whole byte)
//   byte 1  source 0 (low 4 bits), source 1 (high 4 bits)
//   byte 2  source 2 (low), operand 0 (high)
//   byte 3  operand 1 (low), operand 2 (high)
// The parts are kept as two 32-bit words whose byte k is bits 8k..8k+7, so
// the words compare and hash as the eight bytes in this order. Value 0 of
// every enumeration means "unset".

#include <cstdint>

namespace qor::gal {

struct TCombiner {
    enum EOperations : std::uint8_t {
        OpUnset = 0,
        Replace = 1,
        Modulate = 2,
        Decal = 3,
        Blend = 4,
        Add = 5,
        AddSigned = 6,
        Interpolate = 7,
        Substract = 8,
        Dot3 = 9,
    };
    enum ESources : std::uint8_t {
        SrcUnset = 0,
        Texture = 1,
        Constant = 2,
        PrimaryColor = 3,
        Previous = 4,
        NotUsed = 5,
    };
    enum EOperands : std::uint8_t {
        OperandUnset = 0,
        Std = 1,
        Inv = 2,
    };

    // One part (RGB or alpha) as its four bytes.
    struct TPartialCombiner {
        std::uint8_t mBytes[4] = {0, 0, 0, 0};

        TPartialCombiner() = default;
        TPartialCombiner(EOperations op, ESources s0 = NotUsed, ESources s1 = NotUsed, ESources s2 = NotUsed,
                         EOperands o0 = Std, EOperands o1 = Std, EOperands o2 = Std)
        {
            SetOperation(op);
            SetSource(0, s0);
            SetSource(1, s1);
            SetSource(2, s2);
            SetOperand(0, o0);
            SetOperand(1, o1);
            SetOperand(2, o2);
        }

        std::uint8_t GetOperation() const { return mBytes[0]; }
        void SetOperation(std::uint8_t op) { mBytes[0] = op; }
        // Source i (0..2); the value is 4 bits wide.
        std::uint8_t GetSource(unsigned i) const { return _Nibble(i); }
        void SetSource(unsigned i, std::uint8_t value) { _SetNibble(i, value); }
        // Operand i (0..2).
        std::uint8_t GetOperand(unsigned i) const { return _Nibble(3u + i); }
        void SetOperand(unsigned i, std::uint8_t value) { _SetNibble(3u + i, value); }

        std::uint32_t ToWord() const
        {
            return std::uint32_t(mBytes[0]) | std::uint32_t(mBytes[1]) << 8 | std::uint32_t(mBytes[2]) << 16 |
                   std::uint32_t(mBytes[3]) << 24;
        }
        static TPartialCombiner FromWord(std::uint32_t word)
        {
            TPartialCombiner p;
            for (unsigned k = 0; k < 4; ++k) p.mBytes[k] = static_cast<std::uint8_t>(word >> (8 * k));
            return p;
        }

    private:
        // Nibble n (0..5) of bytes 1 to 3: even n the low half, odd n the high.
        std::uint8_t _Nibble(unsigned n) const
        {
            const std::uint8_t b = mBytes[1 + n / 2];
            return (n & 1u) ? static_cast<std::uint8_t>(b >> 4) : static_cast<std::uint8_t>(b & 0x0Fu);
        }
        void _SetNibble(unsigned n, std::uint8_t value)
        {
            std::uint8_t& b = mBytes[1 + n / 2];
            value &= 0x0Fu;
            b = (n & 1u) ? static_cast<std::uint8_t>((b & 0x0Fu) | (value << 4))
                         : static_cast<std::uint8_t>((b & 0xF0u) | value);
        }
    };

    std::uint32_t mWords[2] = {0, 0}; // RGB part, then alpha part

    TPartialCombiner RGB() const { return TPartialCombiner::FromWord(mWords[0]); }
    TPartialCombiner Alpha() const { return TPartialCombiner::FromWord(mWords[1]); }
    void SetRGB(const TPartialCombiner& part) { mWords[0] = part.ToWord(); }
    void SetAlpha(const TPartialCombiner& part) { mWords[1] = part.ToWord(); }

    // True when any of the six sources is `source`.
    bool UsesSource(ESources source) const
    {
        const TPartialCombiner parts[2] = {RGB(), Alpha()};
        for (const TPartialCombiner& p : parts)
            for (unsigned i = 0; i < 3; ++i)
                if (p.GetSource(i) == source) return true;
        return false;
    }

    // The eight bytes, RGB part first.
    void GetBytes(std::uint8_t out[8]) const
    {
        for (unsigned k = 0; k < 8; ++k) out[k] = static_cast<std::uint8_t>(mWords[k / 4] >> (8 * (k % 4)));
    }

    friend bool operator==(const TCombiner& a, const TCombiner& b)
    {
        return a.mWords[0] == b.mWords[0] && a.mWords[1] == b.mWords[1];
    }
};

static_assert(sizeof(TCombiner) == 8, "a combiner is two 32-bit words");
static_assert(sizeof(TCombiner::TPartialCombiner) == 4, "a partial combiner is four bytes");

} // namespace qor::gal
