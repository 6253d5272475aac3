#include "game/HUDConfig.h"

#include <cmath>
#include <cstring>

#include "game/Report.h"
#include "vyn/strings/HashString.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

constexpr const char* kHudFile = "hud.config";

// Where a place of the layout keeps to on a screen wider than the
// reference: the left edge (and every size, offset and speed, which are no
// places), or the middle.
enum class EAnchor : bool { Left, Middle };

struct TPairKey {
    const char* mKey;
    GVec2<float> THUDConfig::*mMember;
    EAnchor mAnchor = EAnchor::Left;
};
struct TNumberKey {
    const char* mKey;
    float THUDConfig::*mMember;
};

// The top bar, the centred messages, the shot score, a score patch's word
// and the places the points and multipliers gained fly from keep to the
// middle; the score and the multiplier down the left edge (where the gains
// fly to) and the action words beside them keep to the left edge.
constexpr TPairKey kPairs[] = {
    {"hudTopPos", &THUDConfig::mHudTopPos, EAnchor::Middle},
    {"hudWaveOffset", &THUDConfig::mHudWaveOffset},
    {"hudLifeOffset", &THUDConfig::mHudLifeOffset},
    {"hudLabelsSize", &THUDConfig::mHudLabelsSize},
    {"hudNumberSize", &THUDConfig::mHudNumberSize},
    {"hudTimerOffset", &THUDConfig::mHudTimerOffset},
    {"hudSeparatorOffset", &THUDConfig::mHudSeparatorOffset},
    {"showboatBonusPos", &THUDConfig::mShowboatBonusPos, EAnchor::Middle},
    {"scorePos", &THUDConfig::mScorePos},
    {"scoreFinalPos", &THUDConfig::mScoreFinalPos},
    {"multiplierPos", &THUDConfig::mMultiplierPos},
    {"multiplierFinalPos", &THUDConfig::mMultiplierFinalPos},
    {"multGainedPos", &THUDConfig::mMultGainedPos, EAnchor::Middle},
    {"multGainedFinalPos", &THUDConfig::mMultGainedFinalPos},
    {"multGainedSpeed", &THUDConfig::mMultGainedSpeed},
    {"waveTitlePos", &THUDConfig::mWaveTitlePos, EAnchor::Middle},
    {"waveTitleSize", &THUDConfig::mWaveTitleSize},
    {"centeredMessagePos", &THUDConfig::mCenteredMessagePos, EAnchor::Middle},
    {"timeExpiredPos", &THUDConfig::mTimeExpiredPos, EAnchor::Middle},
    {"timeExpiredSize", &THUDConfig::mTimeExpiredSize},
    {"outOfBoundsPos", &THUDConfig::mOutOfBoundsPos, EAnchor::Middle},
    {"outOfBoundsSize", &THUDConfig::mOutOfBoundsSize},
    {"gameOverPos", &THUDConfig::mGameOverPos, EAnchor::Middle},
    {"patchMessagePos", &THUDConfig::mPatchMessagePos, EAnchor::Middle},
    {"patchBonusPos", &THUDConfig::mPatchBonusPos, EAnchor::Middle},
    {"patchBonusSpeed", &THUDConfig::mPatchBonusSpeed},
    {"scoreGainedPos", &THUDConfig::mScoreGainedPos, EAnchor::Middle},
    {"scoreGainedSpeed", &THUDConfig::mScoreGainedSpeed},
    {"miscScorePos", &THUDConfig::mMiscScorePos, EAnchor::Middle},
    {"miscScoreSpeed", &THUDConfig::mMiscScoreSpeed},
    {"nearMissLabelSize", &THUDConfig::mNearMissLabelSize},
    {"actionLabelSize", &THUDConfig::mActionLabelSize},
};

constexpr TNumberKey kNumbers[] = {
    {"hudTimerNumberGap", &THUDConfig::mHudTimerNumberGap},
    {"hudSeparatorStride", &THUDConfig::mHudSeparatorStride},
    {"messagesScale", &THUDConfig::mMessagesScale},
};

