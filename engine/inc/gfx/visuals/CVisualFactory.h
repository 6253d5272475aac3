/*
 * Gives the manager create and delete callbacks bound to one static instance per visual class.
 * Creation takes a slot from the pool, then parses the document into it, and yields either a fully
 * parsed visual or null. Both callbacks share the pool pointer, which is null whenever no pool
 * exists.
 */
#pragma once
// The factory of one pooled visual kind: a pool of 16384-byte pages made on
// the first visual of the kind and freed with the last one.

#include "dtl/pool.h"
#include "gfx/api/CManager.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

template <class T> class CVisualFactory {
public:
    static CVisualFactory& Get()
    {
        static CVisualFactory sFactory;
        return sFactory;
    }

    CVisual* visual_create(const res::CResRef& doc, const CManager::HStr& type, CManager* manager)
    {
        if (!mPool) {
            mPool = vyn::mem::New<dtl::objectPool<T>>();
            // Only the type of the call that makes the pool names it; later calls ignore theirs.
            if (!mPool || !mPool->Init(16384, type.c_str())) {
                DropPool();
                return nullptr;
            }
        }
        T* visual = mPool->New(nullptr);
        if (!visual) {
            DropIfEmpty();
            return nullptr;
        }
        if (!visual->Parse(res::CResLock(doc), manager)) {
            // The visual goes back first, so that a failed first parse leaves a live count of 0
            // and the pool is dropped too.
            mPool->Delete(visual);
            DropIfEmpty();
            return nullptr;
        }
        return visual;
    }

    void visual_delete(CVisual* visual)
    {
        if (!mPool || !visual) return;
        // The cast is unchecked: the visual must be a T made by this factory.
        mPool->Delete(static_cast<T*>(visual));
        DropIfEmpty();
    }

    CManager::TVisualFactory Record(const CManager::HStr& type)
    {
        return {type, CManager::TCreateVisual(this, &CVisualFactory::visual_create),
                CManager::TDeleteVisual(this, &CVisualFactory::visual_delete)};
    }

    std::uint32_t GetLiveCount() const { return mPool ? mPool->GetLiveCount() : 0u; }

private:
    void DropIfEmpty()
    {
        if (mPool && mPool->GetLiveCount() == 0) DropPool();
    }
    void DropPool()
    {
        vyn::mem::Delete(mPool);
        mPool = nullptr;
    }

    dtl::objectPool<T>* mPool = nullptr;
};

} // namespace qor::gfx
