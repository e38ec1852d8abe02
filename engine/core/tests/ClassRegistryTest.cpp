/*
 * Exercises run-time class registration and reflective properties on three small classes derived
 * from cObject. A class registers by storing the record from registerClass in its static sClass
 * and appending property objects that wrap a getter and a setter. The records outlive a single
 * test, so registerOnce has to run before a test looks these classes up or reads their sClass
 * pointers, which start null. The tests then create objects by class name, find properties by name
 * and drive them through text, copy or typed calls, checking the fields of the object for the
 * effect. Misuse is observed through LogCapture.
 */
#include "engine/core/cObject.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tesk;
using testing_support::LogCapture;

namespace
{

// A small reflective hierarchy in the way the engine's actors register: four base properties,
// a virtual position pair, a subclass with a property of its own.
class tActor : public cObject
{
public:
    static sClassInfo* sClass;
    // Virtual, so code holding only a cObject pointer reaches the record of the object's real
    // class. A subclass that left this out would report tActor's record and hide its own
    // properties.
    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new tActor; }
    // Has to finish before a subclass registers: the subclass takes over the base's property list
    // at the moment of its own registerClass call, and later additions do not reach it.
    static void registerProperties()
    {
        // "cObject" has no record of its own, so the base pointer of this class stays null.
        sClass = registerClass("tActor", "cObject", &newInstance);
        sClass->properties.push_back(
            new cProperty_int("UID", kPropertyReadOnly, "Desc:Unique id", &tActor::getUID, &tActor::setUID));
        sClass->properties.push_back(
            new cProperty_string("Name", 0, "Group:Actor;Desc:Name", &tActor::getName, &tActor::setName));
        // The accessors are virtual, and a call through a pointer to a virtual member dispatches
        // on the object. One property object therefore serves tActor and its subclasses alike.
        sClass->properties.push_back(
            new cProperty_vec3("Position", 4, "Group:Actor", &tActor::getPosition, &tActor::setPosition));
        // No setter: the flags passed are 0, yet the property ends up with kPropertyReadOnly set.
        sClass->properties.push_back(new cProperty_int("Serial", 0, "", &tActor::getSerial, nullptr));
    }

    int getUID() const { return mUID; }
    void setUID(int uid) { mUID = uid; }
    std::string getName() const { return mName; }
    void setName(const char* name) { mName = name; }
    virtual float3 getPosition() const { return mPosition; }
    virtual void setPosition(float3 p) { mPosition = p; }
    int getSerial() const { return 42; }

    int mUID = 0;
    std::string mName;
    float3 mPosition;
};
// Null until registerProperties has run.
sClassInfo* tActor::sClass = nullptr;

class tActorMesh : public tActor
{
public:
    // Hides the base's sClass, so each class keeps its own record. Without it, registering this
    // class would overwrite the pointer to tActor's record.
    static sClassInfo* sClass;
    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new tActorMesh; }
    static void registerProperties()
    {
        // The returned record already holds the four tActor properties, so the push below makes
        // the model filename the fifth and last.
        sClass = registerClass("tActorMesh", "tActor", &newInstance);
        sClass->properties.push_back(
            new cProperty_string("RenderModelFilename", 0,
                                 "Group:ActorMesh;Desc:Render mesh filename;editorType:FileOpenDialog;"
                                 "editorTypeInfo:Model files(*.h3d)|*.h3d",
                                 &tActorMesh::getModel, &tActorMesh::setModel));
    }

    // The override is what the base's Position property must reach.
    void setPosition(float3 p) override
    {
        // Counts calls so that a test can tell the override from a direct call to the base setter,
        // which would store the same position.
        ++mPositionSets;
        tActor::setPosition(p);
    }
    std::string getModel() const { return mModel; }
    void setModel(const char* model) { mModel = model; }

    int mPositionSets = 0;
    std::string mModel;
};
sClassInfo* tActorMesh::sClass = nullptr;

