/*
 * Checks the rules by which resources are named, numbered, counted, loaded and purged. A resource
 * has two counts, one for users and one for references held inside the engine, and a purge removes
 * it only when both are zero. Most tests use a registry of their own, filled with two test types:
 * one that splits its text into items, and a plain one that keeps the base class behaviour. The
 * last test repeats the main rules through the h3d calls on the engine's shared registry. Errors
 * and notices land in a message queue common to all tests, which is why it is emptied so often.
 */
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/tests/TestHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

using namespace Horde3D;
using horde3d_test::hasMessage;
using horde3d_test::ItemsResource;
using horde3d_test::PlainResource;
using horde3d_test::popMessages;

namespace
{

// Each test gets a new registry, so handles start at 1 and exact values can be expected. The
// message queue is not part of it and has to be emptied on both sides of a test.
class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        horde3d_test::registerTestTypes(registry);
        popMessages();
    }
    void TearDown() override { popMessages(); }

    // The cast is unchecked: use it only for handles of an ItemsResource. A free handle gives
    // null.
    ItemsResource* items(int handle) { return static_cast<ItemsResource*>(registry.resolveResHandle(handle)); }
    // Takes a user reference, which keeps the resource through purges until drop() gives it back.
    int declare(const std::string& name, int type = ItemsResource::Type)
    {
        return registry.declareResource(type, name, 0, true);
    }
    // Only lowers the user count; the resource stays in its slot until the next purge. The handle
    // must be in use, as the result is dereferenced.
    void drop(int handle) { registry.removeUserRef(*registry.resolveResHandle(handle), true); }

    ResourceRegistry registry;
};

TEST_F(Registry, DeclaringFindsNamesIgnoringCasePerType)
{
    int first = declare("Models/Car.xml");
    int again = declare("models/CAR.XML");
    EXPECT_EQ(first, again);
    // Declaring a name again returns the same resource and adds a user reference, so two
    // declarations need two removals.
    EXPECT_EQ(registry.resolveResHandle(first)->getUserRefCount(), 2u);

    int other = declare("models/car.xml", PlainResource::Type);
    EXPECT_NE(other, first);
    EXPECT_EQ(registry.findResource(PlainResource::Type, "MODELS/car.xml")->getHandle(), other);
    // Type 0 is no wildcard when searching by name, unlike in getNextResource. The line below
    // shows that the whole name must match and not just its start.
    EXPECT_EQ(registry.findResource(0, "models/car.xml"), nullptr);
    EXPECT_EQ(registry.findResource(ItemsResource::Type, "models/car"), nullptr);

    // A type that was never registered yields handle 0 without leaving a message.
    EXPECT_EQ(registry.declareResource(12345, "unknown type", 0, true), 0);
    EXPECT_TRUE(popMessages().empty());
}

TEST_F(Registry, UnnamedResourcesAreAlwaysNewAndNeverQueued)
{
    int a = declare("");
    int b = declare("");
    int named = declare("named");
    EXPECT_NE(a, b);
    EXPECT_TRUE(registry.resolveResHandle(a)->isNoQuery());
    // The index counts waiting resources and not slots: the named one is third in the registry but
    // first in the queue, as unnamed resources are left out.
    EXPECT_EQ(registry.queryUnloadedResource(0), named);
    EXPECT_EQ(registry.queryUnloadedResource(1), 0);

    // The flag keeps a named resource out of the queue too, and passing false declares it without
    // a user reference.
    int flagged = registry.declareResource(ItemsResource::Type, "flagged", H3DResFlags::NoQuery, false);
    EXPECT_EQ(registry.resolveResHandle(flagged)->getUserRefCount(), 0u);
    EXPECT_EQ(registry.queryUnloadedResource(1), 0);
}

TEST_F(Registry, FreedSlotsAreReusedLowestFirst)
{
    int handles[6];
    for (int i = 0; i < 6; ++i)
        handles[i] = declare("res" + std::to_string(i));
    // A handle is the slot's index plus one, which leaves 0 free to mean no resource.
    EXPECT_EQ(handles[0], 1);
    EXPECT_EQ(handles[5], 6);

    // These are handles 5 and 2, dropped in descending order so that reuse by lowest slot differs
    // from reuse by order of release.
    drop(handles[4]);
    drop(handles[1]);
    registry.releaseUnusedResources(0);
    EXPECT_EQ(registry.resolveResHandle(2), nullptr);
    EXPECT_EQ(registry.resolveResHandle(5), nullptr);
    // 7 lies just past the last slot and 0 is never given out; both resolve to null.
    EXPECT_EQ(registry.resolveResHandle(7), nullptr);
    EXPECT_EQ(registry.resolveResHandle(0), nullptr);

    // The gaps at 2 and 5 are filled before the registry grows to 7.
    EXPECT_EQ(declare("new a"), 2);
    EXPECT_EQ(declare("new b"), 5);
    EXPECT_EQ(declare("new c"), 7);
}

