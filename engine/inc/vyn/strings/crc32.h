#pragma once
// CRC-32 checksums (reflected polynomial 0xEDB88320, the zlib / IEEE 802.3 CRC).
//
// Two families:
// - byte form: every byte value enters the checksum as it is. Guards binary
//   blocks (package headers, property table data).
// - text forms (const char*): a byte from 0x80 to 0xFF enters as 0x00; the
//   "Lower" forms also fold 'A'..'Z' to 'a'..'z' and nothing else. The
//   lower-cased text form is the key of every case-insensitive name, so these
//   rules fix the identity of names stored in resources and payloads: they
//   must never change.
//
// A "finished" CRC is the complemented register; a fresh register is
// 0xFFFFFFFF. Continuing a finished CRC c means starting the register at ~c.
// All functions are pure and safe on any thread.

namespace qor::vyn {

// Register step tables shared by every form. mT[0] is the standard 256-entry
// byte table; mT[k] advances the register over k further zero bytes, so that
// sixteen bytes fold in one step.
struct TCRC32Tables {
    unsigned int mT[16][256];
};
extern const TCRC32Tables gCRC32Tables;

// One raw register step for one byte (no complement).
inline void ComputeCRC32(unsigned char byte, unsigned int& reg)
{
    reg = gCRC32Tables.mT[0][(reg ^ byte) & 0xFFu] ^ (reg >> 8);
}

// Raw register update over n bytes (no complement at either end).
// data may be null only when n is 0.
unsigned int UpdateCRC32(unsigned int reg, const unsigned char* data, unsigned int n);

// Finished CRC of n bytes, all byte values as they are; n = 0 gives 0.
unsigned int ComputeCRC32(const unsigned char* data, unsigned int n);

// Finished text CRC of a zero-terminated text; length receives its character
// count (terminator excluded). A null text counts as empty.
unsigned int ComputeCRC32(const char* text, unsigned int& length);

// The same over [begin, end): every byte of the range counts, zero bytes
// included; length = end - begin. An empty or reversed range gives 0, length 0.
unsigned int ComputeCRC32(const char* begin, const char* end, unsigned int& length);

// Continues the register held in crc (0xFFFFFFFF for a fresh start) with a
// zero-terminated text; length receives the text's count, crc the finished
// CRC, which is also returned.
unsigned int ComputeCRC32(const char* text, unsigned int& length, unsigned int& crc);

// Finished CRC of the lower-cased text: the key of case-insensitive names.
unsigned int ComputeCRC32Lower(const char* text, unsigned int& length);
unsigned int ComputeCRC32Lower(const char* begin, const char* end, unsigned int& length);

// One pass giving the text CRC (crc) and the lower-cased CRC (crcLower), both
// finished; returns crcLower.
unsigned int ComputeCRC32Both(const char* text, unsigned int& length, unsigned int& crc, unsigned int& crcLower);
unsigned int ComputeCRC32Both(const char* begin, const char* end, unsigned int& length, unsigned int& crc,
                              unsigned int& crcLower);

// Extends the finished CRC crc by a zero-terminated text: the result is the
// CRC of the first input followed by the text. length is increased (not
// reset) by the text's count. An empty text returns crc unchanged.
unsigned int ConcatCRC32(unsigned int crc, const char* text, unsigned int& length);
// The same with the appended characters lower-cased.
unsigned int ConcatCRC32Lower(unsigned int crc, const char* text, unsigned int& length);

// A checksum built up piece by piece. mCRC is the raw register: start it at
// 0xFFFFFFFF (or at ~c to continue a finished CRC c) and take ~mCRC as the
// finished value.
class CRC32 {
public:
    CRC32() = default;
    explicit CRC32(unsigned int reg) : mCRC(reg) {}

    // Feeds n raw bytes. data may be null only when n is 0.
    void Add(const unsigned char* data, unsigned int n);
    // Feeds n characters: with lower, lower-cased with bytes 0x80 and above as
    // 0x00 (the name-key rule); without it, the raw bytes. Zero bytes inside
    // the n characters are fed like any other.
    void AddStr(const char* text, unsigned int n, bool lower);

    unsigned int GetRegister() const { return mCRC; }
    unsigned int GetFinished() const { return ~mCRC; }

    unsigned int mCRC = 0xFFFFFFFFu;
};

} // namespace qor::vyn
