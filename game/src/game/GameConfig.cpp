/*
 * Reads the two goal-shot radii from a configuration node and accepts them only as a pair, with
 * the maximum above the minimum.
 */
#include "game/GameConfig.h"

#include "game/Report.h"
#include "vyn/strings/HashString.h"

namespace qor {

namespace {

std::uint32_t ReadWhole(const res::CResLock& node, std::uint32_t def)
{
    if (node.GetCount() != 0) return def;
    if (node.GetType() == res::eUnsigned) return node.AsUnsigned(def);
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    if (node.GetType() == res::eInt && node.AsInt(-1) >= 0) return static_cast<std::uint32_t>(node.AsInt(0));
    return def;
}

} // namespace

bool ReadGameConfig(const res::CResLock& section, TGameConfig& out)
{
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    TGameConfig read;
    read.mShootAreaMinRadius = ReadWhole(section(HStrNS("shootareaminradius")), TGameConfig::kDefaultMinRadius);
    read.mShootAreaMaxRadius = ReadWhole(section(HStrNS("shootareamaxradius")), TGameConfig::kDefaultMaxRadius);
    // Defaults are already filled in here, so one key alone can fail the test: a minimum of 20
    // without a maximum is compared with 16, and both radii go back to 3 and 16.
    if (read.mShootAreaMaxRadius <= read.mShootAreaMinRadius) {
        ReportPlayProblem("brevinar.config: game \"shootareamaxradius\" %u is not above \"shootareaminradius\" %u; "
                          "the defaults %u and %u are used",
                          read.mShootAreaMaxRadius, read.mShootAreaMinRadius, TGameConfig::kDefaultMinRadius,
                          TGameConfig::kDefaultMaxRadius);
        out = TGameConfig();
        return false;
    }
    out = read;
    return true;
}

} // namespace qor
