/*
 * Turns the "defenders" section into a TDefenderSection that stays usable when parts of it are
 * bad. ReadDefenderSection starts from the struct's defaults, lays the plain keys, the
 * per-difficulty rows and the checks over them, and hands over the result at the end.
 * LoadDefenderSection fetches the section and drops the success flag, so its callers learn of
 * problems only through the reports.
 */
#include "game/entities/DefenderConfig.h"

#include "game/GameDocs.h"
#include "game/Report.h"
#include "game/WaveFile.h"
#include "vyn/strings/HashString.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

} // namespace

bool ReadDefenderSection(const res::CResLock& section, TDefenderSection& out)
{
    TDefenderSection s;
    // Passing the field's own default keeps the defaults in one place, the struct.
    const auto real = [&section](const char* key, float def) { return ReadReal(section(HStrNS(key)), def); };
    s.mDamping = real("damping", s.mDamping);
    s.mHighChecksWhenHitWall = real("highcheckswhenhitwall", s.mHighChecksWhenHitWall);
    s.mMinDistanceToForcePatrolAttack = real("MinDistanceToForcePatrolAttack", s.mMinDistanceToForcePatrolAttack);
    s.mSpeedFollowLine = real("Speed_Followline", s.mSpeedFollowLine);
    s.mSpeedFollowPolyline = real("Speed_Followpolyline", s.mSpeedFollowPolyline);
    s.mSpeedRun = real("Speed_Run", s.mSpeedRun);
    s.mSpeedTackle = real("Speed_Tackle", s.mSpeedTackle);
    s.mSpeedShootGame = real("Speed_ShootGame", s.mSpeedShootGame);

    bool ok = true;
    for (std::uint32_t row = 0; row < kDefenderRowCount; ++row) {
        const auto r = static_cast<EDefenderRow>(row);
        if (ReadNumbers3(section(HStrNS(DefenderRowKey(r))), s.mRows[row])) continue;
        ReportPlayProblem("brevinar.config: defenders.%s is not a list of three numbers; wave defaults used",
                          DefenderRowKey(r));
        ok = false;
        // All three numbers are replaced, so a half-read list leaves no mixture behind.
        for (std::uint32_t d = 0; d < 3; ++d) s.mRows[row][d] = DefenderRowDefault(r, d);
    }

    const res::CResLock checks = section(HStrNS("checks"));
    // Anything but an array counts as no checks and ends in the empty-list report below.
    const std::uint32_t count = checks.GetType() == res::eArray ? checks.GetCount() : 0u;
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock c = checks.ArrayVal(i);
        TDefenderCheckDef def;
        if (c.GetType() != res::eDict || !ReadNumber(c(HStrNS("Type")), def.mType) ||
            !ReadNumber(c(HStrNS("DistanceMax")), def.mDistanceMax) ||
            !ReadNumbers3(c(HStrNS("DistanceMin")), def.mDistanceMin)) {
            ReportPlayProblem("brevinar.config: defenders.checks[%u] lacks Type, DistanceMax or three DistanceMin; "
                              "left out",
                              i);
            ok = false;
            // Later checks move up, so positions in mChecks may differ from those in the file.
            continue;
        }
        (void)s.mChecks.push_back(def);
    }
    if (s.mChecks.empty()) {
        ReportPlayProblem("brevinar.config: defenders.checks is empty; the defenders never check");
        ok = false;
    }
    // Assigned even when ok is false: the caller gets a complete section, and nothing of its old
    // content remains.
    out = s;
    return ok;
}

TDefenderSection LoadDefenderSection(res::CResManager* manager)
{
    TDefenderSection s;
    (void)ReadDefenderSection(LoadGameConfigSection(manager, "defenders"), s);
    return s;
}

} // namespace qor
