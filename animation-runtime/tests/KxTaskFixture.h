// A fixture for the clip, blend and closest-animation task tests: the small
// network's dispatcher, attributes placed in blocks the fixture keeps, and a
// task run through the dispatcher's table by its id.
#pragma once

#include "KxBundle.h"
#include "KxNetworkFixture.h"

#include "kxAttribDataTransformBuffer.h"
#include "kxTask.h"

#include <memory>
#include <vector>

namespace kxtest {

class TaskFixture : public NetworkFixture {
protected:
    // An attribute laid out by init in a zeroed block of size bytes.
    template <typename T, typename InitFn> T* place(size_t size, InitFn init)
    {
        mBlocks.emplace_back(std::make_unique<AlignedBlock>(nullptr, size));
        QVP::Memory::Resource r{mBlocks.back()->data(), QVP::Memory::Format(uint32_t(size), 16)};
        return init(r);
    }
    static KX::TaskParameter in(KX::AttribData* a)
    {
        KX::TaskParameter p{};
        p.m_attribDataHandle = {a, QVP::Memory::Format(16, 16)};
        p.m_taskParamFlags = KX::TaskParameter::kInput | KX::TaskParameter::kDependencyMet;
        return p;
    }
    static KX::TaskParameter out(uint16_t semantic, uint16_t lifespan = 0)
    {
        KX::TaskParameter p{};
        output(p, 1, semantic, lifespan);
        return p;
    }
    // Runs the task the dispatcher's table holds for the id.
    uint32_t runById(uint32_t taskId, std::vector<KX::TaskParameter>& params)
    {
        const QVP::Memory::Format f = KX::Task::getMemoryRequirements(uint32_t(params.size()));
        AlignedBlock block(nullptr, f.size);
        KX::Task* task = KX::Task::init(block.data(), nullptr, taskId, 1, uint32_t(params.size()), false, false);
        KX::Dispatcher::TaskFn fn = task ? mDispatcher->getTaskFunctionPointer(task) : nullptr;
        if (!fn)
            return 0;
        KX::Dispatcher::TaskParameters tp{params.data(), uint32_t(params.size()), mDispatcher};
        return fn(&tp);
    }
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
    QVP::MemoryAllocator* temp() const { return mNet->getTempMemoryAllocator(); }

    std::vector<std::unique_ptr<AlignedBlock>> mBlocks;
};

} // namespace kxtest