// Every value type, for the text forms.
class tValues : public cObject
{
public:
    static sClassInfo* sClass;
    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new tValues; }
    static void registerProperties()
    {
        sClass = registerClass("tValues", "cObject", &newInstance);
        // A reference, because the pushes must land in the record's own list and not in a copy.
        auto& p = sClass->properties;
        p.push_back(new cProperty_int("Int", 0, "", &tValues::getInt, &tValues::setInt));
        p.push_back(new cProperty_bool("Bool", 0, "", &tValues::getBool, &tValues::setBool));
        p.push_back(new cProperty_float("Float", 0, "", &tValues::getFloat, &tValues::setFloat));
        p.push_back(new cProperty_float2("Float2", 0, "", &tValues::getFloat2, &tValues::setFloat2));
        p.push_back(new cProperty_float3("Float3", 0, "", &tValues::getFloat3, &tValues::setFloat3));
        p.push_back(new cProperty_quat("Float4", 0, "", &tValues::getFloat4, &tValues::setFloat4));
    }

    int getInt() const { return i; }
    void setInt(int v) { i = v; }
    bool getBool() const { return b; }
    void setBool(bool v) { b = v; }
    float getFloat() const { return f; }
    void setFloat(float v) { f = v; }
    float2 getFloat2() const { return f2; }
    void setFloat2(const float2& v) { f2 = v; }
    float3 getFloat3() const { return f3; }
    void setFloat3(const float3& v) { f3 = v; }
    float4 getFloat4() const { return f4; }
    void setFloat4(float4 v) { f4 = v; }

    int i = 0;
    bool b = false;
    float f = 0;
    float2 f2;
    float3 f3;
    float4 f4;
};
sClassInfo* tValues::sClass = nullptr;

// Registers the three classes in its constructor, so that a single static object can stand for the
// whole set-up.
struct Registered
{
    Registered()
    {
        // tActor goes first: tActorMesh names it as base and inherits the properties present at
        // that point. In the other order the base would still be linked, but the inherited
        // properties would be absent.
        tActor::registerProperties();
        tActorMesh::registerProperties();
        tValues::registerProperties();
    }
};

// Each test that needs the classes calls this, so tests can run alone or in any order. A second
// registration would be logged as a duplicate and leave sClass pointing at a record that findClass
// does not return.
void registerOnce()
{
    static Registered once;
}

// Joins the property names with commas in list order, so one string comparison checks both the
// content and the order.
std::string names(const sClassInfo* info)
{
    std::string out;
    for (const cProperty* p : info->properties)
        out += (out.empty() ? "" : ",") + p->getName();
    return out;
}

// The cast is unchecked, so className must name T or a class derived from it. The smart pointer
// takes over the new object, whose reference count is then 1.
template <class T> cSmartPtr<T> create(const char* className)
{
    return cSmartPtr<T>(static_cast<T*>(createObject(className)));
}

} // namespace

TEST(ClassRegistry, SubclassesInheritTheBasePropertiesFirst)
{
    registerOnce();
    EXPECT_EQ(names(findClass("tActor")), "UID,Name,Position,Serial");
    EXPECT_EQ(names(findClass("tActorMesh")), "UID,Name,Position,Serial,RenderModelFilename");
    EXPECT_EQ(findClass("tActorMesh")->base, findClass("tActor"));
    EXPECT_EQ(findClass("tActor")->base, nullptr) << "cObject is not a registered class";
    EXPECT_EQ(findClass("tActor")->properties[0], findClass("tActorMesh")->properties[0]) << "shared, not copied";

    auto mesh = create<tActorMesh>("tActorMesh");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getRefCount(), 1);
    EXPECT_EQ(mesh->getClass(), tActorMesh::sClass);
    // Index 2 is Position. Inherited entries are the base's own property objects, so pointers can
    // be compared.
    EXPECT_EQ(mesh->findProperty("Position"), tActor::sClass->properties[2]);
    // Lookup is case-sensitive, and a null name finds nothing.
    EXPECT_EQ(mesh->findProperty("position"), nullptr);
    EXPECT_EQ(mesh->findProperty(nullptr), nullptr);
    // One letter short here and one letter too many below: class names must match in full.
    EXPECT_EQ(createObject("tActorMes"), nullptr);
    EXPECT_EQ(findClass("tActorMeshX"), nullptr);
    cObject plain;
    EXPECT_EQ(plain.findProperty("UID"), nullptr);
}

