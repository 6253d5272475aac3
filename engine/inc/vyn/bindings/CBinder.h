#pragma once
// Binder template: the four binding operations of one bound type T, as
// static functions that a holder of the bindings registry can call.
//
// A binder derives from CBinder<T, Derived> and defines _GetProperties; it may
// hide _SetProperties, _GetActions, _DoAction and GetImp. The wrappers look the
// object up through GetImp first: a null object lets the property walk go on
// (true) and stops the action walk (false), so an inspector sees no entries
// and no actions for it. Binders keep no state: a holder built again compares
// equal to the registered one, which is how Bind(false) finds it.

#include "dtl/delegate.h"
#include "dtl/type_id.h"
#include "vyn/bindings/bindings.h"

namespace qor {

template <class T, class Derived> class CBinder : public vyn::TBindHolder {
public:
    CBinder()
    {
        mGetProperties = dtl::static_delegate<bool(dtl::TTypeId, CPropTable&, const void*), &GetProperties>();
        mSetProperties = dtl::static_delegate<bool(dtl::TTypeId, const CPropTable&, void*), &SetProperties>();
        mGetActions = dtl::static_delegate<bool(dtl::TTypeId, CPropTable&, const void*), &GetActions>();
        mDoAction =
            dtl::static_delegate<bool(dtl::TTypeId, const CPropTable&, void*, const vyn::TBindName&), &DoAction>();
    }

    // The object as a T; null when this binder does not handle it. A binder
    // registered under a base's id hides this to accept only its own kind.
    static T* GetImp(dtl::TTypeId type, const void* object)
    {
        (void)type;
        return static_cast<T*>(const_cast<void*>(object));
    }

    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
    {
        const T* imp = Derived::GetImp(type, object);
        return imp == nullptr || Derived::_GetProperties(out, *imp);
    }
    static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object)
    {
        T* imp = Derived::GetImp(type, object);
        return imp == nullptr || Derived::_SetProperties(in, *imp);
    }
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object)
    {
        const T* imp = Derived::GetImp(type, object);
        return imp != nullptr && Derived::_GetActions(out, *imp);
    }
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action)
    {
        T* imp = Derived::GetImp(type, object);
        return imp != nullptr && Derived::_DoAction(parameters, *imp, action);
    }

    static bool _SetProperties(const CPropTable&, T&) { return true; }
    static bool _GetActions(CPropTable&, const T&) { return true; }
    static bool _DoAction(const CPropTable&, T&, const vyn::TBindName&) { return true; }

    // Registers (add) or removes this binder under T's type id; the registry's
    // result.
    static bool Bind(bool add) { return Bind<T>(add); }
    // The same under U's type id: the binder also answers for objects bound
    // as a U (a derived binder under its base, or a base binder under a
    // derived id so that its entries come first).
    template <class U> static bool Bind(bool add)
    {
        const Derived holder;
        return add ? vyn::AddBind(dtl::TypeId<U>(), holder) : vyn::RemoveBind(dtl::TypeId<U>(), holder);
    }
};

} // namespace qor
