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
// bind_method<&C::F>(object) makes the same delegate with the member function
// fixed at compile time: its thunk calls object->F directly, so a non-virtual
// body can be inlined into the thunk and a call costs one indirect transfer
// instead of two. Use it wherever the function is a constant (almost every
// place that connects a callback); the result holds the same object and
// member function, so it equals and finds the delegate made the other way.
//
// An argument of class type taken by value (a counted handle, say) is built
// once, by the call, in storage that the call hands to the thunk and does
// not destroy; the thunk moves it out, ends it and hands it to the member
// function's parameter. The caller so keeps no object of its own to test
// and destroy after the call. Only the thunk ends a slot's object, so no
// exception may come between the slot and the thunk: only a signature with
// one such argument uses a slot (with more, all are passed as they are),
// the others are made without throwing, and the thunk ends the slot's
// object even when moving it out throws.
//
// A class whose whole state is one owning pointer (a counted handle, say)
// can go over as that pointer instead, in a register, by specialising
// handoff for it (see below) before any delegate names it: the call's object
// gives up what it owns into the pointer and the thunk's argument takes it
// back, so no storage is written by the call and read back by the thunk.
// The same rule as for a slot decides when it is used.
//
// Two delegates are equal when they have the same object and the same member
// function. A delegate is empty when both are null; invoking an empty
// delegate is outside the contract, so holders of optional callbacks test
// empty() first. Delegates are relocatable by bytes.

#include <type_traits>
#include <utility>

