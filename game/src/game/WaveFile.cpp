/*
 * Reads a wave document's "Entities" into a TWaveData. ReadWaveFile gives each entity its own
 * CEntityReader over the "Data" and "Primitive" dictionaries, picks a kind from "Archetype" and
 * lets the matching code fill a temporary record. Lenient reads fall back to a default, while
 * strict ones note a failure in the reader; a record is added to the wave only if no failure was
 * noted. A refused entity is reported and the loop goes on, so one bad entity does not cost the
 * others. The table of defender defaults also answers the two row queries at the end.
 */
#include "game/WaveFile.h"

#include <cmath>
#include <cstring>

#include "GIDs/GameGID.h"
#include "game/Report.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
using res::CResLock;

// The per-difficulty defender keys in row order, with their defaults.
struct TRowKey {
    const char* mKey;
    float mDefaults[3];
};
// The position in this table is the EDefenderRow value: ReadDefender stores row i under index i
// and the queries below look rows up the same way. Reordering either side alone would attach
// values to the wrong keys.
constexpr TRowKey kDefenderRows[kDefenderRowCount] = {
    {"Counter_AttemptsToCheck", {0, 0, 0}},
    {"Probability_CanEnterIntoArea", {20, 80, 100}},
    {"Speed_ReachArea", {9, 10, 10}},
    {"Probability_CheckInsideArea", {20, 80, 100}},
    {"Speed_ApproachSpeedFromBackWhenSprint", {9, 9, 9}},
    {"Speed_ApproachSpeedFromBackWhenRun", {7.8f, 7.8f, 7.8f}},
    {"Distance_ToOneSideOfThePlayerWhenChecking", {0, 0, 0}},
    {"Speed_ApproachSpeedFromBackWhenShowboating", {9, 10, 10}},
    {"Time_GetUp", {2.4f, 2.4f, 2.4f}},
    {"Distance_SpinMinRadius", {1.58f, 1.58f, 1.58f}},
    {"Distance_DekeMinRadius", {1.14f, 1.14f, 1.14f}},
    {"Distance_SpinMaxRadius", {2.82f, 2.82f, 2.82f}},
    {"Distance_DekeMaxRadius", {1.73f, 1.73f, 1.73f}},
    {"Distance_ToAreaWhereDefendersCannotCheck", {3.16f, 3.16f, 3.16f}},
    {"Distance_ToBeKeptWithPlayerWhenNoAttackPossible", {1.41f, 1.41f, 1.41f}},
    {"Probability_StumbleWhenTackle", {50, 50, 50}},
    {"Distance_HardStopMaxRadius", {2.82f, 2.82f, 2.82f}},
    {"Distance_HardStopMinRadius", {1.58f, 1.58f, 1.58f}},
};

// The count must be 0 as well, so a node of the right type that reports elements is not taken for
// a single number.
bool IsScalar(const CResLock& n, res::EType type) { return n.GetType() == type && n.GetCount() == 0; }

// Truncation of a real to an unsigned whole number: negative and NaN give 0,
// too large gives the largest.
std::uint32_t TruncateUnsigned(double v)
{
    // Written as a negated comparison because every comparison with NaN is false; `v <= 0.0` would
    // let NaN through to the cast, whose result is undefined for it.
    if (!(v > 0.0)) return 0u;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);
}

// One entity's reads; the first failure is kept to be reported.
class CEntityReader {
public:
    CEntityReader(const CResLock& data, const CResLock& primitive) : mData(data), mPrimitive(primitive) {}

    // Null as long as nothing has failed; callers test this after their reads to decide whether to
    // keep the record.
    const char* Failure() const { return mFailure; }
    const char* FailedKey() const { return mFailedKey; }

