#pragma once
// The registry of resource factories and the collector of the resources they
// create.
//
// The manager loads nothing itself: a loader asks it for a factory by the
// factory class's type id and loads through that factory, which registers
// every resource object it creates here. A sweep (Garbage) asks each resource
// that has neither references nor locks to collect itself; the resource's
// own Collect decides whether it goes, the manager only forgets the ones
// that went.
//
// Main thread only: no locks, plain counters.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/type_id.h"
#include "dtl/vector.h"

namespace qor::res {

class CRes;
class IResFactory;

class CResManager {
public:
    using TFactoryEntry = dtl::pair<dtl::TTypeId, IResFactory*>;

    // Room reserved by Init; both lists grow past it when needed.
    static constexpr std::uint32_t kReservedResources = 2048;
    static constexpr std::uint32_t kReservedFactories = 4;

    CResManager() = default;
    // Frees the storage of both lists. Destroys no factory and no resource:
    // the owner calls Done first.
    ~CResManager();
    CResManager(const CResManager&) = delete;
    CResManager& operator=(const CResManager&) = delete;

    // Runs Done first on a manager already initialised (destroying the
    // factories added before), then reserves room. Always true.
    [[nodiscard]] bool Init();
    // Sweeps until a sweep frees nothing, forgets every resource still
    // referenced or locked (they are not destroyed and never collected
    // afterwards), then destroys the factories in the order they were added.
    // Nothing on a manager that is not initialised.
    void Done();
    bool IsInitialized() const { return mInitialized; }

    // Takes ownership of `factory` (made with the runtime allocator; Done
    // destroys it and frees its memory), makes this manager its manager and
    // appends it under `type`. A type already present is not checked: the
    // first one added under a type is the one FindFactory answers. A null
    // factory is refused: null, nothing added. Also null when the list
    // cannot grow; the factory then stays the caller's.
    [[nodiscard]] IResFactory* AddFactory(dtl::TTypeId type, IResFactory* factory);
    // The first factory added under `type`, or null.
    IResFactory* FindFactory(dtl::TTypeId type) const;
    // The factory registered under the type id of its own class F.
    template <class F> F* FindFactory() const { return static_cast<F*>(FindFactory(dtl::TypeId<F>())); }

    // Called by a factory resource's Register only: appends `res` to the
    // sweep list and answers the new number of registered resources (0 when
    // the list could not grow; the resource is then never swept).
    std::uint32_t Register(CRes* res);

    // One sweep over the registered resources: every resource with a
    // reference count and a lock count of 0 is asked to Collect; those that
    // did are dropped from the list (the last one moves into the freed slot,
    // which is examined again). Answers how many were collected.
    // `limit` 0 collects nothing; a positive limit stops after that many; a
    // negative limit (every caller passes -1) has no bound. A resource whose
    // collection lets go of another one may leave that one for the next
    // sweep, so callers that want everything gone repeat until 0.
    int Garbage(int limit);

    std::uint32_t GetResourceCount() const { return mResources.size(); }
    CRes* GetResource(std::uint32_t i) const { return i < mResources.size() ? mResources[i] : nullptr; }
    std::uint32_t GetFactoryCount() const { return mFactories.size(); }

    bool mInitialized = false;
    dtl::vector<CRes*> mResources;         // not owning: a collected resource frees itself
    dtl::vector<TFactoryEntry> mFactories; // owning, in the order added
};

} // namespace qor::res