TEST_F(Registry, NextResourceWalksSlotsByType)
{
    int a = declare("a");
    int p = declare("p", PlainResource::Type);
    int b = declare("b");
    // The search starts after the given handle, so 0 begins at the first slot and passing each
    // result back walks through them all. The slots here are a = 1, p = 2 and b = 3.
    EXPECT_EQ(registry.getNextResource(ItemsResource::Type, 0)->getHandle(), a);
    EXPECT_EQ(registry.getNextResource(ItemsResource::Type, a)->getHandle(), b);
    EXPECT_EQ(registry.getNextResource(ItemsResource::Type, b), nullptr);
    // Type 0 matches any type here. A negative start counts as the beginning, and one past the end
    // finds nothing.
    EXPECT_EQ(registry.getNextResource(0, a)->getHandle(), p);
    EXPECT_EQ(registry.getNextResource(0, -5)->getHandle(), a);
    EXPECT_EQ(registry.getNextResource(0, 1000), nullptr);
}

TEST_F(Registry, UserReferencesNeverGoBelowZero)
{
    int handle = declare("counted");
    Resource& res = *registry.resolveResHandle(handle);
    registry.addUserRef(res);
    EXPECT_EQ(registry.removeUserRef(res, true), 1);
    // With false the count is only reported: it stays at 1, so the next call can still bring it to
    // 0. One more removal leaves it there.
    EXPECT_EQ(registry.removeUserRef(res, false), 1);
    EXPECT_EQ(registry.removeUserRef(res, true), 0);
    EXPECT_EQ(registry.removeUserRef(res, true), 0);
}