    // Lenient: only a float node counts. A missing key, or a number stored as another type, gives
    // `def` without a failure, unlike PlainReal, which takes all three number types and refuses
    // the rest.
    float Real(const char* key, float def) const
    {
        const CResLock n = mData(HStrNS(key));
        return IsScalar(n, res::eFloat) ? n.AsFloat(def) : def;
    }
    std::uint32_t Unsigned(const char* key, std::uint32_t def) const
    {
        const CResLock n = mData(HStrNS(key));
        return IsScalar(n, res::eUnsigned) ? n.AsUnsigned(def) : def;
    }
    // True only for a float node of exactly 1.0; a missing key or any other type or value reads as
    // false, with no failure.
    bool Flag(const char* key) const
    {
        const CResLock n = mData(HStrNS(key));
        return IsScalar(n, res::eFloat) && n.AsFloat(0.0f) == 1.0f;
    }
    // Element i of a per-difficulty list, or `def`.
    float ListReal(const char* key, std::uint32_t i, float def) const
    {
        const CResLock n = mData(HStrNS(key));
        // Defaults are applied element by element. For "Probability_CanEnterIntoArea", the float
        // list [30.0, 40.0] yields 30, 40 and the default 100.
        if (n.GetType() != res::eArray || n.GetCount() <= i) return def;
        const CResLock e = n.ArrayVal(i);
        return IsScalar(e, res::eFloat) ? e.AsFloat(def) : def;
    }
    void List3(const char* key, const float (&defaults)[3], float (&out)[3]) const
    {
        for (std::uint32_t i = 0; i < 3; ++i) out[i] = ListReal(key, i, defaults[i]);
    }

    float PlainReal(bool inPrimitive, const char* key)
    {
        return PlainRealOf((inPrimitive ? mPrimitive : mData)(HStrNS(key)), key);
    }
    // Strict, but converts between number types: a signed -5 becomes 0 and a float 12.9 becomes
    // 12. Anything else yields 0 and refuses the entity.
    std::uint32_t PlainUnsigned(const char* key)
    {
        const CResLock n = mData(HStrNS(key));
        if (IsScalar(n, res::eUnsigned)) return n.AsUnsigned(0u);
        if (IsScalar(n, res::eInt)) {
            const int v = n.AsInt(0);
            return v < 0 ? 0u : static_cast<std::uint32_t>(v);
        }
        if (IsScalar(n, res::eFloat)) return TruncateUnsigned(n.AsFloat(0.0f));
        Fail(n.IsEmpty() ? "is missing" : "is not a number", key);
        return 0u;
    }
    HStrNS Text(const char* key)
    {
        const CResLock n = String(mData, key);
        return n.IsEmpty() ? HStrNS() : HStrNS(n.AsChar(""));
    }
    // The text of `key` of the data or the primitive compared exactly
    // (letter case included) with `expected`.
    bool TextIs(bool inPrimitive, const char* key, const char* expected)
    {
        const CResLock n = String(inPrimitive ? mPrimitive : mData, key);
        return !n.IsEmpty() && std::strcmp(n.AsChar(""), expected) == 0;
    }
    // "Position" [x, y] of the primitive.
    bool Position(float& x, float& y)
    {
        float v[2] = {0, 0};
        if (!Point(mPrimitive(HStrNS("Position")), 2, v, "Position")) return false;
        x = v[0];
        y = v[1];
        return true;
    }
    // "Points" of the primitive, each of `n` numbers (2 or 3), appended to `out`.
    bool Points(std::uint32_t n, bool required, dtl::svector<GVec3<float>>& out)
    {
        const CResLock list = mPrimitive(HStrNS("Points"));
        if (list.IsEmpty() && !required) return true;
        if (list.GetType() != res::eArray) {
            Fail(list.IsEmpty() ? "is missing" : "is not a list", "Points");
            return false;
        }
        if (required && list.GetCount() == 0) {
            Fail("has no points", "Points");
            return false;
        }
        // One place more than the list needs, for the closing point a barrier appends: 4 corners
        // reserve 5. The size does not count points already in `out`; callers pass an empty one.
        if (!out.reserve(list.GetCount() + 1u)) {
            Fail("is too long", "Points");
            return false;
        }
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
            float v[3] = {0, 0, 0};
            if (!Point(list.ArrayVal(i), n, v, "Points")) return false;
            (void)out.push_back(GVec3<float>(v[0], v[1], v[2]));
        }
        return true;
    }
    // Keeps just the first failure, since the later ones must not hide it. Both pointers are
    // stored, not copied, so pass string literals or text that outlives the reader.
    void Fail(const char* reason, const char* key)
    {
        if (!mFailure) {
            mFailure = reason;
            mFailedKey = key;
        }
    }

