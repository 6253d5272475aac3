#pragma once
// The two texts from outside the community module reads: the "Community"
// array of the application configuration and the score values a caller
// writes into "Community_ReportScore_Values". Both readers are checks and
// nothing else, so the module and the fuzz targets share them.
#include <cstdint>

#include "dtl/vector.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::gut {

// One element of the "Community" array, as read. `mConfigIndex` is the
// element's position in the array (the offline stores are named by it).
struct TCommunityConfigEntry {
    vyn::HashString<vyn::CHStrMgrNS> mType;     // "type"; empty when absent or not a text
    vyn::HashString<vyn::CHStrMgrNS> mServerIp; // "serverip"; empty when absent or not a text
    std::int32_t mServerPort = -1;              // "serverport"; -1 when absent, not an integer or out of range
    std::int32_t mConfigIndex = 0;
};

// Appends one entry per element of root's "Community" array, in order.
// Nothing is appended when "Community" is absent or is not a plain array
// (a malformed configuration reads as no communities); an element that is
// not a dictionary gives an entry with every field at its default. Texts
// are ids or strings; the port is a signed or unsigned integer node that
// fits a port (0..65535). Reads only through the lock's bounded accessors.
void ReadCommunityConfig(const res::CResLock& root, dtl::vector<TCommunityConfigEntry>* out);

// The longest piece of the score-values text, between two ";".
inline constexpr unsigned kScoreValuePieceMax = 255;

// Cuts `text` at each ";" and appends each piece's number (a piece without
// a number gives 0) to `values`: "1500;32" gives 1500 and 32, ";7" 0 and 7,
// "1;;2" 1, 0 and 2, "5;" 5 alone, "" nothing. Null reads as "". False, and
// `values` as it was, when a piece is longer than kScoreValuePieceMax: the
// report is refused rather than sent with a cut number.
[[nodiscard]] bool ParseScoreValues(const char* text, dtl::vector<long long>* values);

} // namespace qor::gut
