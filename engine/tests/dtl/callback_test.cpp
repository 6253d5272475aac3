/*
 * Checks that delegates call the right member of the right object, that variants keep track of the
 * type they hold, and that counted pointers release their object once. Most delegate tests build
 * the same call through bind_method and through the runtime constructor and expect the same from
 * both. The argument types keep counters of live objects, copies or references, so an argument
 * that is copied, lost or ended twice shows as a wrong number. Those counters outlive a single
 * call, which is why tests reset some of them and expect others to return to their old value
 * unaided.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "dtl/variant.h"
#include "dtl/vector.h"

using namespace qor::dtl;

namespace {

// The three members give different results for the same argument, so a mixed-up call is noticed:
// for 1, Value gives 1, Plain 101 and Const 2.
struct Base {
    virtual ~Base() = default;
    virtual int Value(int x) { return x; }
    int Plain(int x) { return x + 100; }
    int Const(int x) const { return x + mAdd; }
    int mAdd = 1;
};
struct Derived : Base {
    int Value(int x) override { return x * 10; }
};

// A second base in front shifts the Base part inside the object.
struct Padding {
    virtual ~Padding() = default;
    long mPad[3] = {};
};
struct Shifted : Padding, Base {
    // Negation sets this override apart from the others: 4 gives -4 here, 40 in Derived and 4 in
    // Base.
    int Value(int x) override { return -x; }
};

TEST(Delegate, CallsTheDynamicOverride)
{
    Derived d;
    Base* b = &d;
    // The member is named through Base and the object is given as a Base pointer, yet the call
    // must still dispatch virtually: 3 gives 30, not 3.
    delegate<int(int)> v(b, &Base::Value);
    EXPECT_EQ(v(3), 30);

    Shifted s;
    // The pointer is to Shifted but the member belongs to Base, so the delegate has to work on the
    // Base part that lies behind Padding.
    delegate<int(int)> fromDerived(&s, &Base::Value);
    EXPECT_EQ(fromDerived(4), -4);
    delegate<int(int)> plain(&s, &Base::Plain);
    EXPECT_EQ(plain(1), 101);

    // A const object may be left without an initializer here because mAdd has a default value.
    const Base cb;
    delegate<int(int)> c(&cb, &Base::Const);
    EXPECT_EQ(c(1), 2);
}

TEST(Delegate, EqualityAndEmptiness)
{
    Base a, b;
    EXPECT_TRUE((delegate<int(int)>(&a, &Base::Plain) == delegate<int(int)>(&a, &Base::Plain)));
    EXPECT_FALSE((delegate<int(int)>(&a, &Base::Plain) == delegate<int(int)>(&b, &Base::Plain)));
    // Same object, different member: both halves take part in the comparison.
    EXPECT_FALSE((delegate<int(int)>(&a, &Base::Plain) == delegate<int(int)>(&a, &Base::Value)));
    delegate<int(int)> none;
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(delegate<int(int)>(&a, &Base::Plain).empty());

    // Delegates move as bytes inside containers.
    vector<delegate<int(int)>> list;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(list.push_back(delegate<int(int)>(&a, &Base::Plain)));
    // Calling the last entry, rather than only comparing it, shows that object and member both
    // survived being stored: 1 + 100 is 101.
    EXPECT_EQ(list[19](1), 101);
}

// The member fixed at compile time: the same delegate as the runtime form.
TEST(BoundMethod, EqualsTheRuntimeForm)
{
    Base a, b;
    Shifted s;
    const auto plainA = bind_method<&Base::Plain>(&a);
    // The const comes from const auto. The type itself is the ordinary delegate, which is what
    // lets both forms share one array or table row in the tests below.
    static_assert(std::is_same_v<decltype(plainA), const delegate<int(int)>>);
    EXPECT_TRUE(plainA == delegate<int(int)>(&a, &Base::Plain));
    EXPECT_TRUE(delegate<int(int)>(&a, &Base::Plain) == plainA);
    EXPECT_FALSE(plainA == delegate<int(int)>(&b, &Base::Plain));
    EXPECT_FALSE(plainA == delegate<int(int)>(&a, &Base::Value));
    EXPECT_FALSE(plainA == bind_method<&Base::Value>(&a));
    // Bound through a derived pointer whose Base part is not at its start.
    EXPECT_TRUE(bind_method<&Base::Value>(&s) == delegate<int(int)>(&s, &Base::Value));
    // The two pointers hold different addresses but lead to the same Base part, so the delegates
    // must compare equal.
    EXPECT_TRUE(bind_method<&Base::Value>(&s) == bind_method<&Base::Value>(static_cast<Base*>(&s)));
    const Base cb;
    EXPECT_TRUE(bind_method<&Base::Const>(&cb) == delegate<int(int)>(&cb, &Base::Const));
    EXPECT_FALSE(plainA.empty());
    EXPECT_TRUE(static_cast<bool>(plainA));
}

TEST(BoundMethod, CallsLikeTheRuntimeForm)
{
    Derived d;
    Shifted s;
    Base plain;
    const Base constBase;
    // One row holds both forms of the same binding, so the loop can check each result and also
    // that the two compare equal.
    struct TCase {
        const char* what;
        delegate<int(int)> bound;
        delegate<int(int)> runtime;
        int arg;
        int expected;
    };
    const TCase cases[] = {
        {"virtual, through a base pointer", bind_method<&Base::Value>(static_cast<Base*>(&d)),
         delegate<int(int)>(static_cast<Base*>(&d), &Base::Value), 3, 30},
        {"virtual, shifted base part", bind_method<&Base::Value>(&s), delegate<int(int)>(&s, &Base::Value), 4, -4},
        {"the base's own virtual", bind_method<&Base::Value>(&plain), delegate<int(int)>(&plain, &Base::Value), 5, 5},
        {"member of a base, shifted", bind_method<&Base::Plain>(&s), delegate<int(int)>(&s, &Base::Plain), 1, 101},
        {"const member of a const object", bind_method<&Base::Const>(&constBase),
         delegate<int(int)>(&constBase, &Base::Const), 1, 2},
        {"const member of a derived object", bind_method<&Base::Const>(&s), delegate<int(int)>(&s, &Base::Const), 7, 8},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.bound(c.arg), c.expected) << c.what;
        EXPECT_EQ(c.runtime(c.arg), c.expected) << c.what;
        EXPECT_TRUE(c.bound == c.runtime) << c.what;
    }

    // Copies call the same member of the same object, also after moving as
    // bytes inside a container.
    vector<delegate<int(int)>> list;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(list.push_back(bind_method<&Base::Value>(&s)));
    const delegate<int(int)> copy = list[19];
    EXPECT_EQ(copy(6), -6);
    s.mAdd = 40;
    EXPECT_EQ(bind_method<&Base::Const>(&s)(2), 42) << "the object is bound, not a copy of it";
}

// Arguments of class type taken by value: they arrive intact, are never
// copied on the way, and every object made along the way is ended once.
struct TTracked {
    // sLive goes up in every constructor and down in the destructor, so it returns to its starting
    // value only if each object is ended exactly once. sCopies counts copy constructions alone.
    static inline int sLive = 0;
    static inline int sCopies = 0;
    int mValue;
    explicit TTracked(int value) : mValue(value) { ++sLive; }
    TTracked(const TTracked& other) : mValue(other.mValue)
    {
        ++sLive;
        ++sCopies;
    }
    TTracked(TTracked&& other) noexcept : mValue(other.mValue)
    {
        // Marks the source as moved from, so a test can tell a move from a copy by looking at the
        // caller's object.
        other.mValue = -1;
        // The moved-from source still gets its own destructor call, so the new object has to be
        // counted as well.
        ++sLive;
    }
    ~TTracked() { --sLive; }
};
struct TSink {
    std::string mSeen;
    // Puts all four arguments into one string, so a single comparison checks them together. A null
    // owned pointer is written as -1.
    std::string Take(TTracked tracked, std::unique_ptr<int> owned, const std::string& ref, std::string text)
    {
        mSeen = std::to_string(tracked.mValue) + "/" + std::to_string(owned ? *owned : -1) + "/" + ref + "/" + text;
        return mSeen;
    }
    virtual ~TSink() = default;
};

TEST(Delegate, ClassArgumentsByValueAreMovedThroughAndEndedOnce)
{
    using D = delegate<std::string(TTracked, std::unique_ptr<int>, const std::string&, std::string)>;
    TSink sink;
    const D forms[] = {bind_method<&TSink::Take>(&sink), D(&sink, &TSink::Take)};
    for (const D& call : forms) {
        // Only the copy count is reset for each form. sLive is left alone, since it has to come
        // back to zero by itself.
        TTracked::sCopies = 0;
        const std::string ref = "ref";
        // Long enough to live on the heap: a string ended twice or never shows.
        const std::string result =
            call(TTracked(7), std::make_unique<int>(3), ref, std::string("a text longer than the small buffer"));
        EXPECT_EQ(result, "7/3/ref/a text longer than the small buffer");
        EXPECT_EQ(TTracked::sCopies, 0);
        // The temporaries and the parameters have ended with the full expression above; result is
        // a plain string and isn't counted.
        EXPECT_EQ(TTracked::sLive, 0);

        // An lvalue is copied once, into the call; the caller's object stays.
        TTracked kept(9);
        std::string text = "kept text, also longer than the small buffer";
        EXPECT_EQ(call(kept, nullptr, ref, text), "9/-1/ref/kept text, also longer than the small buffer");
        EXPECT_EQ(TTracked::sCopies, 1);
        EXPECT_EQ(kept.mValue, 9);
        EXPECT_EQ(text, "kept text, also longer than the small buffer");
        // The one left is kept itself, which lives until the end of the round.
        EXPECT_EQ(TTracked::sLive, 1);
    }
    EXPECT_EQ(TTracked::sLive, 0);
}

// The in-place call: the same results, with the class arguments built from
// their values where the call hands them over (explicit constructors count).
struct TInPlace {
    // Returns one result and writes another through the reference: with 5, 2 and 100, out becomes
    // 5 + 2 = 7 and the return value is 100 + 5 = 105.
    int Take(TTracked tracked, std::unique_ptr<int> owned, int& out, long wide)
    {
        out = tracked.mValue + *owned;
        return static_cast<int>(wide) + tracked.mValue;
    }
};

TEST(Delegate, CallInPlaceBuildsClassArgumentsFromTheirValues)
{
    using D = delegate<int(TTracked, std::unique_ptr<int>, int&, long)>;
    TInPlace sink;
    const D forms[] = {bind_method<&TInPlace::Take>(&sink), D(&sink, &TInPlace::Take)};
    for (const D& call : forms) {
        TTracked::sCopies = 0;
        int out = 0;
        // Neither an int nor a raw pointer converts implicitly to these parameter types, as both
        // constructors are explicit. The unique_ptr built from the raw pointer owns it and deletes
        // it.
        EXPECT_EQ(call.call_in_place(5, new int(2), out, 100), 105);
        EXPECT_EQ(out, 7) << "a reference argument stays a reference";
        TTracked made(8);
        EXPECT_EQ(call.call_in_place(std::move(made), std::make_unique<int>(1), out, 1), 9);
        EXPECT_EQ(out, 9);
        EXPECT_EQ(made.mValue, -1) << "an object handed over as an rvalue is moved from";
        EXPECT_EQ(TTracked::sCopies, 0);
        // Both ways give 10 + 3 = 13 and write the same 7 to out, so the order in which the two
        // sides are evaluated doesn't matter.
        EXPECT_EQ(call(TTracked(3), std::make_unique<int>(4), out, 10), call.call_in_place(3, new int(4), out, 10));
    }
    EXPECT_EQ(TTracked::sLive, 0);
}

// A signature with one argument of class type by value hands it over in a
// slot that only the thunk ends: it is ended once whatever throws, its move
// into the callee or the callee itself.
struct TFragile {
    static inline int sLive = 0;
    static inline int sCopies = 0;
    int mValue;
    explicit TFragile(int value) : mValue(value) { ++sLive; }
    TFragile(const TFragile& other) : mValue(other.mValue)
    {
        ++sLive;
        ++sCopies;
    }
    // Not noexcept, unlike the move of TTracked, and the source keeps its value. A negative value
    // can be constructed and copied but not moved.
    TFragile(TFragile&& other) : mValue(other.mValue)
    {
        // Throws before the count goes up: an object whose constructor throws never gets a
        // destructor call, so counting it first would leave sLive too high.
        if (other.mValue < 0) throw std::runtime_error("the move is refused");
        ++sLive;
    }
    ~TFragile() { --sLive; }
};
struct TOneSink {
    int Take(TFragile fragile, int& out)
    {
        // By now the parameter is fully built, so this covers a throw after a successful move. It
        // comes before the write to out, which therefore keeps its old value.
        if (fragile.mValue == 13) throw std::runtime_error("the callee throws");
        out = fragile.mValue;
        return fragile.mValue * 2;
    }
};

TEST(Delegate, OneClassArgumentIsEndedOnceWhateverThrows)
{
    using D = delegate<int(TFragile, int&)>;
    TOneSink sink;
    const D forms[] = {bind_method<&TOneSink::Take>(&sink), D(&sink, &TOneSink::Take)};
    for (const D& call : forms) {
        TFragile::sCopies = 0;
        int out = 0;
        EXPECT_EQ(call(TFragile(4), out), 8);
        EXPECT_EQ(out, 4);
        EXPECT_EQ(call.call_in_place(5, out), 10);
        EXPECT_EQ(out, 5);
        TFragile kept(6);
        EXPECT_EQ(call(kept, out), 12);
        EXPECT_EQ(TFragile::sCopies, 1) << "an lvalue is copied once, into the call";
        EXPECT_EQ(TFragile::sLive, 1);

        // The explicit constructor accepts -1 and the move then refuses it; 13 passes the move and
        // fails inside the callee. Each is tried with both kinds of call.
        EXPECT_THROW(call(TFragile(-1), out), std::runtime_error);
        EXPECT_THROW(call.call_in_place(-1, out), std::runtime_error);
        EXPECT_THROW(call(TFragile(13), out), std::runtime_error);
        EXPECT_THROW(call.call_in_place(13, out), std::runtime_error);
        // The 6 was written by the call with kept, the last one that returned normally.
        EXPECT_EQ(out, 6) << "no callee ran to its end";
        EXPECT_EQ(TFragile::sLive, 1) << "every object made by a call is ended";
    }
    EXPECT_EQ(TFragile::sLive, 0);
}

// A counted handle that opts in to the hand-over as its bare pointer.
struct TShared {
    // Counts the non-empty handles on this object. Reaching zero frees nothing, so tests can place
    // a TShared on the stack and read the count at any time.
    int mRefs = 0;
    int mValue = 0;
};
class THandle {
public:
    THandle() = default;
    explicit THandle(TShared* shared) : mShared(shared)
    {
        if (mShared) ++mShared->mRefs;
    }
    THandle(const THandle& other) : THandle(other.mShared) {}
    // The reference changes hands without touching the count; the emptied source then gives
    // nothing back when it ends.
    THandle(THandle&& other) noexcept : mShared(std::exchange(other.mShared, nullptr)) {}
    THandle& operator=(THandle&& other) noexcept
    {
        // Without this check a self-move would lower the count while the handle went on holding
        // the pointer.
        if (&other != this) {
            if (mShared) --mShared->mRefs;
            mShared = std::exchange(other.mShared, nullptr);
        }
        return *this;
    }
    ~THandle()
    {
        if (mShared) --mShared->mRefs;
    }
    TShared* Get() const { return mShared; }

private:
    // give and take below need mShared itself, to pass a reference on without changing the count.
    friend struct qor::dtl::handoff<THandle>;
    TShared* mShared = nullptr;
};

} // namespace

// Stands outside the unnamed namespace because a specialization must be declared in a namespace
// that encloses its template. It also has to come before the first delegate that uses it for
// THandle.
template <> struct qor::dtl::handoff<THandle> {
    static constexpr bool enabled = true;
    using pointer = TShared*;
    // Empties the handle without lowering the count, so the bare pointer now carries the reference
    // and must reach take() once.
    static pointer give(THandle&& handle) noexcept { return std::exchange(handle.mShared, nullptr); }
    static THandle take(pointer shared) noexcept
    {
        THandle handle;
        // Sets the pointer directly: the constructor from TShared* would count the reference that
        // came with it a second time, and the count would never get back to zero.
        handle.mShared = shared;
        return handle;
    }
};

namespace {

struct THandleSink {
    THandle mKept;
    int mRefsSeen = -1;
    // The sign of add picks the path: negative throws, zero also keeps a copy, positive only
    // computes. mRefsSeen is stored before the throw, with -1 standing for an empty handle.
    int Take(int add, THandle handle, int& out)
    {
        mRefsSeen = handle.Get() ? handle.Get()->mRefs : -1;
        if (add < 0) throw std::runtime_error("the callee throws");
        // THandle has a move assignment but no copy assignment, so a counted copy is made first
        // and then moved into mKept.
        if (add == 0) mKept = THandle(handle); // keeps a reference of its own
        out = (handle.Get() ? handle.Get()->mValue : 0) + add;
        return out;
    }
    // Beside a second argument of class type, the handle is passed as it is.
    int TakeTwo(THandle handle, std::string text) { return handle.Get()->mRefs + static_cast<int>(text.size()); }
};

// The handle crosses the call as its pointer, its reference going with it:
// the callee's parameter holds the only reference the call made, and every
// reference is given back once, also when the callee throws.
TEST(Delegate, HandoffPassesTheHandleAsItsPointer)
{
    using D = delegate<int(int, THandle, int&)>;
    static_assert(std::is_same_v<D::passed_t<THandle>, TShared*>);
    // With a second class argument in the signature the handle stays a THandle, even though
    // handoff is enabled for it.
    static_assert(std::is_same_v<delegate<int(THandle, std::string)>::passed_t<THandle>, THandle>);
    THandleSink sink;
    const D forms[] = {bind_method<&THandleSink::Take>(&sink), D(&sink, &THandleSink::Take)};
    for (const D& call : forms) {
        // No references yet and a value of 40, so a call with add 1 returns 41.
        TShared shared{0, 40};
        int out = 0;
        // (how the handle is given, refs seen by the callee)
        EXPECT_EQ(call(1, THandle(&shared), out), 41);
        EXPECT_EQ(sink.mRefsSeen, 1) << "a temporary is moved through";
        const THandle held(&shared);
        EXPECT_EQ(call(2, held, out), 42);
        EXPECT_EQ(sink.mRefsSeen, 2) << "an lvalue is copied once, into the call";
        EXPECT_EQ(call.call_in_place(3, &shared, out), 43);
        // One reference is held's, the other belongs to the handle made for the call.
        EXPECT_EQ(sink.mRefsSeen, 2) << "made in place from the pointer";
        EXPECT_EQ(shared.mRefs, 1) << "only the caller's handle is left";

        EXPECT_EQ(call.call_in_place(0, &shared, out), 40);
        EXPECT_EQ(shared.mRefs, 2) << "the callee kept a copy";
        // Gives back the kept reference before the next counts are read. It also has to happen
        // before shared goes out of scope, since sink outlives it and would hold a dangling
        // pointer.
        sink.mKept = THandle();
        EXPECT_THROW(call.call_in_place(-1, &shared, out), std::runtime_error);
        EXPECT_THROW(call(-1, held, out), std::runtime_error);
        EXPECT_EQ(shared.mRefs, 1) << "a callee that throws gives the reference back";

        EXPECT_EQ(call(5, THandle(), out), 5);
        EXPECT_EQ(sink.mRefsSeen, -1) << "an empty handle stays empty";
    }

    TShared shared;
    const THandle held(&shared);
    const auto two = bind_method<&THandleSink::TakeTwo>(&sink);
    // Two references, held and the parameter, plus the three characters of "abc".
    EXPECT_EQ(two(held, std::string("abc")), 2 + 3);
    EXPECT_EQ(shared.mRefs, 1);
}

int Twice(int x) { return 2 * x; }
int Thrice(int x) { return 3 * x; }

TEST(StaticDelegate, ConvertsToEqualDelegates)
{
    using S = static_delegate<int(int), &Twice>;
    delegate<int(int)> d1 = S();
    // Built from a separate temporary, yet equal to d1: the function decides equality. Both
    // temporaries are gone by the time d1 is called.
    delegate<int(int)> d2 = S();
    EXPECT_EQ(d1(4), 8);
    EXPECT_TRUE(d1 == d2);
    delegate<int(int)> d3 = static_delegate<int(int), &Thrice>();
    EXPECT_FALSE(d1 == d3);
    EXPECT_EQ(d3(2), 6);
}

// One overload for each type in the list, so the returned text tells which type the variant held.
struct Describe {
    std::string operator()(int v) const { return "int " + std::to_string(v); }
    std::string operator()(const std::string& v) const { return "text " + v; }
    std::string operator()(double) const { return "double"; }
};

TEST(Variant, IndexCountsFromTheOutermostType)
{
    using L = type_list<int, type_list<std::string, type_list<double>>>;
    variant<L> empty;
    // int is 0, std::string 1 and double 2, so 3, the number of types, stands for empty.
    EXPECT_EQ(empty.index(), 3u);
    EXPECT_EQ(empty.visit(Describe()), "") << "an empty variant gives the default result";

    variant<L> v(std::string("abc"));
    EXPECT_EQ(v.index(), 1u);
    EXPECT_EQ(v.visit(Describe()), "text abc");
    variant<L> copy(v);
    v = copy;
    const variant<L>& sameV = v;
    // A self-assignment through a reference. Ending the old string before copying from it would
    // lose the text.
    v = sameV;
    EXPECT_EQ(v.visit(Describe()), "text abc");
    // The held type changes from string to int, so the index drops to 0 and asking for the string
    // gives null.
    v = variant<L>(5);
    EXPECT_EQ(v.index(), 0u);
    EXPECT_EQ(*v.get<int>(), 5);
    EXPECT_EQ(v.get<std::string>(), nullptr);
    const variant<L>& cv = copy;
    // The copy has its own string and still holds it after v became an int.
    EXPECT_EQ(cv.visit(Describe()), "text abc");
}

struct Node : CRefCount {
    static inline int sDeleted = 0;
    ~Node() override { ++sDeleted; }
};

// Objects of a pooled class go back to their owner instead of the allocator.
struct Pooled : CRefCount {
    static inline int sReturned = 0;
    void DeleteMe() override
    {
        ++sReturned;
        // Runs the destructor only. The memory belongs to whoever provided it, in the test below a
        // buffer on the stack, which must not go to the allocator.
        this->~Pooled();
    }
};

TEST(RefCount, PointersShareAndReleaseTheObject)
{
    Node::sDeleted = 0;
    // The raw pointer serves to read the count while a, b and c come and go; it dangles once the
    // inner block ends.
    Node* n = NewRefCounted<Node>();
    {
        CRefPtr<Node> a(n);
        EXPECT_EQ(n->GetRefCount(), 1);
        CRefPtr<Node> b = a;
        CRefPtrConst<Node> c(a);
        // a, b and c hold one reference each; the pointer to const counts like the others.
        EXPECT_EQ(n->GetRefCount(), 3);
        a = n; // assigning the object already held keeps it alive
        const CRefPtr<Node>& sameA = a;
        a = sameA;
        EXPECT_EQ(n->GetRefCount(), 3);
        b.reset();
        c = nullptr;
        EXPECT_EQ(n->GetRefCount(), 1);
        EXPECT_EQ(Node::sDeleted, 0);
    }
    // The counter is static, so it can still be read after the object is gone.
    EXPECT_EQ(Node::sDeleted, 1) << "the last release deletes through DeleteMe";

    // A CRefCount base behind another base: DeleteMe frees the whole block.
    struct Mixed : Base, CRefCount {};
    CRefPtr<Mixed> m(NewRefCounted<Mixed>());
    m.reset();

    // A plain byte array has no alignment of its own to rely on, and placement new needs storage
    // aligned for Pooled.
    alignas(Pooled) unsigned char slot[sizeof(Pooled)];
    Pooled::sReturned = 0;
    CRefPtr<Pooled> p(::new (slot) Pooled());
    p.reset();
    EXPECT_EQ(Pooled::sReturned, 1);
}

} // namespace
