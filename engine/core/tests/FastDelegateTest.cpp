/*
 * Checks that delegates call what they are bound to and compare by that binding. The small class
 * hierarchy covers virtual functions and a base that is not at the start of its object, and the
 * free functions cover plain bindings and by-value arguments. Equality matters beyond these tests,
 * because event lists find the entry to remove by comparing delegates.
 */
#include "engine/core/FastDelegate.h"

#include <gtest/gtest.h>

#include <string>

using fastdelegate::FastDelegate0;
using fastdelegate::FastDelegate1;
using fastdelegate::FastDelegate2;

namespace
{

struct Base
{
    virtual ~Base() = default;
    virtual int value() { return 1; }
    int plain(int x) { return x + mOffset; }
    // Read through this, so plain() gives a wrong sum if the delegate passes an unadjusted
    // pointer.
    int mOffset = 10;
};

struct Derived : Base
{
    int value() override { return 2; }
};

// A second base in front, so that Derived2* and its Base* differ.
struct Other
{
    virtual ~Other() = default;
    int pad = 7;
};
struct Derived2 : Other, Base
{
    int value() override { return 3; }
};

int twice(int x)
{
    return 2 * x;
}
int thrice(int x)
{
    return 3 * x;
}
// Changes its own copy of s first, so a delegate that passed the caller's string on by reference
// would be noticed.
void append(std::string s, std::string* out)
{
    s += "!";
    *out += s;
}

} // namespace

TEST(FastDelegate, InvokesMemberPlainAndVirtualFunctions)
{
    Derived d;
    FastDelegate0<int> virt(static_cast<Base*>(&d), &Base::value);
    EXPECT_EQ(virt(), 2) << "virtual dispatch reaches the override";

    Derived2 d2;
    FastDelegate0<int> adjusted(&d2, &Base::value);
    EXPECT_EQ(adjusted(), 3);
    // The object is a Derived2 but the method belongs to Base, which lies behind Other. With the
    // right pointer the result is 5 + 10 = 15.
    FastDelegate1<int, int> member(&d2, &Base::plain);
    EXPECT_EQ(member(5), 15) << "this is adjusted to the Base subobject";

    FastDelegate1<int, int> plain(&twice);
    EXPECT_EQ(plain(21), 42);

    std::string out;
    FastDelegate2<std::string, std::string*> byValue(&append);
    std::string text = "hi";
    byValue(text, &out);
    EXPECT_EQ(text, "hi") << "by-value parameters are copies";
    EXPECT_EQ(out, "hi!");
}

TEST(FastDelegate, EmptinessAndEquality)
{
    FastDelegate1<int, int> empty1, empty2;
    EXPECT_TRUE(empty1.empty());
    EXPECT_TRUE(!empty1);
    EXPECT_TRUE(empty1 == empty2);

    Base a, b;
    FastDelegate1<int, int> onA(&a, &Base::plain), onA2(&a, &Base::plain), onB(&b, &Base::plain);
    FastDelegate1<int, int> f1(&twice), f2(&twice), g(&thrice);
    EXPECT_FALSE(onA.empty());
    EXPECT_TRUE(onA == onA2);
    EXPECT_TRUE(onA != onB);
    EXPECT_TRUE(f1 == f2) << "same plain function";
    EXPECT_TRUE(f1 != g);
    // A plain binding equals neither a member binding nor an empty delegate, though the signature
    // is the same.
    EXPECT_TRUE(f1 != onA);
    EXPECT_TRUE(f1 != empty1);

    FastDelegate0<int> v1(&a, &Base::value), v2(&a, &Base::value);
    EXPECT_TRUE(v1 == v2) << "virtual member pointers compare equal";

    onA.clear();
    EXPECT_TRUE(onA.empty());
}

TEST(FastDelegate, StaticInvokerCallsThePlainFunction)
{
    // The static binding's invoker is public so callers can name it, as the queues' parameter entries do.
    using D = FastDelegate1<int, int>;
    D d(&thrice);
    EXPECT_EQ(d(4), 12);
    int (*fn)(int) = &thrice;
    unsigned char storage[fastdelegate::detail::kFunctionStorage] = {};
    // Copies the bytes of the function pointer into the storage, the form in which the invoker
    // expects it. The object argument is null because a plain function has none, and 3 * 5 gives
    // 15.
    std::memcpy(storage, &fn, sizeof(fn));
    EXPECT_EQ(D::InvokeStaticFunction(nullptr, storage, 5), 15);
}
