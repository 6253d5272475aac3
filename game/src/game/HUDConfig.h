#pragma once
// "hud.config": where the in-game HUD puts its parts and messages, in units
// of the 960 x 640 reference screen. A resource document whose root is a
// dictionary: every key below holds a pair [x y] or a number, and
// "showboatMovement" is an array of at least two dictionaries
// { "endPos" "currentPos" "speed" } (elements past the second are ignored).
//
// The file is untrusted: a missing key, a value that is not a pair of
// numbers (or not a number), and a "showboatMovement" with fewer than two
// entries are reported, naming the file and the key, and give 0. Values
// are read through the document's locks by node type, never past it.

#include "numeric/vector.h"
#include "res/CResLock.h"

namespace qor {

struct THUDShowboatMovement {
    GVec2<float> mEndPos;
    GVec2<float> mCurrentPos;
    GVec2<float> mSpeed;
};

struct THUDConfig {
    GVec2<float> mHudTopPos;                   // "hudTopPos": anchor of the top bar
    GVec2<float> mHudWaveOffset;               // "hudWaveOffset"
    GVec2<float> mHudLifeOffset;               // "hudLifeOffset"
    GVec2<float> mHudLabelsSize;               // "hudLabelsSize": box of the wave and lives texts
    GVec2<float> mHudNumberSize;               // "hudNumberSize": box of ":", digits and "x"
    GVec2<float> mHudTimerOffset;              // "hudTimerOffset"
    float mHudTimerNumberGap = 0.0f;           // "hudTimerNumberGap": overlap of timer digits
    GVec2<float> mHudSeparatorOffset;          // "hudSeparatorOffset"
    float mHudSeparatorStride = 0.0f;          // "hudSeparatorStride": room for the ':'
    float mMessagesScale = 0.0f;               // "messagesScale": scale of the word boxes
    GVec2<float> mShowboatBonusPos;            // "showboatBonusPos"
    GVec2<float> mScorePos;                    // "scorePos"
    GVec2<float> mScoreFinalPos;               // "scoreFinalPos"
    GVec2<float> mMultiplierPos;               // "multiplierPos"
    GVec2<float> mMultiplierFinalPos;          // "multiplierFinalPos"
    GVec2<float> mMultGainedPos;               // "multGainedPos"
    GVec2<float> mMultGainedFinalPos;          // "multGainedFinalPos"
    GVec2<float> mMultGainedSpeed;             // "multGainedSpeed"
    GVec2<float> mWaveTitlePos;                // "waveTitlePos"
    GVec2<float> mWaveTitleSize;               // "waveTitleSize"
    GVec2<float> mCenteredMessagePos;          // "centeredMessagePos"
    GVec2<float> mTimeExpiredPos;              // "timeExpiredPos"
    GVec2<float> mTimeExpiredSize;             // "timeExpiredSize"
    GVec2<float> mOutOfBoundsPos;              // "outOfBoundsPos"
    GVec2<float> mOutOfBoundsSize;             // "outOfBoundsSize"
    GVec2<float> mGameOverPos;                 // "gameOverPos"
    GVec2<float> mPatchMessagePos;             // "patchMessagePos"
    GVec2<float> mPatchBonusPos;               // "patchBonusPos"
    GVec2<float> mPatchBonusSpeed;             // "patchBonusSpeed"
    GVec2<float> mScoreGainedPos;              // "scoreGainedPos"
    GVec2<float> mScoreGainedSpeed;            // "scoreGainedSpeed"
    GVec2<float> mMiscScorePos;                // "miscScorePos"
    GVec2<float> mMiscScoreSpeed;              // "miscScoreSpeed"
    GVec2<float> mNearMissLabelSize;           // "nearMissLabelSize" (kept, unread)
    GVec2<float> mActionLabelSize;             // "actionLabelSize" (kept, unread)
    THUDShowboatMovement mShowboatMovement[2]; // "showboatMovement"
};

// The first two elements of the array `lock` points at, as floats; false
// (and (0, 0)) when it is not an array of at least two numbers.
[[nodiscard]] bool TVec2FromResLock(const res::CResLock& lock, GVec2<float>& out);

// The pair of `config` stored under its key in "hud.config" (the spelling
// of the file, "patchMessagePos"); null for any other key.
[[nodiscard]] const GVec2<float>* HUDConfigPair(const THUDConfig& config, const char* key);

// On a screen wider than the reference the layout's places that belong to
// the middle of the screen (the top bar, the centred messages, the shot
// score and its slides, where the points and multipliers gained start
// from) move right by `by`, half the extra width; the rest keep to the
// left edge.
void MoveHUDPlacesToMiddle(THUDConfig& config, float by);

// Reads every key of `root` into `out`. The values of faulty keys are 0;
// the result is false when any key was faulty (each one reported).
[[nodiscard]] bool ReadHUDConfig(const res::CResLock& root, THUDConfig& out);

} // namespace qor