TEST_F(Registry, ClonesAreNamedAfterTheirSourceAndHandle)
{
    int source = declare("paint");
    ASSERT_TRUE(registry.resolveResHandle(source)->load("red;green", 9));
    // Gives the source an engine reference, so that the zero expected of the clone shows that
    // counts are not copied along with the content.
    items(source)->addRef();

    int unnamed = registry.cloneResource(*registry.resolveResHandle(source), "");
    ASSERT_NE(unnamed, 0);
    // The name ends in the clone's own handle, which keeps several unnamed clones of one source
    // apart.
    EXPECT_EQ(registry.resolveResHandle(unnamed)->getName(), "paint|" + std::to_string(unnamed));
    EXPECT_EQ(items(unnamed)->items, (std::vector<std::string>{"red", "green"}));
    EXPECT_EQ(registry.resolveResHandle(unnamed)->getRefCount(), 0u);
    EXPECT_EQ(registry.resolveResHandle(unnamed)->getUserRefCount(), 1u);

    int named = registry.cloneResource(*registry.resolveResHandle(source), "paint copy");
    EXPECT_EQ(registry.resolveResHandle(named)->getName(), "paint copy");

    // A name taken by a resource of any type refuses the clone.
    declare("taken", PlainResource::Type);
    // Cloning is stricter than declaring: the name belongs to a resource of another type and
    // differs in case, yet it counts as taken.
    EXPECT_EQ(registry.cloneResource(*registry.resolveResHandle(source), "TAKEN"), 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Name 'TAKEN' used for h3dCloneResource already exists", 1));

    // The plain type cannot be cloned, so the call returns 0 and leaves a message with the type's
    // number.
    int plain = declare("plain", PlainResource::Type);
    EXPECT_EQ(registry.cloneResource(*registry.resolveResHandle(plain), "plain copy"), 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Resource cloning not implemented for type 991", 1));
    items(source)->subRef();
}

TEST_F(Registry, CallerMadeResourcesNeedAFreeName)
{
    declare("used");
    // Carries a type other than that of "used", so the refusal shows that names are compared
    // across types here.
    ItemsResource* clash = new ItemsResource("USED", 0, PlainResource::Type);
    EXPECT_EQ(registry.addNonExistingResource(*clash, true), 0);
    EXPECT_EQ(clash->getHandle(), 0);
    // A refused resource keeps handle 0 and still belongs to the caller. An accepted one is not
    // deleted by the test, as the registry takes it over.
    delete clash;

    ItemsResource* fresh = new ItemsResource("fresh", 0);
    int handle = registry.addNonExistingResource(*fresh, true);
    EXPECT_EQ(registry.resolveResHandle(handle), fresh);
    EXPECT_EQ(fresh->getUserRefCount(), 1u);

    ItemsResource* engineOwned = new ItemsResource("", 0);
    // Passing false adds it without a user reference, so only engine references can keep it
    // through a purge.
    int second = registry.addNonExistingResource(*engineOwned, false);
    EXPECT_NE(second, 0);
    EXPECT_EQ(engineOwned->getUserRefCount(), 0u);
}

TEST_F(Registry, PurgeFollowsReferencesInEitherSlotOrder)
{
    // The texture's slot after the material's: both go in one pass. Before: in the next pass.
    for (bool textureFirst : {false, true})
    {
        int texture = 0, material = 0;
        if (textureFirst)
            texture = declare("texture");
        material = declare("material");
        if (!textureFirst)
            texture = declare("texture");
        // The dependency holds an engine reference, so the texture survives the purge below
        // although its user reference is gone.
        items(material)->dependency = registry.resolveResHandle(texture);
        drop(texture);
        registry.releaseUnusedResources(0);
        ASSERT_NE(registry.resolveResHandle(texture), nullptr) << "the material still holds it";

        drop(material);
        // Removing the material releases the texture. One call has to remove both even when the
        // texture's slot comes first and was already looked at while still held.
        registry.releaseUnusedResources(0);
        EXPECT_EQ(registry.resolveResHandle(material), nullptr);
        EXPECT_EQ(registry.resolveResHandle(texture), nullptr);
        // Emptied in each round, so that the second cannot pass on the messages of the first.
        auto messages = popMessages();
        EXPECT_TRUE(hasMessage(messages, "Removed resource 'material'", 3));
        EXPECT_TRUE(hasMessage(messages, "Removed resource 'texture'", 3));
    }
}

TEST_F(Registry, PurgeKeepsOtherTypesAndReferencedResources)
{
    int plain = declare("plain", PlainResource::Type);
    int items1 = declare("items");
    int held = declare("held");
    drop(plain);
    drop(items1);
    drop(held);
    // An engine reference alone is enough to keep a resource whose user count is zero.
    items(held)->addRef();

    // Limited to one type: the plain resource is just as unused but has to stay.
    registry.releaseUnusedResources(ItemsResource::Type);
    EXPECT_NE(registry.resolveResHandle(plain), nullptr);
    EXPECT_EQ(registry.resolveResHandle(items1), nullptr);
    EXPECT_NE(registry.resolveResHandle(held), nullptr);
    items(held)->subRef();
    // One more release than was taken: the count stays at 0 and does not wrap around.
    items(held)->subRef();
    EXPECT_EQ(registry.resolveResHandle(held)->getRefCount(), 0u);
}

TEST_F(Registry, LoadingNeedsDataAndHappensOnce)
{
    int handle = declare("data");
    Resource& res = *registry.resolveResHandle(handle);
    EXPECT_TRUE(res.load("a;b", 3));
    EXPECT_TRUE(res.isLoaded());
    // A second load is refused without a message and leaves the first data in place.
    EXPECT_FALSE(res.load("c", 1));
    EXPECT_EQ(items(handle)->items.size(), 2u);
    EXPECT_TRUE(popMessages().empty());

    res.unload();
    EXPECT_FALSE(res.isLoaded());
    EXPECT_TRUE(items(handle)->items.empty());
    // Unloading puts the resource back in the queue, so it can be loaded anew.
    EXPECT_EQ(registry.queryUnloadedResource(0), handle);

    // Zero and negative sizes both count as missing data, whether or not there is a pointer.
    for (int size : {0, -1})
    {
        EXPECT_FALSE(res.load(size == 0 ? nullptr : "x", size));
        EXPECT_TRUE(hasMessage(popMessages(), "Resource 'data' of type 990: No data loaded (file not found?)", 2));
    }
    EXPECT_FALSE(res.isLoaded());
    // A failed load takes the resource out of the queue for good, so a loop that loads whatever is
    // waiting does not meet the same missing file again. Unloading does not undo this.
    EXPECT_TRUE(res.isNoQuery());
    EXPECT_EQ(registry.queryUnloadedResource(0), 0);
    res.unload();
    EXPECT_TRUE(res.isNoQuery()) << "once not loadable, always not loadable";
}

TEST_F(Registry, ElementsAreFoundByExactText)
{
    int handle = declare("elements");
    Resource& res = *registry.resolveResHandle(handle);
    ASSERT_TRUE(res.load("wheel;Body;body", 15));
    // Upper and lower case differ here, unlike in resource names: "body" skips "Body" at index 1
    // and is found at 2. A miss gives -1 and no message.
    EXPECT_EQ(res.findElem(1, 2, "body"), 2);
    EXPECT_EQ(res.findElem(1, 2, "wheel"), 0);
    EXPECT_EQ(res.findElem(1, 2, "door"), -1);
    EXPECT_TRUE(popMessages().empty());
}

TEST_F(Registry, BaseElementParametersReportAndGiveNeutralValues)
{
    Resource& res = *registry.resolveResHandle(declare("plain", PlainResource::Type));
    EXPECT_EQ(res.getElemCount(1), 0);
    // The base class has no elements, so getters report an error and return a value that stands
    // for none: INT_MIN, NaN, empty text or null. Setters report and change nothing.
    EXPECT_EQ(res.getElemParamI(1, 0, 2), INT_MIN);
    res.setElemParamI(1, 0, 2, 3);
    float f = res.getElemParamF(1, 0, 2, 0);
    EXPECT_TRUE(std::isnan(f));
    // isnan accepts many bit patterns; comparing the bits pins down the exact one. They are copied
    // with memcpy because reading a float through an integer pointer is undefined in C++.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(bits, 0x7FC00000u);
    res.setElemParamF(1, 0, 2, 0, 1.f);
    EXPECT_STREQ(res.getElemParamStr(1, 0, 2), "");
    res.setElemParamStr(1, 0, 2, "x");
    EXPECT_EQ(res.mapStream(1, 0, 2, true, true), nullptr);
    res.unmapStream();
    // Asks for the element count first, so its failure appears as a second element count message
    // at the end of the list.
    EXPECT_EQ(res.findElem(1, 2, "x"), -1);

    auto messages = popMessages();
    const char* expected[] = {"Invalid elem in h3dGetResElemCount",
                              "Invalid elem or param in h3dGetResParamI",
                              "Invalid elem or param in h3dSetResParamI",
                              "Invalid elem, param or component in h3dGetResParamF",
                              "Invalid elem, param or component in h3dSetResParamF",
                              "Invalid elem or param in h3dGetResParamStr",
                              "Invalid elem or param in h3dSetResParamStr",
                              "Invalid operation in h3dMapResStream",
                              "Invalid operation by h3dUnmapResStream",
                              "Invalid elem in h3dGetResElemCount"};
    // Stops the test on a different number of messages, since the loop indexes the expected list
    // by the messages received.
    ASSERT_EQ(messages.size(), std::size(expected));
    for (size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_EQ(messages[i].text, expected[i]);
        EXPECT_EQ(messages[i].level, 1);
    }
}

TEST_F(Registry, RegisteringATypeRunsItsInitialisationAtOnce)
{
    // Static, so that the lambda can count without a capture; the reset below matters when the
    // test runs more than once in a program.
    static int initCalls = 0;
    initCalls = 0;
    registry.registerType(
        500, "Counted", [] { ++initCalls; }, nullptr, &PlainResource::factoryFunc);
    EXPECT_EQ(initCalls, 1);
    // A second registration replaces the entry.
    registry.registerType(500, "Counted", nullptr, nullptr, &ItemsResource::factoryFunc);
    int handle = registry.declareResource(500, "x", 0, false);
    // The resource reports the type its factory gives it and not the 500 it was declared with,
    // which shows that the second factory is in use.
    EXPECT_EQ(registry.resolveResHandle(handle)->getType(), ItemsResource::Type);
    EXPECT_EQ(initCalls, 1);
}

TEST_F(Registry, EngineReferencesFollowTheirPointers)
{
    int a = declare("a");
    int b = declare("b");
    {
        PResource ptr(registry.resolveResHandle(a));
        PResource copy = ptr;
        EXPECT_EQ(items(a)->getRefCount(), 2u);
        // Assigning releases the old resource and takes the new one: a falls from 2 to 1 and b
        // rises to 1.
        copy = registry.resolveResHandle(b);
        EXPECT_EQ(items(a)->getRefCount(), 1u);
        EXPECT_EQ(items(b)->getRefCount(), 1u);
        PResource& alias = copy;
        // Assigning a pointer to itself must leave the count at 1.
        copy = alias;
        EXPECT_EQ(items(b)->getRefCount(), 1u);
    }
    EXPECT_EQ(items(a)->getRefCount(), 0u);
    EXPECT_EQ(items(b)->getRefCount(), 0u);
    items(a)->subRef();
    EXPECT_EQ(items(a)->getRefCount(), 0u);
}

// The same rules through the call layer, on the engine's own registry.
TEST(ResourceCalls, DeclareLoadRemoveAndPurgeThroughHandles)
{
    // This registry is shared by the whole program and may hold other resources, so the test looks
    // for its own handles and expects no particular numbers or positions.
    horde3d_test::registerTestTypes(Modules::resources());
    popMessages();
    const int type = ItemsResource::Type;

    H3DRes res = h3dDeclareResource(type, "calls/Wheels", 0);
    ASSERT_NE(res, 0);
    EXPECT_EQ(h3dDeclareResource(type, "CALLS/wheels", 0), res);
    EXPECT_EQ(h3dFindResourceByName(type, "calls/WHEELS"), res);
    EXPECT_EQ(h3dFindResourceByName(type, nullptr), 0);
    EXPECT_EQ(h3dGetResType(res), type);
    EXPECT_STREQ(h3dGetResName(res), "calls/Wheels");

    EXPECT_FALSE(h3dIsResLoaded(res));
    // The queue ends at the first index that returns 0, which also ends the loop.
    bool queued = false;
    for (int i = 0; H3DRes next = h3dNextUnloadedResource(i); ++i)
        queued = queued || next == res;
    EXPECT_TRUE(queued);

    EXPECT_TRUE(h3dLoadResource(res, "front;rear", 10));
    // The call layer announces a load with a message, whereas Resource::load leaves none on
    // success.
    EXPECT_TRUE(hasMessage(popMessages(), "Loading resource 'calls/Wheels'", 3));
    EXPECT_TRUE(h3dIsResLoaded(res));
    EXPECT_EQ(h3dGetResElemCount(res, 1), 2);
    EXPECT_EQ(h3dFindResElem(res, 1, 2, "rear"), 1);
    EXPECT_STREQ(h3dGetResParamStr(res, 1, 0, 2), "front");

    // The clone takes the source's name as input while renaming nothing it reads from.
    H3DRes copy = h3dCloneResource(res, "");
    EXPECT_EQ(std::string(h3dGetResName(copy)), "calls/Wheels|" + std::to_string(copy));
    // The clone's own name is taken by now, so using it again is refused.
    EXPECT_EQ(h3dCloneResource(res, h3dGetResName(copy)), 0);
    popMessages();

    bool found = false;
    for (H3DRes r = h3dNextResource(type, 0); r != 0; r = h3dNextResource(type, r))
        found = found || r == copy;
    EXPECT_TRUE(found);

    h3dUnloadResource(res);
    EXPECT_FALSE(h3dIsResLoaded(res));

    h3dAddResourceRef(res);
    // Two declarations and one added reference make 3, so the removals leave 2 and then 1. The
    // purge that follows must keep the resource, as one reference remains.
    EXPECT_EQ(h3dRemoveResource(res), 2);
    EXPECT_EQ(h3dRemoveResource(res), 1);
    h3dPurgeUnusedResources(type);
    EXPECT_EQ(h3dGetResType(res), type);
    EXPECT_EQ(h3dRemoveResource(res), 0);
    EXPECT_EQ(h3dRemoveResource(copy), 0);
    h3dPurgeUnusedResources(0);
    EXPECT_TRUE(hasMessage(popMessages(), "Removed resource 'calls/Wheels'", 3));
    // After the purge the old handle leads nowhere: the call returns 0 and reports the handle as
    // invalid.
    EXPECT_EQ(h3dGetResType(res), 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid resource handle in h3dGetResType", 1));
}

} // namespace
