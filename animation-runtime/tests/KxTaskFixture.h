// A fixture for running animation tasks as the dispatcher runs them: by id,
// through the core task table, with parameters built as the node functions
// build them. Attributes come from blocks the fixture keeps or from the
// network's temporary heap, which the tests never reset, so last update's
// outputs stay readable as this update's previous-frame inputs. Stored event
// tracks are registered with the runtime under the ids the source-track sets
// name.
#pragma once

#include "KxBundle.h"
#include "KxNetworkFixture.h"
#include "KxRecordWriters.h"

#include "kxAttribDataDefs.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxEventTrackDuration.h"
#include "kxTask.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace kxtest {

class TaskFixture : public NetworkFixture {
protected:
    using Params = std::vector<KX::TaskParameter>;

    QVP::MemoryAllocator* heap() const { return mNet->getTempMemoryAllocator(); }
    QVP::MemoryAllocator* temp() const { return heap(); }

    // An attribute laid out by init in a zeroed block of size bytes.
    template <typename T, typename InitFn> T* place(size_t size, InitFn init)
    {
        mBlocks.emplace_back(std::make_unique<AlignedBlock>(nullptr, size));
        QVP::Memory::Resource r{mBlocks.back()->data(), QVP::Memory::Format(uint32_t(size), 16)};
        return init(r);
    }

    // Runs the task the dispatcher's table holds for the id; the result the
    // task gave, 0 when no task is registered there.
    uint32_t runById(uint32_t taskId, Params& params)
    {
        const QVP::Memory::Format f = KX::Task::getMemoryRequirements(uint32_t(params.size()));
        AlignedBlock block(nullptr, f.size);
        KX::Task* task = KX::Task::init(block.data(), nullptr, taskId, 1, uint32_t(params.size()), false, false);
        KX::Dispatcher::TaskFn fn = task ? mDispatcher->getTaskFunctionPointer(task) : nullptr;
        EXPECT_NE(fn, nullptr) << "no task registered at id " << taskId;
        if (!fn)
            return 0;
        KX::Dispatcher::TaskParameters tp{params.data(), uint32_t(params.size()), mDispatcher};
        return fn(&tp);
    }

    static KX::TaskParameter in(const KX::AttribData* a)
    {
        KX::TaskParameter p{};
        p.m_attribDataHandle = {const_cast<KX::AttribData*>(a), QVP::Memory::Format(16, 16)};
        p.m_taskParamFlags = KX::TaskParameter::kInput | KX::TaskParameter::kDependencyMet;
        return p;
    }
    static KX::TaskParameter none() { return in(nullptr); }
    static KX::TaskParameter out(uint16_t semantic, uint16_t lifespan = 0)
    {
        KX::TaskParameter p{};
        output(p, 1, semantic, lifespan);
        return p;
    }
    // The task's output of type T, or null when it filed none or another type.
    template <typename T> static T* result(const KX::TaskParameter& p)
    {
        KX::AttribData* a = p.m_attribDataHandle.m_attribData;
        return a && a->m_type == T::sm_type ? static_cast<T*>(a) : nullptr;
    }
    static QVP::DataBuffer* pose(const KX::TaskParameter& p)
    {
        auto* a = result<KX::AttribDataTransformBuffer>(p);
        return a ? a->getTransformBuffer() : nullptr;
    }

