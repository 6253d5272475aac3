#pragma once
// The base of every resource factory, the raw resource a factory fills while
// loading, and the factory resource (FacRes) that a factory creates and
// keeps in its table. The table itself and the loading road are the
// CResFactory template (res/CResFactory.h).

#include "dtl/any_ptr.h"
#include "dtl/type_id.h"
#include "res/CRes.h"
#include "vyn/strings/HashString.h"

namespace qor::res {

class CResManager;

class IResFactory {
public:
    // `name` is the factory's class name, interned case-insensitively.
    explicit IResFactory(const char* name) : mName(name) {}
    virtual ~IResFactory() = default;
    IResFactory(const IResFactory&) = delete;
    IResFactory& operator=(const IResFactory&) = delete;

    CResManager* GetManager() const { return mManager; }
    const vyn::HashString<vyn::CHStrMgrNS>& GetName() const { return mName; }

    // The container a factory's LoadRaw fills for one load. It only holds
    // data; every manager operation refuses. It never frees its data block:
    // the resource that takes the data over owns it from then on.
    class RawRes : public CRes {
    public:
        RawRes() : CRes(dtl::TypeId<RawRes>()) {}
        bool Collect() override { return false; }
        [[nodiscard]] bool Register() override { return false; }
        [[nodiscard]] bool Parse(const CRes&, const dtl::any_ptr&) override { return false; }
        bool Update() override { return false; }
        [[nodiscard]] bool Save() override { return false; }
    };

    // A resource of class R as a factory makes it: R plus its table key and
    // an optional source resource whose data block it shares. Defined in
    // res/CResFactory.h.
    template <class Factory, class R> class FacRes;

    CResManager* mManager = nullptr; // set by CResManager::AddFactory
    vyn::HashString<vyn::CHStrMgrNS> mName;
};

} // namespace qor::res
