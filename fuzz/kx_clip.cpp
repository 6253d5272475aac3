// libFuzzer targets: clips from untrusted bytes. Each must be refused by its
// format's locate, or sample at any time into a pose through a fixed map
// without reading outside the bytes it was given.
//
// One body, built once per format (fuzz/CMakeLists.txt): KX_FUZZ_CLIP_FORMAT
// names the source type, so each target spends all its inputs on one
// decoder and keeps a corpus of plain clips of that format. The input is the
// clip's bytes, copied into a 128-aligned block of exactly their size so any
// read past them is caught.
//
// Not reached in the ZNB target, whatever the clip: the four empty per-pair
// writers computeAtTime hands the table walk for a kind of channel a section
// does not hold; the walk is given no components then, so it never calls
// them (it only marks the map's channels of that kind unfilled).
//
// Coverage (kx_clip_zna): animation-runtime/SDK/core/src/AnimSource/kxAnimSourceZNA.cpp
// Coverage (kx_clip_znb): animation-runtime/SDK/core/src/AnimSource/kxAnimSourceZNB.cpp
// Coverage (kx_clip_znc): animation-runtime/SDK/core/src/AnimSource/kxAnimSourceZNC.cpp
// Coverage (kx_clip_znd): animation-runtime/SDK/core/src/AnimSource/kxAnimSourceZND.cpp
#include "QVBuffer.h"
#include "QVVector3.h"
#include "kxAnimSourceZNA.h"
#include "kxAnimSourceZNB.h"
#include "kxAnimSourceZNC.h"
#include "kxAnimSourceZND.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

volatile uint32_t gSink;

#ifndef KX_FUZZ_CLIP_FORMAT
#error "build with KX_FUZZ_CLIP_FORMAT set to the source type (KX::AnimSourceZNA, ...)"
#endif
using Format = KX_FUZZ_CLIP_FORMAT;

constexpr uint32_t kTableSize = 16;
constexpr uint32_t kTables = 3;
constexpr uint32_t kRigChannels = 1 + kTables * kTableSize + 7;

// Rig channels 1..16 from compressed channels 0..15 of tables 0, rig
// channels 17..32 from those of tables 1, 33..48 from tables 2, for both
// kinds: a format that keeps a kind of channel in each table (unchanging,
// sampled, spline) has every kind decoded.
struct Fixture {
    std::vector<uint8_t> mapBytes, poseBytes;
    KX::RigToAnimMap* map = nullptr;
    KX::AnimRigDef* rig = nullptr;
    uint8_t* rigBlock = nullptr;
    QVP::DataBuffer* pose = nullptr;
    uint8_t* mapBlock = nullptr;
    uint8_t* poseBlock = nullptr;

    Fixture()
    {
        const QVP::Memory::Format mf = KX::RigToAnimMap::getMemoryRequirements(kTables * kTableSize, kRigChannels);
        mapBlock = static_cast<uint8_t*>(std::aligned_alloc(128, (mf.size + 127) / 128 * 128));
        QVP::Memory::Resource r{mapBlock, mf};
        map = KX::RigToAnimMap::init(r, kTables * kTableSize, kRigChannels);
        uint16_t rigs[kTables][kTableSize], comp[kTableSize];
        for (uint16_t i = 0; i < kTableSize; ++i) {
            comp[i] = i;
            for (uint16_t t = 0; t < kTables; ++t) {
                rigs[t][i] = uint16_t(1 + t * kTableSize + i);
                (void)map->setEntry(t * kTableSize + i, rigs[t][i], uint16_t(t * kTableSize + i));
            }
        }
        for (uint32_t t = 0; t < kTables; ++t) {
            (void)map->addCompToRigMapTablePos(kTableSize, rigs[t], comp);
            (void)map->addCompToRigMapTableQuat(kTableSize, rigs[t], comp);
        }
        // A binary tree of bones: bone i's parent is (i - 1) / 2.
        static const char* names[kRigChannels];
        static char nameText[kRigChannels][8];
        uint32_t parents[kRigChannels];
        for (uint32_t i = 0; i < kRigChannels; ++i) {
            std::snprintf(nameText[i], sizeof(nameText[i]), "b%u", i);
            names[i] = nameText[i];
            parents[i] = i == 0 ? KX::AnimRigDef::kNoParent : (i - 1) / 2;
        }
        const QVP::Memory::Format rf = KX::AnimRigDef::getMemoryRequirements(kRigChannels, names);
        rigBlock = static_cast<uint8_t*>(std::aligned_alloc(128, (rf.size + 127) / 128 * 128));
        QVP::Memory::Resource rr{rigBlock, rf};
        rig = KX::AnimRigDef::init(rr, kRigChannels, parents, names, 0, 1);
        const QVP::Memory::Format pf = QVP::DataBuffer::getPosQuatMemoryRequirements(kRigChannels);
        poseBlock = static_cast<uint8_t*>(std::aligned_alloc(128, (pf.size + 127) / 128 * 128));
        pose = QVP::DataBuffer::initPosQuat(QVP::Memory::Resource{poseBlock, pf}, kRigChannels);
        if (!rig || !map || !pose) std::abort();
    }
};

void touchPose(const QVP::DataBuffer* pose)
{
    const auto* p = static_cast<const QVP::Vector3*>(pose->getElementData(0));
    const auto* q = static_cast<const QVP::Quat*>(pose->getElementData(1));
    uint32_t acc = 0;
    for (uint32_t i = 0; i < pose->getLength(); ++i) acc += uint32_t(p[i].x == p[i].x) + uint32_t(q[i].w == q[i].w);
    gSink = gSink + acc;
}

void sample(const KX::AnimSourceBase* clip, const Fixture& fx)
{
    const float d = clip->animGetDuration();
    const float times[] = {0.0f,         d * 0.5f, d,    d * 0.999f,
                           1.0f / 60.0f, -1.0f,    1e9f, std::numeric_limits<float>::quiet_NaN()};
    for (float t : times) {
        // A refused call is an outcome like any other here: only the reads
        // it makes matter.
        (void)clip->animComputeAtTime(t, fx.rig, fx.map, 0, nullptr, fx.pose, nullptr);
        touchPose(fx.pose);
        const uint16_t subset[] = {3, 1, 20, 39, 50};
        (void)clip->animComputeAtTime(t, nullptr, fx.map, 5, subset, fx.pose, nullptr);
        touchPose(fx.pose);
        QVP::Vector3 p1;
        QVP::Quat q1;
        for (uint32_t channel : {5u, 20u, 35u})
            (void)clip->animComputeAtTimeSingleTransform(t, channel, nullptr, fx.map, &p1, &q1, nullptr);
        if (const KX::TrajectorySourceBase* traj = clip->animGetTrajectorySourceData()) {
            QVP::Quat q;
            QVP::Vector3 p;
            if (traj->computeTrajectoryTransformAtTime(t, q, p))
                gSink = gSink + uint32_t(q.w == q.w) + uint32_t(p.x == p.x);
        }
    }
    if (const QVP::StringTable* names = clip->animGetChannelNameTable()) gSink = gSink + names->getNumEntries();
    gSink = gSink + clip->animGetNumChannelSets();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    if (size > (1u << 20)) return 0;
    const uint32_t n = uint32_t(size);
    void* block = nullptr;
    if (posix_memalign(&block, 128, n ? n : 1) != 0) return 0;
    auto* clip = static_cast<KX::AnimSourceBase*>(block);
    if (n) std::memcpy(block, data, n);
    if (Format::locateFn(clip, n)) {
        sample(clip, fixture);
        Format::dislocateFn(clip);
    }
    std::free(block);
    return 0;
}