[[nodiscard]] bool ReadPair(const res::CResLock& dict, const char* key, const char* where, GVec2<float>& out)
{
    const res::CResLock node = dict(HStrNS(key));
    if (node.IsEmpty()) {
        ReportPlayProblem("%s: %s%s is missing; 0 is used", kHudFile, where, key);
        out = GVec2<float>(0.0f, 0.0f);
        return false;
    }
    if (!TVec2FromResLock(node, out)) {
        ReportPlayProblem("%s: %s%s is not a pair of numbers; 0 is used", kHudFile, where, key);
        return false;
    }
    return true;
}

} // namespace

bool TVec2FromResLock(const res::CResLock& lock, GVec2<float>& out)
{
    // A default that no number converts to tells a short or non-numeric
    // array from a read one.
    const float nan = std::nanf("");
    const GVec2<float> v = lock.AsVec2(GVec2<float>(nan, nan));
    if (lock.GetCount() < 2 || std::isnan(v.x) || std::isnan(v.y) || !std::isfinite(v.x) || !std::isfinite(v.y)) {
        out = GVec2<float>(0.0f, 0.0f);
        return false;
    }
    out = v;
    return true;
}

bool ReadHUDConfig(const res::CResLock& root, THUDConfig& out)
{
    out = THUDConfig{};
    if (root.GetType() != res::eDict) {
        ReportPlayProblem("%s: the document is not a dictionary; every value is 0", kHudFile);
        return false;
    }
    bool ok = true;
    for (const TPairKey& k : kPairs) ok = ReadPair(root, k.mKey, "", out.*k.mMember) && ok;
    for (const TNumberKey& k : kNumbers) {
        const res::CResLock node = root(HStrNS(k.mKey));
        const float v = node.AsFloat(0.0f);
        if (node.IsEmpty() || !node.GetNode()->IsNumber() || node.GetCount() != 0 || !std::isfinite(v)) {
            ReportPlayProblem("%s: %s is %s; 0 is used", kHudFile, k.mKey, node.IsEmpty() ? "missing" : "not a number");
            ok = false;
            continue;
        }
        out.*k.mMember = v;
    }
    const res::CResLock moves = root(HStrNS("showboatMovement"));
    const std::uint32_t count = moves.GetType() == res::eArray ? moves.GetCount() : 0u;
    if (count < 2) {
        ReportPlayProblem("%s: showboatMovement holds %u of its two movements; the others are 0", kHudFile, count);
        ok = false;
    }
    for (std::uint32_t i = 0; i < 2 && i < count; ++i) {
        const res::CResLock move = moves.ArrayVal(i);
        THUDShowboatMovement& m = out.mShowboatMovement[i];
        ok = ReadPair(move, "endPos", "showboatMovement ", m.mEndPos) && ok;
        ok = ReadPair(move, "currentPos", "showboatMovement ", m.mCurrentPos) && ok;
        ok = ReadPair(move, "speed", "showboatMovement ", m.mSpeed) && ok;
    }
    return ok;
}

void MoveHUDPlacesToMiddle(THUDConfig& config, float by)
{
    for (const TPairKey& p : kPairs)
        if (p.mAnchor == EAnchor::Middle) (config.*p.mMember).x += by;
    // The shot score slides from and to places beside the player, who is
    // kept in the middle of the screen.
    for (THUDShowboatMovement& m : config.mShowboatMovement) {
        m.mEndPos.x += by;
        m.mCurrentPos.x += by;
    }
}

const GVec2<float>* HUDConfigPair(const THUDConfig& config, const char* key)
{
    if (!key) return nullptr;
    for (const TPairKey& p : kPairs)
        if (std::strcmp(p.mKey, key) == 0) return &(config.*p.mMember);
    return nullptr;
}

} // namespace qor
