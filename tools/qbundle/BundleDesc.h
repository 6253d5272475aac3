#pragma once
// A character described in the engine's text notation: the rig, the clips
// as keyframes, the requests, control parameters and event tracks by name,
// and the network as named nodes. Reading checks every name the description
// refers to, so the builder only ever meets a consistent description.

#include <cstdint>
#include <string>
#include <vector>

namespace qor::tools {

struct TVec3 {
    float x = 0, y = 0, z = 0;
};

// Where a description went wrong: its line (from 1; 0 when unknown) and why.
struct TDescError {
    std::uint32_t mLine = 0;
    std::string mReason;
};

struct TBoneDesc {
    std::string mName;
    int mParent = -1; // index of the parent bone, -1 for the root
    TVec3 mPos;       // bind position, relative to the parent
};

// One key: a bone's rotation (axis and angle, radians) and position.
struct TKeyDesc {
    float mTime = 0;
    TVec3 mAxis{0, 1, 0};
    float mAngle = 0;
    TVec3 mPos;
    bool mHasPos = false;
};

struct TEventDesc {
    float mStart = 0;    // fraction of the clip
    float mDuration = 0; // fraction; discrete tracks only
    float mValue = 0;    // curve tracks only
    std::uint32_t mUser = 0;
};

enum class ETrackKind { eDiscrete, eCurve };

struct TTrackDesc {
    std::string mName;
    ETrackKind mKind = ETrackKind::eDiscrete;
    std::vector<TEventDesc> mEvents;
};

struct TClipDesc {
    std::string mName;
    std::string mFile;
    float mRate = 30;
    float mDuration = 1;
    bool mLoop = true;
    // Per bone (rig order) its keys by time; the first bone's keys are the
    // trajectory's motion.
    std::vector<std::vector<TKeyDesc>> mKeys;
    std::vector<TTrackDesc> mTracks;
    int mSyncTrack = -1; // index into mTracks of the discrete track that keeps children in step
    std::uint32_t mLine = 0;
};

// A control parameter: a float, or a vector when its .value is < x y z >.
struct TControlDesc {
    std::string mName;
    float mValue = 0;
    bool mVector = false;
    TVec3 mVec;
};

// The control inputs of the IK nodes, in the order of their slots: the
// two-bone IK takes all five, the foot lock blendWeight and
// swivelOrientationWeight (its slots 0 and 1).
enum class EIKInput { eEffectorTarget, eTargetOrientation, eSwivelAngle, eBlendWeight, eSwivelOrientationWeight };
constexpr int kTwoBoneIKInputs = 5;
constexpr int kLockFootInputs = 2;

enum class ENodeKind { eClip, eBlend2, eBlendN, eMirror, ePlaySpeed, eStateMachine, eTwoBoneIK, eLockFoot };

// How a transit hands over: at once, blending over a time, or blending over
// a number of the source's sync events.
enum class ETransitKind { eInstant, eTime, eSyncEvents };

struct TTransitDesc {
    int mFrom = -1, mTo = -1; // node indexes
    int mRequest = -1;        // request index
    bool mOnNotSet = false;
    ETransitKind mKind = ETransitKind::eInstant;
    float mLength = 0; // seconds (eTime) or sync events (eSyncEvents)
    std::string mName; // the transit's node, when it blends
    std::uint32_t mLine = 0;
};

struct TNodeDesc {
    std::string mName;
    ENodeKind mKind = ENodeKind::eClip;
    int mParent = -1; // node index, -1 for the network
    int mClip = -1;
    int mInput = -1; // control parameter driving a blend or a play speed
    std::vector<float> mWeights;
    int mDefault = -1; // state machines: the first state (node index)
    // IK: the chain's end bone (two-bone IK) or ankle (foot lock), its two
    // ancestors making the chain; the hinge axis of the middle joint; the
    // two-bone IK's default target; the foot lock's footfall event user value.
    int mBone = -1;
    TVec3 mAxis{1, 0, 0};
    TVec3 mTarget;
    std::uint32_t mFootfall = 0;
    // IK: per control-input slot, the control parameter connected to it
    // (index into mControls), -1 where the set-up's default holds.
    std::vector<int> mIKInputs;
    std::vector<TTransitDesc> mTransits;
    std::vector<int> mChildren; // filled by the reader, in description order
    std::uint32_t mLine = 0;
};

struct TBundleDesc {
    std::string mName;
    std::vector<TBoneDesc> mBones;
    std::vector<std::string> mRequests;
    std::vector<TControlDesc> mControls;
    std::vector<std::string> mEventTracks; // runtime event-track names, in id order
    std::vector<TClipDesc> mClips;
    std::vector<TNodeDesc> mNodes;
};

// Reads `text` (the whole description) into `out`. False with the line and
// reason of the first problem.
[[nodiscard]] bool ReadBundleDesc(const std::string& text, TBundleDesc& out, TDescError& error);

} // namespace qor::tools
