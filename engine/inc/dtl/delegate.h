#pragma once
// Delegates: an object together with one of its member functions, the
// callback type of the whole engine.
//
// A delegate holds the object, the member function (stored as a member of
// impl::stub_simplify_class so that one delegate type serves every class)
// and a small call thunk that turns both back into their real types before
// calling, so the call is made on the object's own class. Virtual member
// functions run the override of the object's dynamic class.
//
// Two delegates are equal when they have the same object and the same member
// function. A delegate is empty when both are null; invoking an empty
// delegate is outside the contract, so holders of optional callbacks test
// empty() first. Delegates are relocatable by bytes.

#include <type_traits>
#include <utility>

namespace qor::dtl {

namespace impl {

class stub_simplify_class {
public:
    stub_simplify_class* get_this() { return this; }
};

} // namespace impl

template <class Sig>
class delegate;

template <class R, class... Args>
class delegate<R(Args...)> {
public:
    using stub_method = R (impl::stub_simplify_class::*)(Args...);
    using thunk_type = R (*)(impl::stub_simplify_class* object, stub_method method, Args... args);

    delegate() = default;

    // Binds a member function of C (or of a base M of C) to `object`. The
    // object is kept as the M part of it, where the function expects it.
    template <class C, class M>
    delegate(C* object, R (M::*method)(Args...))
    {
        bind<M, R (M::*)(Args...)>(static_cast<M*>(object), method);
    }
    template <class C, class M>
    delegate(const C* object, R (M::*method)(Args...) const)
    {
        bind<const M, R (M::*)(Args...) const>(static_cast<const M*>(object), method);
    }

    bool empty() const { return mObject == nullptr && mMethod == nullptr; }
    explicit operator bool() const { return !empty(); }

    R operator()(Args... args) const { return mThunk(mObject, mMethod, std::forward<Args>(args)...); }

    friend bool operator==(const delegate& a, const delegate& b)
    {
        return a.mObject == b.mObject && a.mMethod == b.mMethod;
    }
    friend bool operator!=(const delegate& a, const delegate& b) { return !(a == b); }

    impl::stub_simplify_class* mObject = nullptr;
    stub_method mMethod = nullptr;
    thunk_type mThunk = nullptr;

private:
    template <class C, class Method>
    void bind(C* object, Method method)
    {
        mObject = reinterpret_cast<impl::stub_simplify_class*>(const_cast<std::remove_const_t<C>*>(object));
        mMethod = reinterpret_cast<stub_method>(method);
        mThunk = &call<C, Method>;
    }

    template <class C, class Method>
    static R call(impl::stub_simplify_class* object, stub_method method, Args... args)
    {
        C* self = reinterpret_cast<C*>(object);
        return (self->*reinterpret_cast<Method>(method))(std::forward<Args>(args)...);
    }
};

// Turns an object and a member function of any class into a delegate.
template <class R, class... Args, class C, class M>
delegate<R(Args...)> simplify_method(C* object, R (M::*method)(Args...))
{
    return delegate<R(Args...)>(object, method);
}

// A free function fixed at compile time, usable wherever a delegate is
// expected. Every conversion yields {the shared dummy object, operator()},
// so all delegates made from the same static delegate compare equal.
template <class Sig, auto Fn>
class static_delegate;

template <class R, class... Args, R (*Fn)(Args...)>
class static_delegate<R(Args...), Fn> {
public:
    static static_delegate* get_dummy_obj()
    {
        static static_delegate sDummy;
        return &sDummy;
    }

    R operator()(Args... args) { return Fn(std::forward<Args>(args)...); }

    operator delegate<R(Args...)>() const
    {
        return delegate<R(Args...)>(get_dummy_obj(), &static_delegate::operator());
    }
};

} // namespace qor::dtl