    KX::AttribDataBool* boolean(bool v) { return KX::AttribDataBool::create(heap(), v, 0); }
    // The clip time task's parameters around a parent update and the
    // optional inputs (the playback start, init, last when given).
    Params clipTimeParams(const KX::AttribData* parent, const KX::AttribData* previous, bool loop, bool backwards,
                          KX::AttribDataSourceAnimClipInfo* clip, KX::AttribDataSyncEventTrack* track,
                          const KX::AttribData* init)
    {
        Params p = {in(parent),
                    in(previous),
                    out(KX::ATTRIB_SEMANTIC_TIME_POS),
                    out(KX::ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS),
                    out(KX::ATTRIB_SEMANTIC_ANIM_SAMPLE_POS),
                    out(KX::ATTRIB_SEMANTIC_FRACTION_POS),
                    out(KX::ATTRIB_SEMANTIC_LOOPED_ON_UPDATE),
                    in(boolean(loop)),
                    in(boolean(backwards)),
                    in(clip),
                    in(track)};
        if (init)
            p.push_back(in(init));
        return p;
    }
    KX::AttribDataUInt* uint(uint32_t v) { return KX::AttribDataUInt::create(heap(), v, 0); }
    KX::AttribDataFloat* real(float v) { return KX::AttribDataFloat::create(heap(), v, 0); }
    KX::AttribDataUpdatePlaybackPos* update(bool isFraction, bool isAbs, float v)
    {
        return KX::AttribDataUpdatePlaybackPos::create(heap(), isFraction, isAbs, v, 0);
    }
    KX::AttribDataPlaybackPosInit* playbackInit(bool fraction, float start, int32_t adjust)
    {
        return KX::AttribDataPlaybackPosInit::create(heap(), fraction, start, adjust, 0);
    }
    KX::AttribDataSourceAnimClipInfo* clipInfo(float start, float end, float duration, float startTime = 0.0f)
    {
        return KX::AttribDataSourceAnimClipInfo::createBy(heap(), [&](QVP::Memory::Resource& r) {
            return KX::AttribDataSourceAnimClipInfo::init(r, start, end, end - start, duration, startTime, 0, 0, 0);
        });
    }
    KX::AttribDataPlaybackPos* fractionPos(float previous, float current, float delta)
    {
        KX::AttribDataPlaybackPos* a =
            KX::AttribDataPlaybackPos::create(heap(), current, previous, current, previous, false, 0);
        a->m_delta = delta;
        return a;
    }
    // A sync track of even events (or the given starts) over durationSeconds.
    KX::AttribDataSyncEventTrack* syncTrack(std::vector<float> starts, float durationSeconds, uint32_t startIndex = 0)
    {
        KX::AttribDataSyncEventTrack* a =
            static_cast<KX::AttribDataSyncEventTrack*>(KX::AttribDataSyncEventTrack::create(heap()).m_attribData);
        KX::EventTrackSync& t = a->m_syncEventTrack;
        t.m_numEvents = uint32_t(starts.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            t.m_syncEvents[i].m_startTime = starts[i];
            t.m_syncEvents[i].m_duration = (i + 1 < starts.size() ? starts[i + 1] : 1.0f + starts[0]) - starts[i];
        }
        t.m_startEventIndex = startIndex;
        t.m_duration = durationSeconds;
        t.m_durationReciprocal = 1.0f / durationSeconds;
        return a;
    }

    // A stored event track registered under id (asset type 3, 4 or 5).
    void registerTrack(int32_t id, uint32_t assetType, uint32_t userData, const std::vector<EventWords>& events)
    {
        StoredBytes s = writeEventTrack(userData, events, "track" + std::to_string(id));
        mTracks.emplace_back(s.data(), s.size);
        uint8_t* block = mTracks.back().data();
        bool located = false;
        if (assetType == KX::Manager::kAsset_EventTrackDiscrete)
            located = reinterpret_cast<KX::EventTrackDefDiscrete*>(block)->locate(s.size);
        else if (assetType == KX::Manager::kAsset_EventTrackCurve)
            located = reinterpret_cast<KX::EventTrackDefCurve*>(block)->locate(s.size);
        else
            located = reinterpret_cast<KX::EventTrackDefDuration*>(block)->locate(s.size);
        ASSERT_TRUE(located);
        ASSERT_TRUE(KX::Manager::registerObject(block, assetType, id));
    }
    // A set of the registered tracks ids, runtime id of track i = runtimeIDs[i].
    template <typename Set> Set* trackSet(const std::vector<int32_t>& ids, const std::vector<uint32_t>& runtimeIDs)
    {
        const QVP::Memory::Format f = Set::getMemoryRequirements(uint32_t(ids.size()));
        QVP::Memory::Resource r{static_cast<uint8_t*>(heap()->memAlloc(f.size, f.alignment)), f};
        Set* s = static_cast<Set*>(Set::init(r, uint32_t(ids.size()), 0));
        for (size_t i = 0; i < ids.size(); ++i) {
            s->trackIds()[i] = uint32_t(ids[i]);
            const_cast<uint32_t*>(s->getTrackRuntimeIDs())[i] = runtimeIDs[i];
        }
        return s;
    }

    std::vector<std::unique_ptr<AlignedBlock>> mBlocks;
    std::list<AlignedBlock> mTracks;
};

} // namespace kxtest