private:
    // The string node of `key`; empty (and the entity refused) otherwise.
    CResLock String(const CResLock& dict, const char* key)
    {
        const CResLock n = dict(HStrNS(key));
        if (n.GetType() == res::eString) return n;
        Fail(n.IsEmpty() ? "is missing" : "is not a string", key);
        return CResLock();
    }
    float PlainRealOf(const CResLock& n, const char* key)
    {
        if (IsScalar(n, res::eFloat) || IsScalar(n, res::eUnsigned) || IsScalar(n, res::eInt)) return n.AsFloat(0.0f);
        Fail(n.IsEmpty() ? "is missing" : "is not a number", key);
        return 0.0f;
    }
    bool Point(const CResLock& n, std::uint32_t count, float* out, const char* key)
    {
        // Longer lists are accepted and the extra numbers ignored: [1, 2, 3] read as a two-number
        // point gives 1 and 2.
        if (n.GetType() != res::eArray || n.GetCount() < count) {
            Fail(n.IsEmpty() ? "is missing" : count == 2 ? "needs two numbers" : "needs three numbers", key);
            return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const CResLock e = n.ArrayVal(i);
            if (!IsScalar(e, res::eFloat) && !IsScalar(e, res::eUnsigned) && !IsScalar(e, res::eInt)) {
                Fail("holds something that is not a number", key);
                return false;
            }
            out[i] = e.AsFloat(0.0f);
        }
        return true;
    }

    CResLock mData;
    CResLock mPrimitive;
    const char* mFailure = nullptr;
    const char* mFailedKey = "";
};

enum EArchetype { eWave, eDefenders, eScorePatches, eBarriers, eShotAreas, ePath, eUnknown };

// The comparison is exact, letter case included. Text that matches no name gives eUnknown, which
// is no failure: the entity is skipped without a report.
EArchetype ArchetypeOf(const char* text)
{
    const struct {
        const char* mName;
        EArchetype mKind;
    } names[] = {
        {"wave", eWave},           {"defenders", eDefenders},  {"scorePatches", eScorePatches}, {"barriers", eBarriers},
        {"shotAreas", eShotAreas}, {"shotAreas2", eShotAreas}, {"shotAreas3", eShotAreas},      {"path", ePath}};
    for (const auto& n : names)
        if (std::strcmp(text, n.mName) == 0) return n.mKind;
    return eUnknown;
}

// Reads on after a failure, so `d` may be half filled; the caller must check the reader before
// keeping it.
void ReadDefender(CEntityReader& r, TWaveDefender& d)
{
    float x = 0, y = 0;
    if (r.Position(x, y)) d.mPosition = GVec3<float>(x, y, 0);
    d.mAwarenessRadius = r.PlainReal(false, "awarenessRadius");
    d.mInterceptionRadius = r.PlainReal(false, "interceptionRadius");
    d.mPatrolPath = r.Text("patrolPath");
    for (std::uint32_t row = 0; row < kDefenderRowCount; ++row)
        r.List3(kDefenderRows[row].mKey, kDefenderRows[row].mDefaults, d.mDifficultyValues[row]);
    // Attempts are a whole number kept in a float row: 2.7 becomes 2 and -1 becomes 0.
    for (float& v : d.mDifficultyValues[eRowAttemptsToCheck]) v = static_cast<float>(TruncateUnsigned(v));
    d.mHasOwnDifficultyValues = r.Flag("Boolean_DifficultyValuesCustomized");
}

