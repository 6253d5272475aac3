// Stored networks of real node types for node tests, fuzz seeds and
// benchmarks: a rig, ZNA clips with their rig-to-animation maps and sync
// tracks, and a writer for the node types named by the node library's
// registry numbers. Free of the test framework, so the fuzz target and the
// benchmarks build the same assets and networks.
#pragma once

#include "KxNetworkWriter.h"
#include "KxRecordWriters.h"
#include "ZnaEncoder.h"
#include "kxAssetRecords.h"
#include "kxManager.h"
#include "kxAnimSource.h"
#include "kxAnimSourceZNA.h"
#include "kxAttribDataArrays.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxAttribDataValues.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kxtest {

// Registry numbers of the node library's functions (the stored order).
namespace fn {
constexpr uint32_t kClipTimePos = 1, kClipSample = 2, kClipTrajectory = 3, kClipSyncTrack = 4, kClipEvents = 5,
                   kClipDurationSet = 6;
constexpr uint32_t kBlend2InterpInterp = 10, kBlend2Events = 11, kBlend2TrajInterpInterp = 16;
constexpr uint32_t kBlend2OptInterpInterp = 21, kPassThroughChild0 = 32, kPassThroughChild1 = 33;
constexpr uint32_t kBlendNInterpInterp = 28, kBlendNEvents = 29, kBlendNTrajInterpInterp = 30;
constexpr uint32_t kFeatherInterpInterp = 47, kFeatherTrajInterpInterp = 52;
constexpr uint32_t kConnBlendN = 6, kHasBlendN = 13;
constexpr uint32_t kConnSingleFrame = 19, kConnSwitch = 20, kConnSequence = 21, kConnPlaySpeed = 16;
constexpr uint32_t kHasSwitch = 18, kHasSequence = 19, kHasPlaySpeed = 20, kHasGlobalTime = 21, kHasUpdateTimeOnly = 7;
constexpr uint32_t kInitSwitch = 5, kInitSequence = 6, kDeleteSwitch = 8, kDeleteSequence = 9;
constexpr uint32_t kMirrorPose = 78, kMirrorTraj = 79, kMirrorEvents = 80, kMirrorSync = 81, kMirrorDuration = 82,
                   kMirrorTime = 83, kHasMirror = 4;
constexpr uint32_t kSyncTime = 22, kSyncTrack0 = 23, kSyncEvents = 25, kSyncDuration0 = 26, kConnSync0 = 4,
                   kHasSync = 14;
constexpr uint32_t kFilterPose = 34, kFilterTraj = 35, kBindPose = 36, kHasTransformsOnly = 2, kHasFilterBoth = 3;
constexpr uint32_t kGlobalTime = 37, kSingleFrame = 75, kPlaySpeedTime = 76, kPlaySpeedTrack = 77;
constexpr uint32_t kImmCPFloat = 1, kImmOpFloat = 6, kImm2Float = 7, kImmConst = 8, kImmNoise = 9, kImmSmooth = 12,
                   kImmFloatsToVec = 13, kImmVecToFloat = 14;
constexpr uint32_t kDeleteNoChildren = 2, kDeleteWithChildren = 3, kDeleteNetwork = 4;
constexpr uint32_t kConnNull = 1, kConnChildren = 2, kConnBlend2 = 3;
constexpr uint32_t kHasPassThrough = 1, kHasNetwork = 5, kHasClip = 11, kHasBlend2 = 12;
constexpr uint32_t kInitControlParam = 2;
constexpr uint32_t kImmCPVector3 = 2;
constexpr uint32_t kHeadLook = 54, kGunAim = 55, kTwoBoneIK = 56, kLockFoot = 57;
constexpr uint32_t kConnHeadLook = 7, kConnGunAim = 8, kConnTwoBoneIK = 9, kConnLockFoot = 11;
constexpr uint32_t kPhysicsTrajectory = 60, kPhysicsUnitSyncTrack = 61, kPhysicsPrePhysics = 64,
                   kPhysicsPostPhysics = 65, kPhysicsEvents = 66, kPhysicsDurationSet = 67, kPhysicsMask = 68;
constexpr uint32_t kGrouperPassThrough = 69, kGrouperFromParent = 70, kGrouperPose = 71, kGrouperTrajectory = 72,
                   kGrouperMask = 73, kGrouperPrePhysics = 74;
constexpr uint32_t kClosestPose = 58, kClosestTrajectory = 59, kDeleteClosest = 7, kConnClosest = 12,
                   kConnClosestVelocity = 13, kHasClosest = 10, kInitClosest = 3;
constexpr uint32_t kDeletePhysics = 6, kConnPhysics = 14, kConnGrouper = 15, kHasPhysics = 8, kHasGrouper = 9;
} // namespace fn

constexpr uint32_t kNodeRigBones = 5; // root and the four analytic channels
constexpr float kClipFps = 30.0f;
constexpr uint32_t kClipFrames = 61; // 2 s

// Lays out a fixed record with T::init, then lets fill change it: a tie's
// init for set-ups and chains.
template <typename T> auto fixedRecord(void (*fill)(T&))
{
    return [fill](QVP::Memory::Resource& r) {
        T* a = T::init(r, 0);
        if (a)
            fill(*a);
        return a;
    };
}

