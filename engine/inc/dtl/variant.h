#pragma once
// Tagged union over a list of types.
//
// The list is built by nesting: type_list<A, type_list<B, type_list<C>>>.
// The outermost element (the type added last) has index 0, the innermost
// index N - 1; index N means the variant holds nothing. Storage is as large
// as the largest alternative, followed by the 32-bit index.
//
// visit(visitor) calls the visitor with the held alternative and returns its
// result; an empty variant returns the result type's default value. The
// visitor's result type is the type its call on alternative 0 returns.

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace qor::dtl {

struct null_type {};

template <class Head, class Tail = null_type> struct type_list {
    using head = Head;
    using tail = Tail;
};

namespace impl {

template <class L> struct tl_length;
template <> struct tl_length<null_type> : std::integral_constant<std::uint32_t, 0> {};
template <class H, class T>
struct tl_length<type_list<H, T>> : std::integral_constant<std::uint32_t, 1 + tl_length<T>::value> {};

template <class L, std::uint32_t I> struct tl_at;
template <class H, class T> struct tl_at<type_list<H, T>, 0> {
    using type = H;
};
template <class H, class T, std::uint32_t I> struct tl_at<type_list<H, T>, I> {
    using type = typename tl_at<T, I - 1>::type;
};

template <class L, class X> struct tl_index;
template <class X> struct tl_index<null_type, X> : std::integral_constant<std::uint32_t, 0> {};
template <class H, class T, class X>
struct tl_index<type_list<H, T>, X>
    : std::integral_constant<std::uint32_t, std::is_same_v<H, X> ? 0 : 1 + tl_index<T, X>::value> {};

template <class L> struct tl_max_size;
template <> struct tl_max_size<null_type> : std::integral_constant<std::size_t, 1> {};
template <class H, class T>
struct tl_max_size<type_list<H, T>>
    : std::integral_constant<std::size_t, (sizeof(H) > tl_max_size<T>::value ? sizeof(H) : tl_max_size<T>::value)> {};

template <class L> struct tl_max_align;
template <> struct tl_max_align<null_type> : std::integral_constant<std::size_t, 1> {};
template <class H, class T>
struct tl_max_align<type_list<H, T>>
    : std::integral_constant<std::size_t, (alignof(H) > tl_max_align<T>::value ? alignof(H) : tl_max_align<T>::value)> {
};

// Dispatch over the list: each instance handles its head and passes the rest on.
template <class L, std::uint32_t I> struct do_visit;
template <std::uint32_t I> struct do_visit<null_type, I> {
    template <class R, class Visitor> static R run(std::uint32_t, void*, Visitor&) { return R(); }
};
template <class H, class T, std::uint32_t I> struct do_visit<type_list<H, T>, I> {
    template <class R, class Visitor> static R run(std::uint32_t index, void* storage, Visitor& visitor)
    {
        if (index == I) return visitor(*static_cast<H*>(storage));
        return do_visit<T, I + 1>::template run<R>(index, storage, visitor);
    }
};

} // namespace impl

template <class List> class variant {
public:
    static constexpr std::uint32_t kCount = impl::tl_length<List>::value;
    template <std::uint32_t I> using alternative = typename impl::tl_at<List, I>::type;

    variant() = default;
    template <class X>
    requires(impl::tl_index<List, std::remove_cvref_t<X>>::value < kCount) variant(const X& value)
    {
        ::new (static_cast<void*>(mStorage)) std::remove_cvref_t<X>(value);
        mIndex = impl::tl_index<List, std::remove_cvref_t<X>>::value;
    }
    variant(const variant& other) { copy_in(other); }
    variant& operator=(const variant& other)
    {
        if (&other == this) return *this;
        reset();
        copy_in(other);
        return *this;
    }
    ~variant() { reset(); }

    std::uint32_t index() const { return mIndex; }
    bool empty() const { return mIndex == kCount; }

    template <class X> X* get()
    {
        constexpr std::uint32_t i = impl::tl_index<List, X>::value;
        return mIndex == i && i < kCount ? std::launder(reinterpret_cast<X*>(mStorage)) : nullptr;
    }

    template <class Visitor> auto visit(Visitor&& visitor)
    {
        using R = decltype(visitor(std::declval<alternative<0>&>()));
        return impl::do_visit<List, 0>::template run<R>(mIndex, mStorage, visitor);
    }
    template <class Visitor> auto visit(Visitor&& visitor) const
    {
        using R = decltype(visitor(std::declval<const alternative<0>&>()));
        const_visitor<Visitor, R> v{visitor};
        return impl::do_visit<List, 0>::template run<R>(mIndex, const_cast<unsigned char*>(mStorage), v);
    }

    // Destroys the held alternative; the variant becomes empty.
    void reset()
    {
        if (mIndex < kCount) {
            destroyer d;
            impl::do_visit<List, 0>::template run<void>(mIndex, mStorage, d);
        }
        mIndex = kCount;
    }

private:
    struct destroyer {
        template <class X> void operator()(X& x) const { x.~X(); }
    };
    struct copier {
        void* dst;
        template <class X> void operator()(X& x) const { ::new (dst) X(x); }
    };
    template <class V, class R> struct const_visitor {
        V& v;
        template <class X> R operator()(X& x) const { return v(static_cast<const X&>(x)); }
    };

    void copy_in(const variant& other)
    {
        if (other.mIndex >= kCount) return;
        copier c{mStorage};
        impl::do_visit<List, 0>::template run<void>(other.mIndex, const_cast<unsigned char*>(other.mStorage), c);
        mIndex = other.mIndex;
    }

    alignas(impl::tl_max_align<List>::value) unsigned char mStorage[impl::tl_max_size<List>::value];
    std::uint32_t mIndex = kCount;
};

} // namespace qor::dtl