void ReadScorePatch(CEntityReader& r, TWaveScorePatch& p)
{
    p.mWidth = r.PlainReal(true, "Width");
    p.mDepth = r.PlainReal(true, "Depth");
    float x = 0, y = 0;
    if (r.Position(x, y)) p.mPosition = GVec3<float>(x, y, 0.01f);
    p.mScore = r.PlainUnsigned("score");
    p.mMovementPath = r.Text("movementPath");
    p.mSpeed = r.PlainReal(false, "speed");
    // The key itself is required: without "doMoveLoop" the patch is refused, while any text other
    // than the gid_True one means no loop.
    p.mLoop = r.Text("doMoveLoop") == gid_True;
}

// Mixes strict reads, which refuse the area, with lenient ones that have defaults. The
// goalkeeper's values come from shot areas too, so with several accepted areas the last one
// decides them.
void ReadShotArea(CEntityReader& r, TShootArea& a, TWaveGoalkeeper& keeper)
{
    a.mWidth = r.PlainReal(true, "Width");
    a.mDepth = r.PlainReal(true, "Depth");
    float x = 0, y = 0;
    if (r.Position(x, y)) {
        // "Position" is the centre, while the area is kept by its minimum corner: x 10 with width
        // 4 gives 8. Width and depth must therefore be read first.
        a.mMinX = x - a.mWidth * 0.5f;
        a.mMinY = y - a.mDepth * 0.5f;
    }
    a.mScore = r.PlainUnsigned("score");
    a.mInitialTargetPos = r.Unsigned("initialTargetPos", 50);
    a.mInitialTargetSize = r.PlainUnsigned("initialTargetSize");
    a.mInitialTrickShotPos = r.Unsigned("initialTrickShotPos", 50);
    a.mInitialTrickShotSize = r.Unsigned("initialTrickShotSize", 5);
    a.mTargetMoveSpeed = r.PlainReal(false, "targetMoveSpeed");
    a.mTrickShotMoveSpeed = r.Real("trickShotMoveSpeed", 0.0f);
    a.mCursorMoveSpeed = r.PlainReal(false, "cursorMoveSpeed");
    a.mTargetMoveNoise = r.PlainReal(false, "targetMoveNoise");
    a.mTrickShotMoveNoise = r.Unsigned("trickShotMoveNoise", 0);
    a.mSaveProbability = r.Real("saveProbability", 0.0f);
    if (r.Failure()) return; // a refused area leaves the goalkeeper alone
    r.List3("stopProbability", {0, 50, 100}, keeper.mWaveStopChance);
    r.List3("sprintProbability", {0, 50, 100}, keeper.mWaveSprintChance);
    r.List3("GoalkeeperInitialDistanceToGoal", {0, 0, 0}, keeper.mWaveInitialDistance);
    keeper.mWaveApproachSpeed = r.Real("goalieSpeed", 0.1f);
    keeper.mUseWaveValues = r.Flag("difficultyvaluescustomized");
    // Only ever switches the goalkeeper off: one accepted area with a float 0 disables it for the
    // wave, and no later area turns it back on.
    if (r.Real("goalkeeperEnabled", 1.0f) == 0.0f) keeper.mEnabled = false;
}

} // namespace