// A foot lock for a leg bending about x, the y axis up: it holds the foot
// fully and catches up by half the gap a frame.
inline void walkingFootLock(KX::AttribDataLockFootSetup& s)
{
    s.m_kneeRotationAxis = QVP::Vector3(1, 0, 0, 0);
    s.m_kneeAxisScale = 1.0f;
    s.m_straightestLegFactor = 1.0f;
    s.m_upAxisFlags = 2;
    s.m_catchUpSpeedFactor = 0.5f;
    s.m_snapToSourceDistance = 0.01f;
    s.m_defaultBlendWeight = 1.0f;
    s.m_assumeSimpleHierarchy = 1;
}

// A 128-aligned block, zero-filled past its size.
struct NodeBlock {
    struct Free {
        void operator()(uint8_t* q) const { std::free(q); }
    };
    std::unique_ptr<uint8_t, Free> p;
    size_t size = 0;
    NodeBlock() = default;
    NodeBlock(const void* bytes, size_t n) : size(n)
    {
        const size_t rounded = (n + 127) / 128 * 128 + 128;
        p.reset(static_cast<uint8_t*>(std::aligned_alloc(128, rounded)));
        std::memset(p.get(), 0, rounded);
        if (bytes && n)
            std::memcpy(p.get(), bytes, n);
    }
    uint8_t* data() const { return p.get(); }
};

// Smooth motion per channel: channel 0 moves and turns, 1 only turns, 2 only
// moves, 3 moves and turns the other way.
inline QVP::Vector3 nodeCurvePos(uint32_t c, float s)
{
    if (c == 1)
        return QVP::Vector3(0.1f, 0.2f, 0.3f, 0);
    const float k = c == 3 ? -1.0f : 1.0f;
    return QVP::Vector3(k * std::sin(s), 0.5f * std::cos(1.3f * s) + float(c), 0.25f * s, 0);
}
inline QVP::Quat nodeCurveQuat(uint32_t c, float s)
{
    if (c == 2)
        return QVP::Quat(0, 0, 0, 1);
    const float a = (c == 3 ? -0.4f : 0.6f) * s;
    return QVP::Quat(std::sin(0.5f * a), 0, 0, std::cos(0.5f * a));
}
inline QVP::Vector3 nodeTrajectoryPos(float s) { return QVP::Vector3(s, 0.0f, 0.2f * s * s, 0); }
inline QVP::Quat nodeTrajectoryQuat(float s) { return QVP::Quat(0, std::sin(0.25f * s), 0, std::cos(0.25f * s)); }

// The curves shifted by phase seconds, so clips differ, on the channels of a
// rig of `bones` bones: channel c follows curve c % 4, a further 0.1 s ahead
// for each round of four, so a wider rig's channels differ too.
inline qclip::Tracks clipTracks(float phase, uint32_t bones = kNodeRigBones)
{
    qclip::Tracks t;
    t.sampleFrequency = kClipFps;
    t.numFrames = kClipFrames;
    t.numChannels = bones - 1;
    for (uint32_t f = 0; f < kClipFrames; ++f) {
        const float s = float(f) / kClipFps + phase;
        for (uint32_t c = 0; c < t.numChannels; ++c) {
            const float at = c < 4 ? s : s + 0.1f * float(c / 4);
            t.positions.push_back(nodeCurvePos(c % 4, at));
            t.orientations.push_back(nodeCurveQuat(c % 4, at));
        }
        t.trajectoryPositions.push_back(nodeTrajectoryPos(s));
        t.trajectoryOrientations.push_back(nodeTrajectoryQuat(s));
    }
    return t;
}

// A map over the rig's channels that drives rig channel c + 1 from
// animation channel c, with the encoder's channel lists as its tables.
inline NodeBlock buildNodeClipMap(const qclip::ZnaClip& encoded, bool& ok, uint32_t bones = kNodeRigBones)
{
    const uint32_t numAnim = bones - 1;
    const QVP::Memory::Format f = KX::RigToAnimMap::getMemoryRequirements(numAnim, bones);
    NodeBlock b(nullptr, f.size);
    QVP::Memory::Resource r{b.data(), f};
    KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, numAnim, bones);
    ok = ok && m;
    for (uint32_t c = 0; m && c < numAnim; ++c)
        ok = ok && m->setEntry(c, uint16_t(c + 1), uint16_t(c));
    auto add = [&](bool quat, const std::vector<uint16_t>& channels) {
        std::vector<uint16_t> rig, comp;
        for (size_t i = 0; i < channels.size(); ++i) {
            rig.push_back(uint16_t(channels[i] + 1));
            comp.push_back(uint16_t(i));
        }
        return quat ? m->addCompToRigMapTableQuat(uint32_t(rig.size()), rig.data(), comp.data())
                    : m->addCompToRigMapTablePos(uint32_t(rig.size()), rig.data(), comp.data());
    };
    if (m)
        ok = ok && add(false, encoded.unchangingPos) && add(false, encoded.sampledPos) &&
             add(true, encoded.unchangingQuat) && add(true, encoded.sampledQuat);
    return b;
}

inline qclip::Tracks phasedClipTracks(uint32_t k) { return clipTracks(0.37f * float(k)); }
// phasedClipTracks on a rig of Bones bones.
template <uint32_t Bones> qclip::Tracks phasedRigTracks(uint32_t k) { return clipTracks(0.37f * float(k), Bones); }

