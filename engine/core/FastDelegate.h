/*
 * Binds a call target at run time and calls it later through one uniform signature. Binding stores
 * an object pointer, the raw bytes of the function pointer and an invoker instantiated for the
 * exact types; a call hands the first two to the invoker, which restores the typed pointer and
 * calls it. The numbered templates fix the parameter count, and MakeDelegate deduces their types.
 * The object isn't owned, so it must outlive every call made through the delegate.
 */
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>

// Callbacks made of an object pointer and a member function, or a plain function.
// Small value types: copying never allocates. Two delegates are equal when they call the same
// member function (or plain function) on the same object pointer.
namespace fastdelegate
{

namespace detail
{

// Needs no definition, since only the size of a pointer to its members is used.
class GenericClass;
// Member function pointers of any class fit here (two words in the Itanium ABI).
constexpr std::size_t kFunctionStorage = sizeof(void(GenericClass::*)());

template <class R, class... A> class DelegateImpl
{
public:
    DelegateImpl() = default;

    template <class X, class Y> DelegateImpl(Y* object, R (X::*function)(A...)) { bind(object, function); }
    template <class X, class Y> DelegateImpl(const Y* object, R (X::*function)(A...) const) { bind(object, function); }
    DelegateImpl(R (*function)(A...)) { bind(function); }

    template <class X, class Y> void bind(Y* object, R (X::*function)(A...))
    {
        // X is the class the function pointer names, and Y may derive from it. The cast moves the
        // address to the X part, so the stored pointer suits the function even when X isn't the
        // first base.
        bindMember<X, R (X::*)(A...)>(static_cast<X*>(object), function);
    }
    template <class X, class Y> void bind(const Y* object, R (X::*function)(A...) const)
    {
        bindMember<const X, R (X::*)(A...) const>(static_cast<const X*>(object), function);
    }
    void bind(R (*function)(A...))
    {
        // Clearing first means that binding a null function leaves an empty delegate.
        clear();
        if (!function)
            return;
        static_assert(sizeof(function) <= kFunctionStorage);
        // The function's address doubles as the object, so getObject() returns it for a plain
        // function.
        mObject = reinterpret_cast<void*>(function);
        std::memcpy(mFunction, &function, sizeof(function));
        mInvoke = &InvokeStaticFunction;
    }

    void clear()
    {
        mObject = nullptr;
        // The unused tail must be zero, because equality and empty() compare the whole array,
        // including bytes a shorter function pointer doesn't fill.
        std::memset(mFunction, 0, sizeof(mFunction));
        mInvoke = nullptr;
    }

    // Empty when both the object and the function are null.
    bool empty() const
    {
        static const unsigned char zero[kFunctionStorage] = {};
        return mObject == nullptr && std::memcmp(mFunction, zero, kFunctionStorage) == 0;
    }
    bool operator!() const { return empty(); }

    bool operator==(const DelegateImpl& o) const
    {
        // The invoker differs for each class and function type, which keeps apart bindings whose
        // stored bytes happen to match.
        return mObject == o.mObject && mInvoke == o.mInvoke &&
               std::memcmp(mFunction, o.mFunction, kFunctionStorage) == 0;
    }
    bool operator!=(const DelegateImpl& o) const { return !(*this == o); }

    // An empty delegate has a null invoker, so callers must check empty() first.
    R operator()(A... args) const { return mInvoke(mObject, mFunction, std::forward<A>(args)...); }

    void* getObject() const { return mObject; }

    // Calls the plain function stored in a static binding.
    static R InvokeStaticFunction(void* /*object*/, const unsigned char* function, A... args)
    {
        R (*fn)(A...);
        std::memcpy(&fn, function, sizeof(fn));
        return fn(std::forward<A>(args)...);
    }

private:
    template <class X, class Fn> void bindMember(X* object, Fn function)
    {
        static_assert(sizeof(Fn) <= kFunctionStorage, "member function pointer too large");
        clear();
        // Constness is dropped only for storage; invokeMember casts back to X, which is const for
        // const member functions.
        mObject = const_cast<void*>(static_cast<const void*>(object));
        std::memcpy(mFunction, &function, sizeof(Fn));
        mInvoke = &invokeMember<X, Fn>;
    }

    template <class X, class Fn> static R invokeMember(void* object, const unsigned char* function, A... args)
    {
        Fn fn;
        // Copied out because the byte array has no alignment guarantee for a function pointer.
        std::memcpy(&fn, function, sizeof(Fn));
        return (static_cast<X*>(object)->*fn)(std::forward<A>(args)...);
    }

    using Invoker = R (*)(void*, const unsigned char*, A...);
    void* mObject = nullptr;
    unsigned char mFunction[kFunctionStorage] = {};
    Invoker mInvoke = nullptr;
};

} // namespace detail

template <class R = void> class FastDelegate0 : public detail::DelegateImpl<R>
{
public:
    using detail::DelegateImpl<R>::DelegateImpl;
};

template <class P1, class R = void> class FastDelegate1 : public detail::DelegateImpl<R, P1>
{
public:
    using detail::DelegateImpl<R, P1>::DelegateImpl;
};

template <class P1, class P2, class R = void> class FastDelegate2 : public detail::DelegateImpl<R, P1, P2>
{
public:
    using detail::DelegateImpl<R, P1, P2>::DelegateImpl;
};

template <class P1, class P2, class P3, class R = void> class FastDelegate3 : public detail::DelegateImpl<R, P1, P2, P3>
{
public:
    using detail::DelegateImpl<R, P1, P2, P3>::DelegateImpl;
};

// Accepts non-const member functions only; for a const one, construct the delegate type directly.
template <class X, class Y, class R> FastDelegate0<R> MakeDelegate(Y* object, R (X::*function)())
{
    return FastDelegate0<R>(object, function);
}
template <class X, class Y, class P1, class R> FastDelegate1<P1, R> MakeDelegate(Y* object, R (X::*function)(P1))
{
    return FastDelegate1<P1, R>(object, function);
}
template <class X, class Y, class P1, class P2, class R>
FastDelegate2<P1, P2, R> MakeDelegate(Y* object, R (X::*function)(P1, P2))
{
    return FastDelegate2<P1, P2, R>(object, function);
}
template <class X, class Y, class P1, class P2, class P3, class R>
FastDelegate3<P1, P2, P3, R> MakeDelegate(Y* object, R (X::*function)(P1, P2, P3))
{
    return FastDelegate3<P1, P2, P3, R>(object, function);
}

} // namespace fastdelegate