// `out` is reset first, so nothing of an earlier wave survives. Without an "Entities" dictionary
// the result is an empty wave and true; false means at least one entity was refused, with the
// others still in `out`.
bool ReadWaveFile(const CResLock& root, const char* document, TWaveData& out)
{
    out = TWaveData();
    if (!document) document = "wave";
    const CResLock entities = root(HStrNS("Entities"));
    if (entities.GetType() != res::eDict) return true;
    bool allRead = true;
    for (std::uint32_t i = 0; i < entities.GetCount(); ++i) {
        const CResLock entity = entities.DictVal(i);
        const CResLock nameNode = entities.DictKey(i);
        const char* name =
            nameNode.GetType() == res::eId || nameNode.GetType() == res::eString ? nameNode.AsChar("?") : "?";
        const CResLock archetype = entity(HStrNS("Archetype"));
        CEntityReader r(entity(HStrNS("Data")), entity(HStrNS("Primitive")));
        EArchetype kind = eUnknown;
        // A missing or non-string archetype leaves the kind at eUnknown, so the switch does
        // nothing and the failure is reported below it.
        if (archetype.GetType() != res::eString)
            r.Fail(archetype.IsEmpty() ? "is missing" : "is not a string", "Archetype");
        else
            kind = ArchetypeOf(archetype.AsChar(""));
        switch (kind) {
        case eWave: {
            // Seconds to whole milliseconds: 60.5 gives 60500 and the default 250. A negative time
            // becomes 0.
            const double ms = static_cast<double>(r.Real("wavetime", 0.25f)) * 1000.0;
            out.mWaveTime = TruncateUnsigned(ms);
            break;
        }
        case eDefenders: {
            // Leaves the switch, not the loop: further defenders are skipped unread and
            // unreported, and other entities are still read. Refused defenders were never added,
            // so they take up no place.
            if (out.mDefenders.size() >= TWaveData::kMaxDefenders) break; // the pool has six
            TWaveDefender d;
            ReadDefender(r, d);
            if (!r.Failure()) (void)out.mDefenders.push_back(d);
            break;
        }
        case eScorePatches: {
            TWaveScorePatch p;
            ReadScorePatch(r, p);
            if (!r.Failure()) (void)out.mScorePatches.push_back(p);
            break;
        }
        case eBarriers: {
            TPolyline perimeter;
            // Requiring the points guarantees that element 0 exists. It is copied before the push,
            // because a reference into the list could dangle if the list grew; A, B, C is stored
            // as A, B, C, A.
            if (r.Points(2, true, perimeter.mPoints)) {
                // Closed by its data: the first point once more.
                const GVec3<float> first = perimeter.mPoints[0];
                (void)perimeter.mPoints.push_back(first);
                (void)out.mBarriers.push_back(perimeter);
            }
            break;
        }
        case eShotAreas: {
            TShootArea a;
            ReadShotArea(r, a, out.mGoalkeeper);
            if (!r.Failure()) (void)out.mShootAreas.push_back(a);
            break;
        }
        case ePath: {
            TPolyline path;
            path.mName = r.Text("ID");
            path.mClosed = r.TextIs(true, "Closed", "True");
            // Both tests are needed: Points can succeed after "ID" or "Closed" has already failed.
            // A path without "Points" is kept, with no points.
            if (r.Points(3, false, path.mPoints) && !r.Failure()) (void)out.mPaths.push_back(path);
            break;
        }
        case eUnknown: break;
        }
        if (r.Failure()) {
            ReportPlayProblem("%s: entity \"%s\" refused: \"%s\" %s", document, name, r.FailedKey(), r.Failure());
            allRead = false;
        }
    }
    return allRead;
}

} // namespace qor

namespace qor {

const char* DefenderRowKey(EDefenderRow row) { return row < kDefenderRowCount ? kDefenderRows[row].mKey : ""; }

// Difficulties above 2 use the last column, so "Speed_ReachArea" at difficulty 5 gives 10; a row
// outside the table gives 0.
float DefenderRowDefault(EDefenderRow row, std::uint32_t difficulty)
{
    return row < kDefenderRowCount ? kDefenderRows[row].mDefaults[difficulty < 3 ? difficulty : 2] : 0.0f;
}

} // namespace qor