namespace qor::dtl {

// Opt-in for a class argument handed over as one pointer. A specialisation
// for T has `enabled` true, `pointer` (a scalar) and
//   static pointer give(T&& value) noexcept; // value gives up its state, which the pointer now owns
//   static T take(pointer p) noexcept;       // an object owning what p owned
// and must be declared before any delegate with a T argument is used.
template <class T> struct handoff {
    static constexpr bool enabled = false;
};

namespace impl {

class stub_simplify_class {
public:
    stub_simplify_class* get_this() { return this; }
};

// The signature of a member function pointer type and the class (const for a
// const member) whose object it is called on.
template <class Method> struct method_traits;
template <class R, class M, class... Args> struct method_traits<R (M::*)(Args...)> {
    using signature = R(Args...);
    using object = M;
};
template <class R, class M, class... Args> struct method_traits<R (M::*)(Args...) const> {
    using signature = R(Args...);
    using object = const M;
};

// How an argument of declared type T goes from a delegate's call to its
// thunk: references and scalars (numbers, enums, pointers) as they are, an
// object of class type as the address of a slot that the thunk takes it
// from. Decided without T's definition, which a delegate's signature may
// not see.
template <class T> inline constexpr bool pass_direct = std::is_reference_v<T> || std::is_scalar_v<T>;
// Of the others, those with a handoff go as its pointer.
template <class T, bool Direct> inline constexpr bool pass_handoff = !Direct && handoff<T>::enabled;
template <class T, bool Direct = pass_direct<T>, bool Handoff = pass_handoff<T, Direct>> struct passed {
    using type = T;
};
template <class T> struct passed<T, false, false> {
    using type = T*;
};
template <class T> struct passed<T, false, true> {
    using type = typename handoff<T>::pointer;
};
template <class T> using passed_t = typename passed<T>::type;

// The caller's side: holds the argument for the length of the call (a
// temporary of the call's full expression) and gives what the thunk takes.
// Made from the call's own parameter, or in place from a value.
template <class T, bool Direct = pass_direct<T>, bool Handoff = pass_handoff<T, Direct>> class arg_slot {
public:
    explicit arg_slot(T& arg) : mArg(static_cast<T&&>(arg)) {}
    template <class U> arg_slot(std::in_place_t, U&& value) : mArg(std::forward<U>(value))
    {
        // A reference made from a value of another type would bind a
        // temporary that ends with this constructor, before the thunk reads it.
        static_assert(!std::is_reference_v<T> ||
                          std::is_convertible_v<std::remove_reference_t<U>*, std::remove_reference_t<T>*>,
                      "a reference argument binds to an object of its own type");
    }
    T&& get() { return static_cast<T&&>(mArg); }

private:
    T mArg; // a scalar, a reference, or an object of a signature of several
};
// The object is moved into the slot (or built there), and the slot leaves
// it to the thunk: the thunk ends it, so the slot's destructor does not.
template <class T> class arg_slot<T, false, false> {
public:
    explicit arg_slot(T& arg) : mValue(std::move(arg)) {}
    template <class U> arg_slot(std::in_place_t, U&& value) : mValue(std::forward<U>(value)) {}
    arg_slot(const arg_slot&) = delete;
    arg_slot& operator=(const arg_slot&) = delete;
    ~arg_slot() {}
    T* get() { return &mValue; }

private:
    union {
        T mValue;
    };
};

// An object with a handoff gives its state up into the pointer, which the
// thunk takes over: nothing is left for the caller to end. Made in place, it
// is built first (direct initialisation) and gives up at once.
template <class T> class arg_slot<T, false, true> {
public:
    using pointer = typename handoff<T>::pointer;
    explicit arg_slot(T& arg) noexcept : mPointer(handoff<T>::give(static_cast<T&&>(arg))) {}
    template <class U> arg_slot(std::in_place_t, U&& value) : mPointer(handoff<T>::give(T(std::forward<U>(value)))) {}
    arg_slot(const arg_slot&) = delete;
    arg_slot& operator=(const arg_slot&) = delete;
    pointer get() const { return mPointer; }

private:
    pointer mPointer;
};

// The thunk's side: gives the member function its argument. An object passed
// through a slot is moved out into a local of the thunk and ended in the
// slot at once; the local, moved from again into the parameter, is known to
// be empty afterwards, so its end costs nothing either.
template <class T, bool Direct = pass_direct<T>, bool Handoff = pass_handoff<T, Direct>> class arg_taken {
public:
    explicit arg_taken(T& arg) : mArg(static_cast<T&&>(arg)) {}
    T&& get() { return static_cast<T&&>(mArg); }

private:
    T&& mArg;
};
template <class T> class arg_taken<T, false, false> {
public:
    explicit arg_taken(T* slot) : mValue(Take(slot)) {}
    arg_taken(const arg_taken&) = delete;
    arg_taken& operator=(const arg_taken&) = delete;
    T&& get() { return std::move(mValue); }

private:
    // The slot's object is ended once it is moved from, and also when the
    // move throws: nothing else ends it.
    static T Take(T* slot)
    {
        struct TEnd {
            T* mSlot;
            ~TEnd() { mSlot->~T(); }
        } end{slot};
        return std::move(*slot);
    }

    T mValue;
};
// A handed-over pointer becomes the parameter itself (a prvalue initialises
// it), so no object of the thunk's is left to end.
template <class T> class arg_taken<T, false, true> {
public:
    using pointer = typename handoff<T>::pointer;
    explicit arg_taken(pointer p) noexcept : mPointer(p) {}
    arg_taken(const arg_taken&) = delete;
    arg_taken& operator=(const arg_taken&) = delete;
    T get() noexcept { return handoff<T>::take(mPointer); }

private:
    pointer mPointer;
};

} // namespace impl

template <class Sig> class delegate;

template <class R, class... Args> class delegate<R(Args...)> {
public:
    using stub_method = R (impl::stub_simplify_class::*)(Args...);
    // One argument of class type by value goes through a slot; a signature
    // with more passes them all as they are (see the top of this file).
    static constexpr bool kSlot = (0 + ... + (impl::pass_direct<Args> ? 0 : 1)) == 1;
    template <class T> static constexpr bool kDirect = !kSlot || impl::pass_direct<T>;
    template <class T> using passed_t = typename impl::passed<T, kDirect<T>>::type;
    template <class T> using slot_t = impl::arg_slot<T, kDirect<T>>;
    template <class T> using taken_t = impl::arg_taken<T, kDirect<T>>;

    // The member function goes to the thunk by address: a thunk of
    // bind_method never reads it, and the call then loads one word less.
    // Every thunk reads it before the body runs, so the body may still
    // change or drop the delegate it was called through.
    using thunk_type = R (*)(impl::stub_simplify_class* object, const stub_method& method, passed_t<Args>... args);

    delegate() = default;

    // Binds a member function of C (or of a base M of C) to `object`. The
    // object is kept as the M part of it, where the function expects it.
    template <class C, class M> delegate(C* object, R (M::*method)(Args...))
    {
        bind<M, R (M::*)(Args...)>(static_cast<M*>(object), method);
    }
    template <class C, class M> delegate(const C* object, R (M::*method)(Args...) const)
    {
        bind<const M, R (M::*)(Args...) const>(static_cast<const M*>(object), method);
    }

    // The delegate of bind_method: the object is kept as the part of it that
    // Method's class expects, as by the constructors above.
    template <auto Method, class C> static delegate from_method(C* object)
    {
        using M = typename impl::method_traits<decltype(Method)>::object;
        static_assert(std::is_same_v<typename impl::method_traits<decltype(Method)>::signature, R(Args...)>,
                      "the member function does not have the delegate's signature");
        delegate result;
        result.mObject =
            reinterpret_cast<impl::stub_simplify_class*>(const_cast<std::remove_const_t<M>*>(static_cast<M*>(object)));
        result.mMethod = reinterpret_cast<stub_method>(Method);
        result.mThunk = &call_fixed<M, Method>;
        return result;
    }

    bool empty() const { return mObject == nullptr && mMethod == nullptr; }
    explicit operator bool() const { return !empty(); }

    R operator()(Args... args) const { return mThunk(mObject, mMethod, slot_t<Args>(args).get()...); }

    // The same call with every argument made from its value where the call
    // hands it over: an argument of class type is built in place from its
    // value (by direct initialisation, so explicit constructors count), not
    // built first and moved. The caller then keeps no moved-from object to
    // end after the call, which an exception leaving the call would
    // otherwise have to end: a hot caller saves a store per call.
    template <class... Values> R call_in_place(Values&&... values) const
    {
        static_assert(sizeof...(Values) == sizeof...(Args), "one value for every argument");
        // The other arguments are made beside the slot, in no set order:
        // one that threw would leave the slot's object to no one.
        static_assert(!kSlot || (... && (!impl::pass_direct<Args> || std::is_nothrow_constructible_v<Args, Values&&>)),
                      "beside an argument of class type, the others are made without throwing");
        return mThunk(mObject, mMethod, slot_t<Args>(std::in_place, std::forward<Values>(values)).get()...);
    }

    friend bool operator==(const delegate& a, const delegate& b)
    {
        return a.mObject == b.mObject && a.mMethod == b.mMethod;
    }
    friend bool operator!=(const delegate& a, const delegate& b) { return !(a == b); }

    impl::stub_simplify_class* mObject = nullptr;
    stub_method mMethod = nullptr;
    thunk_type mThunk = nullptr;

private:
    template <class C, class Method> void bind(C* object, Method method)
    {
        mObject = reinterpret_cast<impl::stub_simplify_class*>(const_cast<std::remove_const_t<C>*>(object));
        mMethod = reinterpret_cast<stub_method>(method);
        mThunk = &call<C, Method>;
    }

    template <class C, class Method>
    static R call(impl::stub_simplify_class* object, const stub_method& method, passed_t<Args>... args)
    {
        C* self = reinterpret_cast<C*>(object);
        return (self->*reinterpret_cast<Method>(method))(taken_t<Args>(args).get()...);
    }

    // The member function is a constant here, so the call is direct (or
    // through the object's virtual table) and the stored one is not read.
    template <class C, auto Method>
    static R call_fixed(impl::stub_simplify_class* object, const stub_method&, passed_t<Args>... args)
    {
        return (reinterpret_cast<C*>(object)->*Method)(taken_t<Args>(args).get()...);
    }
};

// A delegate of the member function Method (&C::F, or a member of a base of
// C) fixed at compile time, bound to `object`. Equal to
// delegate<Sig>(object, Method) and called the same way, one indirect call
// cheaper. A const member function may be bound to a const object.
template <auto Method, class C>
delegate<typename impl::method_traits<decltype(Method)>::signature> bind_method(C* object)
{
    using Delegate = delegate<typename impl::method_traits<decltype(Method)>::signature>;
    return Delegate::template from_method<Method>(object);
}

// Turns an object and a member function of any class into a delegate.
template <class R, class... Args, class C, class M>
delegate<R(Args...)> simplify_method(C* object, R (M::*method)(Args...))
{
    return delegate<R(Args...)>(object, method);
}

// A free function fixed at compile time, usable wherever a delegate is
// expected. Every conversion yields {the shared dummy object, operator()},
// so all delegates made from the same static delegate compare equal.
template <class Sig, auto Fn> class static_delegate;

template <class R, class... Args, R (*Fn)(Args...)> class static_delegate<R(Args...), Fn> {
public:
    static static_delegate* get_dummy_obj()
    {
        static static_delegate sDummy;
        return &sDummy;
    }

    R operator()(Args... args) { return Fn(std::forward<Args>(args)...); }

    operator delegate<R(Args...)>() const { return bind_method<&static_delegate::operator()>(get_dummy_obj()); }
};

} // namespace qor::dtl