// Registrations remain for later tests in the same process, which is why the names used here
// differ from those of the shared classes.
TEST(ClassRegistry, LateBasesAndDuplicateNames)
{
    struct Early : cObject
    {
        static cObject* make() { return new Early; }
    };
    struct Dup : cObject
    {
        static cObject* make() { return new Dup; }
    };

    // The base is not registered yet, so the link stays open until a class called tLateBase
    // arrives.
    sClassInfo* early = registerClass("tEarly", "tLateBase", &Early::make);
    EXPECT_EQ(early->base, nullptr);
    sClassInfo* late = registerClass("tLateBase", "cObject", &Early::make);
    // Added after the link was made; tEarly, registered earlier, does not pick it up.
    late->properties.push_back(new cProperty_int("X", 0, "", &tValues::getInt, &tValues::setInt));
    EXPECT_EQ(early->base, late) << "linked when the base arrives";
    EXPECT_TRUE(early->properties.empty()) << "without the base's properties";

    LogCapture log;
    sClassInfo* first = registerClass("tDup", "cObject", &Early::make);
    // A duplicate still gets a usable record of its own, but lookup by name and creation stay with
    // the first.
    sClassInfo* second = registerClass("tDup", "cObject", &Dup::make);
    EXPECT_EQ(log.count("multiple definition of class:tDup"), 1u);
    EXPECT_NE(first, second);
    EXPECT_EQ(findClass("tDup"), first);
    cSmartPtr<cObject> made(createObject("tDup"));
    // The two factories make different types, so the dynamic type shows which of them ran.
    EXPECT_NE(dynamic_cast<Early*>(made.get()), nullptr) << "the first registration wins";

    sClassInfo* selfish = registerClass("tSelfish", "tSelfish", &Early::make);
    EXPECT_EQ(selfish->base, nullptr) << "a class is never its own base";
}

TEST(ClassRegistry, PropertiesReachTheObjectsAccessors)
{
    registerOnce();
    auto a = create<tActorMesh>("tActorMesh");
    auto b = create<tActorMesh>("tActorMesh");
    cProperty* position = a->findProperty("Position");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->getType(), ePropertyType::Float3);
    EXPECT_EQ(position->getFlags(), 4);

    // The property came from tActor's record, yet the call has to arrive in
    // tActorMesh::setPosition.
    position->fromString(a.get(), "1 2 3");
    EXPECT_EQ(a->mPositionSets, 1) << "through the virtual setter of the object";
    // Destination first, then source. The value goes through the destination's setter, so its
    // counter rises too.
    position->copy(b.get(), a.get());
    EXPECT_EQ(b->mPositionSets, 1);
    EXPECT_EQ(b->mPosition, (float3{1, 2, 3}));
    EXPECT_EQ(position->toString(b.get()), "1.000000 2.000000 3.000000");

    // UID carries the read-only flag yet has a setter, which the text form reaches.
    cProperty* uid = a->findProperty("UID");
    EXPECT_TRUE(uid->isReadOnly());
    uid->fromString(a.get(), "17");
    EXPECT_EQ(a->mUID, 17);

    // Without a setter the property is read-only and writes do nothing.
    auto* serial = static_cast<cProperty_int*>(a->findProperty("Serial"));
    EXPECT_EQ(serial->getFlags(), kPropertyReadOnly);
    serial->fromString(a.get(), "5");
    // Text, typed and copying writes all have to stop before the setter, since calling a null
    // member pointer is undefined behaviour.
    serial->set(a.get(), 5);
    serial->copy(a.get(), b.get());
    EXPECT_EQ(serial->get(a.get()), 42);

    cProperty* model = a->findProperty("RenderModelFilename");
    model->fromString(a.get(), "models/car.h3d");
    EXPECT_EQ(a->mModel, "models/car.h3d");
    EXPECT_EQ(model->toString(a.get()), "models/car.h3d");
}