// The rig's bone names: the root, a to d, then bone5 up.
inline std::vector<std::string> nodeRigNames(uint32_t bones)
{
    std::vector<std::string> names{"root", "a", "b", "c", "d"};
    names.resize(std::min<size_t>(names.size(), bones));
    for (uint32_t i = uint32_t(names.size()); i < bones; ++i)
        names.push_back("bone" + std::to_string(i));
    return names;
}

// The shared assets: rig 100 (four bones below the root), rig 101 of the
// same bones as one limb (root, then each bone the parent of the next), per
// clip k a map 200 + k, a sync track 300 + k (four events) and the clip
// itself (animation id 10 + k, its tracks by tracks(k)) handed out by the
// host.
class NodeAssets {
public:
    static constexpr int32_t kRigId = 100, kLimbRigId = 101;

    // bones: the rigs' bone count; tracks(k) must then drive bones - 1
    // channels.
    explicit NodeAssets(uint32_t numClips, qclip::Tracks (*tracks)(uint32_t) = phasedClipTracks,
                        uint32_t bones = kNodeRigBones)
    {
        const std::vector<std::string> names = nodeRigNames(bones);
        std::vector<const char*> namePtrs;
        for (const std::string& n : names)
            namePtrs.push_back(n.c_str());
        std::vector<uint32_t> flat(bones, 0), limb(bones, 0);
        for (uint32_t i = 0; i < bones; ++i)
            limb[i] = i - 1;
        flat[0] = limb[0] = KX::AnimRigDef::kNoParent;
        const QVP::Memory::Format f = KX::AnimRigDef::getMemoryRequirements(bones, namePtrs.data());
        for (const auto& [id, parents] : {std::pair{kRigId, &flat}, std::pair{kLimbRigId, &limb}}) {
            NodeBlock rig(nullptr, f.size);
            QVP::Memory::Resource r{rig.data(), f};
            mOk = mOk && KX::AnimRigDef::init(r, bones, parents->data(), namePtrs.data(), 0, 0) != nullptr;
            mRecords.push_back({id, KX::Manager::kAsset_Rig, std::move(rig)});
        }
        for (uint32_t k = 0; k < numClips; ++k) {
            qclip::ZnaClip encoded;
            std::string error;
            mOk = mOk && qclip::encodeZNA(tracks(k), {16, 0.0f}, encoded, error);
            mClips.emplace_back(encoded.bytes.data(), encoded.bytes.size());
            mRecords.push_back(
                {200 + int32_t(k), KX::Manager::kAsset_RigToAnimMap, buildNodeClipMap(encoded, mOk, bones)});
            // Odd clips step unevenly, so children in step is no accident.
            const std::vector<EventWords> events =
                k % 2
                    ? std::vector<EventWords>{{0.0f, 0.1f, 1}, {0.1f, 0.4f, 2}, {0.5f, 0.1f, 3}, {0.6f, 0.4f, 4}}
                    : std::vector<EventWords>{{0.0f, 0.25f, 1}, {0.25f, 0.25f, 2}, {0.5f, 0.25f, 3}, {0.75f, 0.25f, 4}};
            StoredBytes s = writeEventTrack(1000 + k, events, "sync");
            mRecords.push_back({300 + int32_t(k), KX::Manager::kAsset_EventTrackDiscrete, NodeBlock(s.data(), s.size)});
        }
    }
    NodeAssets(const NodeAssets&) = delete;
    NodeAssets& operator=(const NodeAssets&) = delete;
    ~NodeAssets() { release(); }

    // Locates and registers the records and locates the clips into clips
    // (by animation id); false on any refusal.
    bool load(std::map<uint32_t, KX::AnimSourceBase*>& clips)
    {
        if (!mOk)
            return false;
        for (Record& r : mRecords) {
            if (!KX::locateAssetRecord(r.assetType, r.block.data(), uint32_t(r.block.size)) ||
                !KX::Manager::registerObject(r.block.data(), r.assetType, r.objectId))
                return false;
            r.registered = true;
        }
        for (uint32_t k = 0; k < mClips.size(); ++k) {
            auto* zna = reinterpret_cast<KX::AnimSourceZNA*>(mClips[k].data());
            if (!zna->locate(uint32_t(mClips[k].size)))
                return false;
            clips[10 + k] = zna;
        }
        return true;
    }
    void release()
    {
        for (auto it = mRecords.rbegin(); it != mRecords.rend(); ++it)
            if (it->registered) {
                (void)KX::Manager::unregisterObject(it->objectId);
                (void)KX::dislocateAssetRecord(it->assetType, it->block.data());
                it->registered = false;
            }
    }
    const KX::AnimSourceBase* clip(uint32_t k) const
    {
        return reinterpret_cast<const KX::AnimSourceBase*>(mClips[k].data());
    }
    const KX::RigToAnimMap* map(uint32_t k) const
    {
        return static_cast<const KX::RigToAnimMap*>(KX::Manager::getObjectPtrFromObjectID(200 + int32_t(k)));
    }
    static const KX::AnimRigDef* rig()
    {
        return static_cast<const KX::AnimRigDef*>(KX::Manager::getObjectPtrFromObjectID(kRigId));
    }
    static const KX::AnimRigDef* limbRig()
    {
        return static_cast<const KX::AnimRigDef*>(KX::Manager::getObjectPtrFromObjectID(kLimbRigId));
    }

private:
    struct Record {
        int32_t objectId;
        uint32_t assetType;
        NodeBlock block;
        bool registered = false;
    };
    std::vector<Record> mRecords;
    std::vector<NodeBlock> mClips;
    bool mOk = true;
};

