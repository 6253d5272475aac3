#pragma once
// The animation module's root: the one object through which the module's
// parts reach its pools, its registry of animatable properties, its head
// registry, its animation manager and the channel codecs it was made with.
//
// No root is reached from a global. Whoever composes the program (the engine
// service) makes the module's parts first, then the module on them, and
// hands the parts to what uses the module:
//
//   dtl::CRefPtr<anm::CModuleParts> parts(anm::CModuleParts::Create());
//   anm::CAPI* module = anm::CAPI::Create(*parts, &resourceManager, anm::AnimCodecLayer());
//   module->mPropRegistry->Add(name, type);
//   anm::CAPI::Destroy(module);               // shut-down
//
// Everything made of the module is handed its parts and keeps them: the
// animations its manager loads (and through them whatever plays them: a
// player, a fade queue, a head reader finds the module through the
// animation it is given), the queues, players and mixers. The parts outlive
// their module while anything holds them, and answer nothing once it has
// ended; a module made later on the same parts serves them again.
//
// Everything of the module lives in memory of the runtime allocator
// (category 2). Main thread only.
#include <cstdint>

#include "anm/util/IAnimParts.h"
#include "dtl/refcount.h"

namespace qor::res {
class CResManager;
}

namespace qor::anm {

class CMemPoolManager;
class CPropRegistry;
class IAnimCodecs;
class CHeadManager;
class CManager;
class CFadeQueue;
class CAPI;

// The parts of the module attached to them (none: every answer is empty).
// Counted: the module holds them, and so does everything made of it.
class CModuleParts final : public IAnimParts, public dtl::CRefCount {
public:
    // New parts without a module, from the runtime allocator, without
    // references; null without memory.
    [[nodiscard]] static CModuleParts* Create();
    CModuleParts() = default;
    ~CModuleParts() override;
    CModuleParts(const CModuleParts&) = delete;
    CModuleParts& operator=(const CModuleParts&) = delete;

    // The module attached now; null before it is made and after it ended.
    CAPI* GetAPI() const { return mAPI; }

    // IAnimParts, answered by the attached module.
    CPropRegistry* GetPropRegistry() override;
    IAnimCodecs* GetCodecs() override;
    bool RegisterHeader(const resFileId& file) override;
    void UnRegisterHeader(const resFileId& file) override;
    res::CResRef GetHeadFile(const resFileId& file) override;
    res::CResLock GetHeader(std::uint32_t& index, const res::CResLock& lock) override;
    // The parts are counted: an animation holds them while it keeps them.
    void Hold() override { AddRef(); }
    void Drop() override { Release(); }

    // The fade queues made on these parts list themselves here while they
    // live, so that a module's end reaches every one of them.
    void Enlist(CFadeQueue* queue);
    void Delist(CFadeQueue* queue);

private:
    friend class CAPI;
    CAPI* mAPI = nullptr;
    CFadeQueue* mQueues = nullptr; // the first listed queue
};

class CAPI {
public:
    // Builds, in this order: the attachment to `parts` (first, so that the
    // members' constructors already find the module through them), the
    // pools, the property registry with its built-in types and their raw
    // codecs from `codecs`, the animation manager over `resManager`, and the
    // head registry. A member that cannot be allocated stays null. The
    // animations build their codec managers through `codecs`, which must
    // outlive the root. `parts` must have no module attached; the root holds
    // them.
    CAPI(CModuleParts& parts, res::CResManager* resManager, IAnimCodecs& codecs);
    // Cancels the active animations of every queue made on its parts (their
    // players go back to the pools while these stand), detaches from the
    // parts, then ends the pools (reverse order), destroys the registry, the
    // head registry (releasing every head file it holds) and the animation
    // manager, and clears the four members. Objects still in the pools are
    // not destroyed.
    ~CAPI();
    CAPI(const CAPI&) = delete;
    CAPI& operator=(const CAPI&) = delete;

    // A module over `resManager` on `parts`, its animations decoded through
    // `codecs` (which must outlive the module), from the runtime allocator.
    // Null when `parts` have a module already, or when memory runs out part
    // way (what was built is torn down again).
    [[nodiscard]] static CAPI* Create(CModuleParts& parts, res::CResManager* resManager, IAnimCodecs& codecs);
    // Tears down and frees a module Create made; null does nothing. Every
    // player, mixer and state handle made of it must have been released
    // before (queues need not: the module takes their players back).
    static void Destroy(CAPI* module);

    // True when every member exists and the registry holds all its
    // built-ins.
    bool IsComplete() const;
    // The parts the module is attached to.
    CModuleParts& GetParts() const { return *mParts; }

    CMemPoolManager* mPools = nullptr;
    CPropRegistry* mPropRegistry = nullptr;
    CHeadManager* mHeadManager = nullptr;
    CManager* mManager = nullptr;
    IAnimCodecs& mCodecs;

private:
    dtl::CRefPtr<CModuleParts> mParts;
};

// The module parts among `parts` (null for parts of another kind, a test's
// say), and the module attached to them.
inline CModuleParts* ModulePartsOf(IAnimParts* parts) { return dynamic_cast<CModuleParts*>(parts); }
inline CAPI* ModuleOf(IAnimParts* parts)
{
    CModuleParts* module = ModulePartsOf(parts);
    return module ? module->GetAPI() : nullptr;
}

} // namespace qor::anm
