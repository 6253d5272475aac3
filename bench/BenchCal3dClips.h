#pragma once
// Cal3D as the peer of the animation runtime's rows: a skeleton of a root
// and bones below it, and the runtime's analytic test curves as cycles,
// keyed at every frame. Included only where Cal3D (Debian libcal3d12-dev)
// was found.
#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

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
        if (b > 0)
            skeleton->getCoreBone(0)->addChildId(id);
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

} // namespace benchcal3d
