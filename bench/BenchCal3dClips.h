#pragma once
// Cal3D as the peer of the animation runtime's rows: a skeleton of a root
// and bones below it, and the runtime's analytic test curves as cycles,
// keyed at every frame. Included only where Cal3D (Debian libcal3d12-dev)
// was found.
#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include <list>
#include <vector>

#include <cstdint>
#include <string>

#include "ZnaEncoder.h"

namespace benchcal3d {

// Bone 0 the root, every other bone its child.
inline void addSkeleton(CalCoreModel& core, std::uint32_t bones)
{
    auto* skeleton = new CalCoreSkeleton();
    core.setCoreSkeleton(skeleton);
    for (std::uint32_t b = 0; b < bones; ++b) {
        auto* bone = new CalCoreBone("b" + std::to_string(b));
        bone->setParentId(b == 0 ? -1 : 0);
        bone->setCoreSkeleton(skeleton);
        const int id = skeleton->addCoreBone(bone);
        if (b > 0) skeleton->getCoreBone(0)->addChildId(id);
    }
    skeleton->calculateState();
}

// The curves as a cycle of `seconds` driving bones 1 to bones - 1 from
// channels 0 up; its id, or -1.
inline int addCycle(CalCoreModel& core, const qclip::Tracks& tracks, std::uint32_t bones, float seconds)
{
    auto* animation = new CalCoreAnimation();
    animation->setDuration(seconds);
    for (std::uint32_t b = 1; b < bones; ++b) {
        auto* track = new CalCoreTrack();
        track->create();
        track->setCoreBoneId(int(b));
        for (std::uint32_t f = 0; f < tracks.numFrames; ++f) {
            auto* key = new CalCoreKeyframe();
            key->create();
            key->setTime(float(f) / tracks.sampleFrequency);
            const QVP::Vector3& p = tracks.positions[f * tracks.numChannels + (b - 1)];
            const QVP::Quat& q = tracks.orientations[f * tracks.numChannels + (b - 1)];
            key->setTranslation(CalVector(p.x, p.y, p.z));
            key->setRotation(CalQuaternion(q.x, q.y, q.z, q.w));
            track->addCoreKeyframe(key);
        }
        animation->addCoreTrack(track);
    }
    return core.addCoreAnimation(animation);
}

// The mixer's cycles blended into the bones' local poses, as its skeleton
// update blends them, without the model-space pass that update ends with:
// the runtime's rows leave their poses local, so neither side pays for one.
// Cycles only (the rows play no actions).
inline void blendCyclesLocal(CalModel& model)
{
    CalMixer* mixer = model.getMixer();
    CalSkeleton* skeleton = model.getSkeleton();
    skeleton->clearState();
    std::vector<CalBone*>& bones = skeleton->getVectorBone();
    skeleton->lockState();
    const float duration = mixer->getAnimationDuration();
    for (CalAnimationCycle* cycle : mixer->getAnimationCycle()) {
        CalCoreAnimation* core = cycle->getCoreAnimation();
        const float time = cycle->getState() == CalAnimation::STATE_ASYNC
                               ? cycle->getTime()
                               : (duration != 0.0f ? mixer->getAnimationTime() * core->getDuration() / duration : 0.0f);
        for (CalCoreTrack* track : core->getListCoreTrack()) {
            CalVector translation;
            CalQuaternion rotation;
            track->getState(time, translation, rotation);
            bones[std::size_t(track->getCoreBoneId())]->blendState(cycle->getWeight(), translation, rotation);
        }
    }
    skeleton->lockState();
}

// Whether the local blend leaves every bone as the mixer's own skeleton
// update does (checked once by the rows before timing it).
inline bool blendMatchesSkeletonUpdate(CalModel& model)
{
    model.getMixer()->updateSkeleton();
    std::vector<CalBone*>& bones = model.getSkeleton()->getVectorBone();
    std::vector<CalVector> t;
    std::vector<CalQuaternion> r;
    for (CalBone* b : bones) {
        t.push_back(b->getTranslation());
        r.push_back(b->getRotation());
    }
    blendCyclesLocal(model);
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const CalVector& u = bones[i]->getTranslation();
        const CalQuaternion& q = bones[i]->getRotation();
        if (u.x != t[i].x || u.y != t[i].y || u.z != t[i].z || q.x != r[i].x || q.y != r[i].y || q.z != r[i].z ||
            q.w != r[i].w)
            return false;
    }
    return true;
}

} // namespace benchcal3d