// Builds a network spec node by node; node 0 is the network.
class NodeNetworkBuilder {
public:
    NodeNetworkBuilder()
    {
        mSpec.nodes.resize(1);
        NodeSpec& n = mSpec.nodes[0];
        n.updateConnectionsId = fn::kConnChildren;
        n.deleteId = fn::kDeleteNetwork;
        n.hasQueuingId = fn::kHasNetwork;
        mSpec.nodeNames.push_back("network");
    }

    uint16_t add(const std::string& name, uint16_t parent = 0xFFFF)
    {
        mSpec.nodes.emplace_back();
        mSpec.nodes.back().parent = parent;
        mSpec.nodeNames.push_back(name);
        const uint16_t id = uint16_t(mSpec.nodes.size() - 1);
        if (parent != 0xFFFF)
            mSpec.nodes[parent].children.push_back(id);
        return id;
    }
    NodeSpec& node(uint16_t id) { return mSpec.nodes[id]; }

    // A definition attribute laid out by init(resource); its size is what
    // init took.
    template <typename InitFn> void tie(uint16_t node, uint16_t semantic, uint16_t set, InitFn init)
    {
        alignas(16) uint8_t block[512] = {};
        QVP::Memory::Resource r{block, {sizeof(block), 16}};
        if (!init(r))
            mOk = false;
        const size_t size = (size_t(r.ptr - block) + 15) / 16 * 16;
        mSpec.ties.push_back({node, semantic, set, std::vector<uint8_t>(block, block + size)});
    }

    // A clip node playing clip k (looping, forwards, its whole 2 s).
    uint16_t clip(const std::string& name, uint16_t parent, uint32_t k, const KX::AnimRigDef* rig, bool loop = true)
    {
        ClipSource c;
        c.animId = 10 + k;
        c.mapId = 200 + k;
        c.discreteTracks = {300 + k};
        c.trajectoryStartPos = nodeTrajectoryPos(0.37f * float(k));
        c.trajectoryEndPos = nodeTrajectoryPos(2.0f + 0.37f * float(k));
        c.trajectoryStartQuat = nodeTrajectoryQuat(0.37f * float(k));
        c.trajectoryEndQuat = nodeTrajectoryQuat(2.0f + 0.37f * float(k));
        c.loop = loop;
        return clipNode(name, parent, c, rig);
    }

    // What a clip node plays: the animation, its map and event tracks by
    // their ids, the trajectory's first and last transforms, and its length.
    struct ClipSource {
        uint32_t animId = 0;
        uint32_t mapId = 0;
        std::vector<uint32_t> discreteTracks, curveTracks, durationTracks;
        // The runtime id of each discrete track, which names its events in
        // the network's event-name table; a track without one gets 0.
        std::vector<uint32_t> discreteRuntimeIds;
        uint32_t syncTrackIndex = 0;
        QVP::Vector3 trajectoryStartPos{0, 0, 0, 0}, trajectoryEndPos{0, 0, 0, 0};
        QVP::Quat trajectoryStartQuat{0, 0, 0, 1}, trajectoryEndQuat{0, 0, 0, 1};
        float duration = 2.0f;
        bool loop = true;
    };

