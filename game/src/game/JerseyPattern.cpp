/*
 * Reads a team's two colours from the customiser configuration and paints them as horizontal bands
 * into a square RGB image. The reader checks every level of the configuration and fills its result
 * only on success. The painter chooses one colour per row and repeats it across the row.
 */
#include "game/JerseyPattern.h"

#include <algorithm>

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// Accepts only a plain integer from 0 to 16777215 (0xFFFFFF). The fallback of -1 lands in the
// rejected range.
bool ColorAt(const res::CResLock& list, std::uint32_t i, std::uint32_t& out)
{
    const res::CResLock e = list.ArrayVal(i);
    if ((e.GetType() != res::eInt && e.GetType() != res::eUnsigned) || e.GetCount() != 0) return false;
    const int v = e.AsInt(-1);
    if (v < 0 || v > 0xFFFFFF) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

} // namespace

bool TeamJerseyColors(const res::CResLock& config, std::uint32_t team, TJerseyColors& out)
{
    const res::CResLock teams = config(HStrNS("teams"));
    if (teams.GetType() != res::eArray || team >= teams.GetCount()) return false;
    const res::CResLock entry = teams.ArrayVal(team);
    if (entry.GetType() != res::eDict) return false;
    const res::CResLock cloth = entry(HStrNS("cloth_colors"));
    if (cloth.GetType() != res::eArray || cloth.GetCount() < 2) return false;
    // Filled locally, so `out` keeps its old colours if the second one is bad.
    TJerseyColors colors;
    if (!ColorAt(cloth, 0, colors.mBody) || !ColorAt(cloth, 1, colors.mTrim)) return false;
    out = colors;
    return true;
}

// `size` must not be zero, as it divides. At 64 rows the trim is rows 0 to 7, 24 to 31 and 56 to
// 63.
bool IsJerseyTrimRow(unsigned y, unsigned size)
{
    // In eighths of the height: the collar, a chest band and the hem.
    const unsigned eighth = y * 8 / size;
    return eighth == 0 || eighth == 3 || eighth == 7;
}

std::vector<unsigned char> PaintJersey(const TJerseyColors& colors, unsigned size)
{
    // The kept size sets the buffer: asking for 4 returns 8 x 8 x 3 = 192 bytes.
    size = std::clamp(size, kMinJerseySize, kMaxJerseySize);
    std::vector<unsigned char> rgb(std::size_t(size) * size * 3);
    for (unsigned y = 0; y < size; ++y) {
        const std::uint32_t c = IsJerseyTrimRow(y, size) ? colors.mTrim : colors.mBody;
        unsigned char* row = rgb.data() + std::size_t(y) * size * 3;
        for (unsigned x = 0; x < size; ++x) {
            row[x * 3 + 0] = static_cast<unsigned char>(c >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(c >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(c);
        }
    }
    return rgb;
}

} // namespace qor
