#pragma once
// The animation module's root: the one object through which the module's
// parts reach its pools, its registry of animatable properties, its head
// registry, its animation manager and the channel codecs it was made with.
//
//   qor::anmAPI::Create(&resourceManager, qor::anm::AnimCodecLayer());   // engine start-up
//   qor::anm::CAPI::sInstance->mPropRegistry->Add(name, type);
//   qor::anmAPI::Destroy();                   // engine shut-down
//
// Everything of the module lives in memory of the runtime allocator
// (category 2). Main thread only.

namespace qor::res {
class CResManager;
}

namespace qor::anm {

class CMemPoolManager;
class CPropRegistry;
class IAnimCodecs;
class IAnimParts;
class CHeadManager;
class CManager;

class CAPI {
public:
    // Builds, in this order: sInstance (set first, so that the members'
    // constructors already find the root), the pools, the property registry
    // with its built-in types and their raw codecs from `codecs`, the
    // animation manager over `resManager`, and the head registry. A member
    // that cannot be allocated stays null. The animations build their codec
    // managers through `codecs`, which must outlive the root.
    CAPI(res::CResManager* resManager, IAnimCodecs& codecs);
    // Clears sInstance, then ends the pools (reverse order), destroys the
    // registry, the head registry (releasing every head file it holds) and
    // the animation manager, and clears the four members. Objects still in
    // the pools are not destroyed.
    ~CAPI();
    CAPI(const CAPI&) = delete;
    CAPI& operator=(const CAPI&) = delete;

    // True when every member exists and the registry holds all its
    // built-ins.
    bool IsComplete() const;

    CMemPoolManager* mPools = nullptr;
    CPropRegistry* mPropRegistry = nullptr;
    CHeadManager* mHeadManager = nullptr;
    CManager* mManager = nullptr;
    IAnimCodecs& mCodecs;

    // The one root, or null while the module does not exist.
    static CAPI* sInstance;
};

// The parts of the module that exists at each call (anm/util/IAnimParts.h):
// its property registry, codecs, head registry and animation manager, none
// while there is no module. The module hands it to the animations it loads;
// it lives as long as the program, so an animation may outlive the module.
IAnimParts& ModuleParts();

} // namespace qor::anm

namespace qor {

class anmAPI {
public:
    // Creates the module over `resManager`, its animations decoded through
    // `codecs` (which must outlive the module), unless it exists (then
    // nothing changes). When memory runs out part way, what was built is
    // torn down again and the module does not exist.
    static void Create(res::CResManager* resManager, anm::IAnimCodecs& codecs);
    // Tears the module down; nothing without a module. Every player, mixer
    // and state handle must have been released before.
    static void Destroy();
    static bool IsOk();
};

} // namespace qor