    // A clip node playing c, forwards, the whole clip.
    uint16_t clipNode(const std::string& name, uint16_t parent, const ClipSource& c, const KX::AnimRigDef* rig)
    {
        const uint16_t id = add(name, parent);
        NodeSpec& n = node(id);
        using namespace KX;
        n.queuingIds[ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS] = fn::kClipTimePos;
        for (uint16_t s : {ATTRIB_SEMANTIC_TIME_POS, ATTRIB_SEMANTIC_ANIM_SAMPLE_POS, ATTRIB_SEMANTIC_FRACTION_POS,
                           ATTRIB_SEMANTIC_LOOPED_ON_UPDATE})
            n.queuingIds[s] = fn::kClipTimePos;
        n.queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = fn::kClipSample;
        n.queuingIds[ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = fn::kClipTrajectory;
        n.queuingIds[ATTRIB_SEMANTIC_SYNC_EVENT_TRACK] = fn::kClipSyncTrack;
        n.queuingIds[ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] = fn::kClipEvents;
        n.queuingIds[ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET] = fn::kClipDurationSet;
        n.updateConnectionsId = fn::kConnNull;
        n.deleteId = fn::kDeleteNoChildren;
        n.hasQueuingId = fn::kHasClip;
        tie(id, ATTRIB_SEMANTIC_SOURCE_ANIM, 0, [&](auto& r) { return AttribDataSourceAnim::init(r, 2, c.animId); });
        tie(id, ATTRIB_SEMANTIC_RIG_TO_ANIM_MAP, 0, [&](auto& r) {
            const QVP::Memory::Format f = RigToAnimMap::getMemoryRequirements(mBones - 1, mBones);
            return AttribDataRigToAnimMap::init(r, int32_t(c.mapId), mBones, f);
        });
        tie(id, ATTRIB_SEMANTIC_TRAJECTORY_CHANNEL_SAMPLING_INFO, 0, [&](auto& r) {
            return AttribDataTrajectorySamplingInfo::init(r, c.trajectoryStartPos, c.trajectoryEndPos,
                                                          c.trajectoryStartQuat, c.trajectoryEndQuat, 0);
        });
        tie(id, ATTRIB_SEMANTIC_START_SYNC_EVENT_INDEX, 0, [](auto& r) { return AttribDataUInt::init(r, 0, 0); });
        tie(id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK_INDEX, 0,
            [&](auto& r) { return AttribDataUInt::init(r, c.syncTrackIndex, 0); });
        tie(id, ATTRIB_SEMANTIC_SOURCE_DISCRETE_EVENT_TRACKS, 0, [&](auto& r) {
            auto* s = AttribDataSourceDiscreteEventTrackSet::init(r, uint32_t(c.discreteTracks.size()), 0);
            for (size_t i = 0; s && i < c.discreteTracks.size(); ++i) {
                s->trackIds()[i] = c.discreteTracks[i];
                if (i < c.discreteRuntimeIds.size())
                    const_cast<uint32_t*>(s->getTrackRuntimeIDs())[i] = c.discreteRuntimeIds[i];
            }
            return s;
        });
        tie(id, ATTRIB_SEMANTIC_SOURCE_CURVE_EVENT_TRACKS, 0, [&](auto& r) {
            auto* s = AttribDataSourceCurveEventTrackSet::init(r, uint32_t(c.curveTracks.size()), 0);
            for (size_t i = 0; s && i < c.curveTracks.size(); ++i)
                s->trackIds()[i] = c.curveTracks[i];
            return s;
        });
        tie(id, ATTRIB_SEMANTIC_SOURCE_DURATION_EVENT_TRACKS, 0, [&](auto& r) {
            auto* s = AttribDataSourceDurationEventTrackSet::init(r, uint32_t(c.durationTracks.size()), 0);
            for (size_t i = 0; s && i < c.durationTracks.size(); ++i)
                s->trackIds()[i] = c.durationTracks[i];
            return s;
        });
        tie(id, ATTRIB_SEMANTIC_LOOP, 0xFFFF, [&](auto& r) { return AttribDataBool::init(r, c.loop, 0); });
        tie(id, ATTRIB_SEMANTIC_PLAY_BACKWARDS, 0xFFFF, [](auto& r) { return AttribDataBool::init(r, false, 0); });
        tie(id, ATTRIB_SEMANTIC_CLIP_FRACTION, 0, [&](auto& r) {
            return AttribDataSourceAnimClipInfo::init(r, 0.0f, 1.0f, 1.0f, c.duration, 0.0f, 0.0f, 0.0f, 0);
        });
        if (!mRigTied) {
            tie(0, ATTRIB_SEMANTIC_RIG, 0, [&](auto& r) { return AttribDataRig::init(r, rig); });
            mRigTied = true;
        }
        return id;
    }

    // A two-way blend driven by control input cp, children added after it.
    uint16_t blend2(const std::string& name, uint16_t parent, uint16_t cp, float w0 = 0.0f, float w1 = 1.0f,
                    bool optimised = false)
    {
        const uint16_t id = add(name, parent);
        NodeSpec& n = node(id);
        using namespace KX;
        n.inputs = {cp};
        n.queuingIds[ATTRIB_SEMANTIC_UPDATE_TIME_POS] = fn::kPassThroughChild0;
        n.queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] =
            optimised ? fn::kBlend2OptInterpInterp : fn::kBlend2InterpInterp;
        n.queuingIds[ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = fn::kBlend2TrajInterpInterp;
        n.queuingIds[ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] = fn::kBlend2Events;
        n.updateConnectionsId = fn::kConnBlend2;
        n.deleteId = fn::kDeleteWithChildren;
        n.hasQueuingId = fn::kHasBlend2;
        tie(id, ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS, 0xFFFF, [&](auto& r) {
            auto* a = AttribDataFloatArray::init(r, 2, 0);
            a->getValues()[0] = w0;
            a->getValues()[1] = w1;
            return a;
        });
        return id;
    }

    // A many-way blend over the children added after it, one weight each.
    uint16_t blendN(const std::string& name, uint16_t parent, uint16_t cp, const std::vector<float>& weights)
    {
        const uint16_t id = add(name, parent);
        NodeSpec& n = node(id);
        using namespace KX;
        n.inputs = {cp};
        n.queuingIds[ATTRIB_SEMANTIC_UPDATE_TIME_POS] = fn::kPassThroughChild0;
        n.queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = fn::kBlendNInterpInterp;
        n.queuingIds[ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = fn::kBlendNTrajInterpInterp;
        n.queuingIds[ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] = fn::kBlendNEvents;
        n.updateConnectionsId = fn::kConnBlendN;
        n.deleteId = fn::kDeleteWithChildren;
        n.hasQueuingId = fn::kHasBlendN;
        tie(id, ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS, 0xFFFF, [&](auto& r) {
            auto* a = AttribDataFloatArray::init(r, uint32_t(weights.size()), 0);
            for (size_t i = 0; i < weights.size(); ++i)
                a->getValues()[i] = weights[i];
            return a;
        });
        return id;
    }

    // A two-way blend that feathers its pose and trajectory by bone weights.
    uint16_t feather(const std::string& name, uint16_t parent, uint16_t cp, const std::vector<float>& boneWeights)
    {
        const uint16_t id = blend2(name, parent, cp);
        using namespace KX;
        node(id).queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = fn::kFeatherInterpInterp;
        node(id).queuingIds[ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = fn::kFeatherTrajInterpInterp;
        tie(id, ATTRIB_SEMANTIC_BONE_WEIGHTS, 0, [&](auto& r) {
            auto* a = AttribDataFloatArray::init(r, uint32_t(boneWeights.size()), 0);
            for (size_t i = 0; i < boneWeights.size(); ++i)
                a->getValues()[i] = boneWeights[i];
            return a;
        });
        return id;
    }

    // A node with one active child at a time that hands the pose, trajectory
    // and events of its child up and the time down.
    uint16_t oneChildNode(const std::string& name, uint16_t parent, uint32_t connections, uint32_t hasQueuing,
                          uint32_t init, uint32_t del)
    {
        const uint16_t id = add(name, parent);
        NodeSpec& n = node(id);
        using namespace KX;
        for (uint16_t s : {ATTRIB_SEMANTIC_UPDATE_TIME_POS, ATTRIB_SEMANTIC_TRANSFORM_BUFFER,
                           ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER})
            n.queuingIds[s] = fn::kPassThroughChild0;
        n.updateConnectionsId = connections;
        n.hasQueuingId = hasQueuing;
        n.initId = init;
        n.deleteId = del;
        return id;
    }
    uint16_t sequence(const std::string& name, uint16_t parent, bool loop)
    {
        const uint16_t id =
            oneChildNode(name, parent, fn::kConnSequence, fn::kHasSequence, fn::kInitSequence, fn::kDeleteSequence);
        tie(id, KX::ATTRIB_SEMANTIC_CP_BOOL, 0xFFFF, [&](auto& r) { return KX::AttribDataBool::init(r, loop, 0); });
        return id;
    }
    uint16_t switchNode(const std::string& name, uint16_t parent, uint16_t cp, bool onlyAtEnd)
    {
        const uint16_t id =
            oneChildNode(name, parent, fn::kConnSwitch, fn::kHasSwitch, fn::kInitSwitch, fn::kDeleteSwitch);
        node(id).inputs = {cp};
        tie(id, KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
            [&](auto& r) { return KX::AttribDataSwitchDef::init(r, false, onlyAtEnd, 0); });
        return id;
    }

    // A mirror over the child added after it; node 0 gets the mapping (one
    // event-id pair, 1 and 2 swapped) the first time.
    uint16_t mirror(const std::string& name, uint16_t parent)
    {
        const uint16_t id = add(name, parent);
        NodeSpec& n = node(id);
        using namespace KX;
        n.queuingIds[ATTRIB_SEMANTIC_UPDATE_TIME_POS] = fn::kMirrorTime;
        n.queuingIds[ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS] = fn::kMirrorTime;
        n.queuingIds[ATTRIB_SEMANTIC_TIME_POS] = fn::kMirrorTime;
        n.queuingIds[ATTRIB_SEMANTIC_FRACTION_POS] = fn::kMirrorTime;
        n.queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = fn::kMirrorPose;
        n.queuingIds[ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = fn::kMirrorTraj;
        n.queuingIds[ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] = fn::kMirrorEvents;
        n.queuingIds[ATTRIB_SEMANTIC_SYNC_EVENT_TRACK] = fn::kMirrorSync;
        n.queuingIds[ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET] = fn::kMirrorDuration;
        n.updateConnectionsId = fn::kConnChildren;
        n.deleteId = fn::kDeleteWithChildren;
        n.hasQueuingId = fn::kHasMirror;
        tie(id, ATTRIB_SEMANTIC_BONE_IDS, 0, [](auto& r) { return AttribDataUIntArray::init(r, 0, 0); });
        tie(id, ATTRIB_SEMANTIC_SYNC_EVENT_OFFSET, 0xFFFF, [](auto& r) { return AttribDataUInt::init(r, 0, 0); });
        if (!mMappingTied) {
            tie(0, ATTRIB_SEMANTIC_MIRRORED_ANIM_MAPPING, 0, [](auto& r) {
                const AttribDataMirroredAnimMapping::SimpleMapping events[] = {{1, 2}};
                return AttribDataMirroredAnimMapping::init(r, 0, nullptr, 1, events, 0, nullptr, 0, nullptr, nullptr,
                                                           0);
            });
            mMappingTied = true;
        }
        return id;
    }

    // A two-way blend whose children follow its blended sync-event track.
    uint16_t blend2SyncEvents(const std::string& name, uint16_t parent, uint16_t cp)
    {
        const uint16_t id = blend2(name, parent, cp);
        NodeSpec& n = node(id);
        using namespace KX;
        for (uint16_t s : {ATTRIB_SEMANTIC_UPDATE_TIME_POS, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS,
                           ATTRIB_SEMANTIC_TIME_POS, ATTRIB_SEMANTIC_FRACTION_POS})
            n.queuingIds[s] = fn::kSyncTime;
        n.queuingIds[ATTRIB_SEMANTIC_SYNC_EVENT_TRACK] = fn::kSyncTrack0;
        n.queuingIds[ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] = fn::kSyncEvents;
        n.queuingIds[ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET] = fn::kSyncDuration0;
        n.updateConnectionsId = fn::kConnSync0;
        n.hasQueuingId = fn::kHasSync;
        tie(id, ATTRIB_SEMANTIC_START_SYNC_EVENT_INDEX, 0xFFFF, [](auto& r) { return AttribDataUInt::init(r, 0, 0); });
        tie(id, ATTRIB_SEMANTIC_LOOP, 0xFFFF, [](auto& r) { return AttribDataBool::init(r, true, 0); });
        tie(id, ATTRIB_SEMANTIC_DURATION_EVENT_MATCHING_OP, 0xFFFF,
            [](auto& r) { return AttribDataUInt::init(r, 0, 0); });
        return id;
    }

    // The time and filter nodes over the child added after them.
    uint16_t globalTime(const std::string& name, uint16_t parent)
    {
        const uint16_t id =
            oneChildNode(name, parent, fn::kConnChildren, fn::kHasGlobalTime, 0, fn::kDeleteWithChildren);
        node(id).queuingIds[KX::ATTRIB_SEMANTIC_UPDATE_TIME_POS] = fn::kGlobalTime;
        return id;
    }
    uint16_t singleFrame(const std::string& name, uint16_t parent, uint16_t cp)
    {
        const uint16_t id =
            oneChildNode(name, parent, fn::kConnSingleFrame, fn::kHasUpdateTimeOnly, 0, fn::kDeleteWithChildren);
        node(id).queuingIds[KX::ATTRIB_SEMANTIC_UPDATE_TIME_POS] = fn::kSingleFrame;
        node(id).inputs = {cp};
        return id;
    }
    uint16_t playSpeed(const std::string& name, uint16_t parent, uint16_t cp)
    {
        const uint16_t id =
            oneChildNode(name, parent, fn::kConnPlaySpeed, fn::kHasPlaySpeed, 0, fn::kDeleteWithChildren);
        node(id).queuingIds[KX::ATTRIB_SEMANTIC_UPDATE_TIME_POS] = fn::kPlaySpeedTime;
        node(id).queuingIds[KX::ATTRIB_SEMANTIC_SYNC_EVENT_TRACK] = fn::kPlaySpeedTrack;
        node(id).inputs = {cp};
        return id;
    }
    uint16_t bindPose(const std::string& name, uint16_t parent)
    {
        const uint16_t id =
            oneChildNode(name, parent, fn::kConnChildren, fn::kHasTransformsOnly, 0, fn::kDeleteWithChildren);
        node(id).queuingIds[KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = fn::kBindPose;
        return id;
    }
    uint16_t boneFilter(const std::string& name, uint16_t parent, std::vector<uint32_t> bones)
    {
        const uint16_t id =
            oneChildNode(name, parent, fn::kConnChildren, fn::kHasFilterBoth, 0, fn::kDeleteWithChildren);
        node(id).queuingIds[KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = fn::kFilterPose;
        node(id).queuingIds[KX::ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = fn::kFilterTraj;
        tie(id, KX::ATTRIB_SEMANTIC_BONE_IDS, 0, [&](auto& r) {
            auto* a = KX::AttribDataUIntArray::init(r, uint32_t(bones.size()), 0);
            for (size_t i = 0; a && i < bones.size(); ++i)
                a->getValues()[i] = bones[i];
            return a;
        });
        return id;
    }

    // A float control parameter with its default.
    uint16_t controlFloat(const std::string& name, float value)
    {
        return control(name, 20, KX::ATTRIB_SEMANTIC_CP_FLOAT, fn::kImmCPFloat,
                       [&](auto& r) { return KX::AttribDataFloat::init(r, value, 0); });
    }
    // A bool control parameter with its default.
    uint16_t controlBool(const std::string& name, bool value)
    {
        return control(name, 23, KX::ATTRIB_SEMANTIC_CP_BOOL, 4,
                       [&](auto& r) { return KX::AttribDataBool::init(r, value, 0); });
    }
    // A vector control parameter with its default.
    uint16_t controlVector3(const std::string& name, const QVP::Vector3& value)
    {
        return control(name, 21, KX::ATTRIB_SEMANTIC_CP_VECTOR3, fn::kImmCPVector3,
                       [&](auto& r) { return KX::AttribDataVector3::init(r, value, 0); });
    }

    // An IK node (its queuing and update-connections numbers) over the
    // child added after it, handing the child's time, trajectory and events
    // on; inputs are its control inputs, 0xFFFF where not connected. Its
    // set-up and chain are tied by the caller.
    uint16_t ikNode(const std::string& name, uint16_t parent, uint32_t queuing, uint32_t connections,
                    std::vector<uint16_t> inputs)
    {
        const uint16_t id = oneChildNode(name, parent, connections, fn::kHasTransformsOnly, 0, fn::kDeleteWithChildren);
        node(id).queuingIds[KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = queuing;
        node(id).inputs = std::move(inputs);
        return id;
    }

    // A closest-animation node over the children added after it, its set-up
    // changed by fill, every bone weighted 1.
    uint16_t closestAnim(const std::string& name, uint16_t parent, bool velocity,
                         void (*fill)(KX::AttribDataClosestAnimSetup&) = nullptr)
    {
        const uint16_t id = oneChildNode(name, parent, velocity ? fn::kConnClosestVelocity : fn::kConnClosest,
                                         fn::kHasClosest, fn::kInitClosest, fn::kDeleteClosest);
        using namespace KX;
        node(id).queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = fn::kClosestPose;
        node(id).queuingIds[ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = fn::kClosestTrajectory;
        tie(id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, [&](auto& r) {
            AttribDataClosestAnimSetup* s = AttribDataClosestAnimSetup::init(r, 0);
            if (s) {
                s->m_useVelocity = velocity;
                if (fill)
                    fill(*s);
            }
            return s;
        });
        tie(id, ATTRIB_SEMANTIC_BONE_WEIGHTS, 0, [&](auto& r) {
            auto* a = AttribDataFloatArray::init(r, mBones, 0);
            for (uint32_t i = 0; a && i < mBones; ++i)
                a->getValues()[i] = 1.0f;
            return a;
        });
        return id;
    }

    // Ties the rig to node 0 unless a clip did.
    void rig(const KX::AnimRigDef* rig)
    {
        if (!mRigTied)
            tie(0, KX::ATTRIB_SEMANTIC_RIG, 0, [&](auto& r) { return KX::AttribDataRig::init(r, rig); });
        mRigTied = true;
    }

    // A physics node over the child added after it (when one is): from its
    // input animation or the bind pose, asking for the root control method.
    uint16_t physicsNode(const std::string& name, uint16_t parent, bool useInputAnimation, uint32_t rootMethod = 0)
    {
        const uint16_t id = add(name, parent);
        NodeSpec& n = node(id);
        using namespace KX;
        n.flags = NodeDef::kPhysicsNode;
        n.queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = fn::kPhysicsPostPhysics;
        n.queuingIds[ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = fn::kPhysicsTrajectory;
        n.queuingIds[ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] = fn::kPhysicsEvents;
        n.queuingIds[ATTRIB_SEMANTIC_SYNC_EVENT_TRACK] = fn::kPhysicsUnitSyncTrack;
        n.queuingIds[ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET] = fn::kPhysicsDurationSet;
        n.queuingIds[ATTRIB_SEMANTIC_OUTPUT_MASK] = fn::kPhysicsMask;
        n.queuingIds[ATTRIB_SEMANTIC_PRE_PHYSICS_TRANSFORMS] = fn::kPhysicsPrePhysics;
        // The child's time comes from above, through the node.
        if (useInputAnimation)
            n.queuingIds[ATTRIB_SEMANTIC_UPDATE_TIME_POS] = fn::kPassThroughChild0;
        n.updateConnectionsId = fn::kConnPhysics;
        n.hasQueuingId = fn::kHasPhysics;
        n.deleteId = fn::kDeletePhysics;
        tie(id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, [&](auto& r) {
            AttribDataPhysicsSetup* s = AttribDataPhysicsSetup::init(r, 0, 0);
            if (s) {
                s->m_flags[3] = useInputAnimation;
                s->m_rootControlMethod = rootMethod;
            }
            return s;
        });
        return id;
    }

    // A physics grouper over the two children added after it: table entry
    // i names the child that supplies channel i.
    uint16_t grouper(const std::string& name, uint16_t parent, const std::vector<int32_t>& table,
                     bool preferChild0Trajectory)
    {
        const uint16_t id = add(name, parent);
        NodeSpec& n = node(id);
        using namespace KX;
        n.flags = NodeDef::kPhysicsGrouperNode;
        n.queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = fn::kGrouperPose;
        n.queuingIds[ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = fn::kGrouperTrajectory;
        n.queuingIds[ATTRIB_SEMANTIC_OUTPUT_MASK] = fn::kGrouperMask;
        n.queuingIds[ATTRIB_SEMANTIC_PRE_PHYSICS_TRANSFORMS] = fn::kGrouperPrePhysics;
        n.queuingIds[ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] = fn::kGrouperPassThrough;
        n.queuingIds[ATTRIB_SEMANTIC_UPDATE_TIME_POS] = fn::kGrouperFromParent;
        n.updateConnectionsId = fn::kConnGrouper;
        n.hasQueuingId = fn::kHasGrouper;
        n.deleteId = fn::kDeleteWithChildren;
        tie(id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF,
            [&](auto& r) { return AttribDataBool::init(r, preferChild0Trajectory, 0); });
        tie(id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, 0,
            [&](auto& r) { return AttribDataIntArray::init(r, uint32_t(table.size()), table.data(), 0); });
        return id;
    }

    // An operator computing a float (immediate id) from inputs.
    uint16_t floatOperator(const std::string& name, uint32_t immediateId, std::vector<uint16_t> inputs)
    {
        const uint16_t id = add(name);
        node(id).inputs = std::move(inputs);
        node(id).immediateIds[KX::ATTRIB_SEMANTIC_CP_FLOAT] = immediateId;
        return id;
    }

    // The rig's bone count the clip maps and bone weights are made for
    // (the assets' count).
    void setBones(uint32_t bones) { mBones = bones; }

    NetworkSpec& spec() { return mSpec; }
    // False when an attribute could not be laid out.
    bool ok() const { return mOk; }

private:
    // A control-parameter node of the type, its value of the semantic laid
    // out by init.
    template <typename InitFn>
    uint16_t control(const std::string& name, uint16_t type, uint16_t semantic, uint32_t immediateId, InitFn init)
    {
        const uint16_t id = add(name);
        NodeSpec& n = node(id);
        n.type = type;
        n.flags = KX::NodeDef::kControlParamNode;
        n.initId = fn::kInitControlParam;
        n.immediateIds[semantic] = immediateId;
        tie(id, semantic, 0xFFFF, init);
        return id;
    }

    NetworkSpec mSpec;
    uint32_t mBones = kNodeRigBones;
    bool mRigTied = false;
    bool mMappingTied = false;
    bool mOk = true;
};

} // namespace kxtest
