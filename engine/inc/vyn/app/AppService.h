#pragma once
// Application services: the small objects the game application keeps in its
// registry and that parts of the game look up by type or by name
// (CGameApp::GetServiceFromType, GetServiceFromName). The interface sits with
// the application base, below everything that offers a service (the
// character animation's event dispatcher, the application's own services).
//
//   class CMyService : public CAppService<CMyService> {
//   public:
//       HStrNS GetName() const override { return HStrNS("MyService"); }
//   };
//   app->RegisterService(vyn::mem::New<CMyService>());      // the registry owns it
//   auto* s = static_cast<CMyService*>(app->GetServiceFromType(CMyService::GetClassType()));
#include "dtl/type_id.h"
#include "vyn/strings/HashString.h"

namespace qor {

// Type id of a service or module class: unique per class for one run, never
// stored or sent.
using TAppTypeId = dtl::TTypeId;

class IAppService {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    // The registry destroys its services through this destructor; services
    // are made with vyn::mem::New.
    virtual ~IAppService() = default;
    // The type id of the service's class (its GetClassType()).
    virtual TAppTypeId GetTypeId() const = 0;
    // The service's case-insensitive interned name.
    virtual HStrNS GetName() const = 0;
};

// Supplies the class identity of T: GetClassType() is unique to T and
// GetTypeId() answers it. T supplies GetName.
template <class T, class Base = IAppService> class CAppService : public Base {
public:
    using Base::Base;
    static TAppTypeId GetClassType() { return dtl::TypeId<T>(); }
    TAppTypeId GetTypeId() const override { return GetClassType(); }
};

} // namespace qor