TEST(ClassRegistry, PropertyOfAnotherClassLeavesTheObjectAlone)
{
    registerOnce();
    auto values = create<tValues>("tValues");
    auto actor = create<tActor>("tActor");
    LogCapture log;
    // Own properties follow the inherited ones, so the last entry is RenderModelFilename.
    cProperty* model = tActorMesh::sClass->properties.back();
    model->fromString(actor.get(), "x.h3d"); // a tActor is not a tActorMesh
    EXPECT_EQ(model->toString(values.get()), "");
    // A null object is handled like one of the wrong class: the getter is not called, the result
    // is 0 and the message is logged.
    EXPECT_EQ(static_cast<cProperty_int*>(values->findProperty("Int"))->get(nullptr), 0);
    EXPECT_TRUE(log.contains("Property RenderModelFilename used on an object of another class"));
    EXPECT_TRUE(log.contains("Property Int used on an object of another class"));
}

TEST(ClassRegistry, TextFormsParseAndPrint)
{
    registerOnce();
    auto v = create<tValues>("tValues");
    // Cases run in order on one object, and some depend on that: after "1 2 3" the text "7" prints
    // as 7 2 3, and an empty Float4 text repeats the value before it. Hexadecimal integers keep
    // their 32-bit pattern, so 0xFFFFFFFF is -1, while a decimal that is too large stops at
    // 2147483647.
    struct Case
    {
        const char* property;
        const char* text;
        const char* printed;
    } cases[] = {
        {"Int", "0x1A", "26"},
        {"Int", "0X1a", "26"},
        {"Int", "0xFFFFFFFF", "-1"},
        {"Int", "0x", "0"},
        {"Int", "12abc", "12"},
        {"Int", "abc", "0"},
        {"Int", "-7", "-7"},
        {"Int", "99999999999", "2147483647"},
        {"Bool", "TRUE", "true"},
        {"Bool", "True", "true"},
        {"Bool", "1", "true"},
        {"Bool", "false", "false"},
        {"Bool", "0", "false"},
        {"Bool", "yes", "false"},
        {"Float", "1.5", "1.500000"},
        {"Float", "-2", "-2.000000"},
        {"Float", "junk", "0.000000"},
        {"Float2", "1.5 -2", "1.500000 -2.000000"},
        {"Float3", "1 2 3", "1.000000 2.000000 3.000000"},
        {"Float4", "0 0 0 1", "0.000000 0.000000 0.000000 1.000000"},
        // Components the text does not supply keep their value.
        {"Float3", "7", "7.000000 2.000000 3.000000"},
        {"Float4", "", "0.000000 0.000000 0.000000 1.000000"},
    };
    for (const Case& c : cases)
    {
        cProperty* p = v->findProperty(c.property);
        ASSERT_NE(p, nullptr) << c.property;
        p->fromString(v.get(), c.text);
        EXPECT_EQ(p->toString(v.get()), c.printed) << c.property << " from \"" << c.text << "\"";
    }
    cProperty* p = v->findProperty("Int");
    // The last Int case left 2147483647 behind, so the 0 shows that null text is written as zero
    // and does not keep the old value.
    p->fromString(v.get(), nullptr);
    EXPECT_EQ(v->i, 0) << "no text reads as empty";
}
