#pragma once
// GPU resources: how every texture, baked texture, geometry and shader is made
// and rebuilt.
//
// A resource is created by the render manager together with a loader (a
// delegate that fills the resource's GPU data) and the loader's argument; the
// resource keeps its own copy of both. When the graphics context goes, the
// manager unloads every resource that has a loader (`Unload`), and when a new
// context exists it runs every loader again (`Load`), so users keep their
// references and never notice. A resource without a loader cannot be rebuilt:
// `Unload` refuses it and it keeps whatever it holds.
//
// Storage: the render manager's paged pools own the records; users hold
// counted references and the last one calls `DeleteMe`, which derived classes
// override to give the record back to its pool. Main thread only.

#include <cstdint>

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/base/ListenerList.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {

class CRenderAPI;
class CResource;

// Fills a resource from its kept argument; true when the resource is usable.
using TResourceLoader = dtl::delegate<bool(CResource*, const dtl::any&)>;
// Told after every run of a resource's loader, whatever the loader answered.
using TResourceListener = dtl::delegate<void(const CResource*)>;

// What a resource record is (`CResource::mKind`).
enum EResourceKind : std::uint32_t {
    eResourceTexture = 0,
    eResourceGeometry = 1,
    eResourceShader = 2,
    eResourceBakedTexture = 3,
};

class CResource : public dtl::CRefCount {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;

    // Not loaded, no loader, no listeners. `kind` is the derived class's
    // EResourceKind; `serial` the number the maker took for it
    // (CRenderAPI::TakeSerial of `api`).
    CResource(const HStr& name, CRenderAPI* api, std::uint32_t kind, std::uint32_t serial);
    ~CResource() override;
    CResource(const CResource&) = delete;
    CResource& operator=(const CResource&) = delete;

    // Virtual operations after DeleteMe (of dtl::CRefCount), in this order.

    // Releases the GPU data (derived classes first) and clears the loaded flag.
    virtual void End();
    // Gives the GPU data up so that the loader can rebuild it later: true at
    // once when not loaded; false, nothing changed, when there is no loader;
    // otherwise End() and true.
    [[nodiscard]] virtual bool Unload();
    // Marks the resource loaded; true. Derived classes build on it.
    virtual bool Init();

    // Runs the loader with the kept argument, then every listener in order
    // (also when the loader failed); a listener added by one of them is told
    // too, one removed before its turn is not. The loader's answer; false, and no
    // listener called, when there is no loader.
    [[nodiscard]] bool Load();

    // Keeps the loader and a copy of its argument for every later load.
    void SetLoader(const TResourceLoader& loader, const dtl::any& arg);
    // Appends a listener (the same one twice is told twice); false when
    // memory ran out or the delegate is empty.
    [[nodiscard]] bool AddListener(const TResourceListener& listener);
    // Removes every listener equal to `listener`; false when none was there.
    [[nodiscard]] bool RemoveListener(const TResourceListener& listener);

    CRenderAPI* GetRenderAPI() const { return mRenderAPI; }
    const HStr& GetName() const { return mName; }
    bool IsLoaded() const { return mLoaded; }
    bool HasLoader() const { return !mLoader.empty(); }
    std::uint32_t GetKind() const { return mKind; }
    const TResourceLoader& GetLoader() const { return mLoader; }
    const dtl::any& GetLoaderArg() const { return mLoaderArg; }

    CRenderAPI* mRenderAPI;  // the render manager of this API owns the record
    std::uint32_t mSerial;   // taken by the maker at creation (stable identity)
    HStr mName;              // name given at creation
    TResourceLoader mLoader; // may be empty
    dtl::any mLoaderArg;     // own copy of the loader's argument
    bool mLoaded = false;    // set by Init, cleared by End
    std::uint32_t mKind;     // EResourceKind
    GListenerList<TResourceListener> mListeners;
};

} // namespace qor::gal
