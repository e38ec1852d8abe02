#pragma once

#include "engine/core/VectorMath.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace Tesk
{

class cObject;

// Value type of a reflected property.
struct ePropertyType
{
    enum Enum : int32_t
    {
        String = 1,
        Int = 2,
        Bool = 3,
        Float = 4,
        Float2 = 5,
        Float3 = 6,
        Float4 = 7, // also quaternions
    };
};

// Property flag bits. Only ReadOnly has a meaning at run time, and even it does not block set: it
// marks a property without setter (added automatically) or one editors should not offer.
enum : int32_t
{
    kPropertyReadOnly = 1,
};

// A named, typed value of a reflective class, read and written on any object of that class through
// the class's accessors, or as text. Properties are created once at registration and live for the
// whole run, shared by a class and its subclasses. Main thread only.
//
// Text forms: string as it is; int "%d" (parsed as hexadecimal after "0x"/"0X", else as decimal
// like atoi, clamped to the int range); bool "true"/"false" (parsed true for "true" in any case, else
// the decimal value is non-zero); float "%f" (parsed like atof); float2/3/4 as "%f" components
// separated by one space (components the text does not supply keep their value).
class cProperty
{
public:
    cProperty(const char* name, ePropertyType::Enum type, int32_t flags);
    virtual ~cProperty() = default;
    cProperty(const cProperty&) = delete;
    cProperty& operator=(const cProperty&) = delete;

    // The value on the object in its text form.
    virtual std::string toString(cObject* object) const = 0;
    // Parses the text form and sets the value; nothing without a setter.
    virtual void fromString(cObject* object, const char* text) const = 0;
    // Sets the destination's value from the source's; nothing without a setter.
    virtual void copy(cObject* destination, cObject* source) const = 0;

    const std::string& getName() const { return mName; }
    ePropertyType::Enum getType() const { return mType; }
    int32_t getFlags() const { return mFlags; }
    bool isReadOnly() const { return (mFlags & kPropertyReadOnly) != 0; }

protected:
    // Logs use on an object that is not of the property's class (or null).
    void reportWrongObject() const;

private:
    std::string mName;
    ePropertyType::Enum mType;
    int32_t mFlags;
};

// Text forms of the value types; further value types (the GUI's) add overloads of their own.
std::string formatPropertyValue(const std::string& value);
std::string formatPropertyValue(int value);
std::string formatPropertyValue(bool value);
std::string formatPropertyValue(float value);
std::string formatPropertyValue(const float2& value);
std::string formatPropertyValue(const float3& value);
std::string formatPropertyValue(const float4& value);
// Parse into `value`, which holds the current value on entry.
void parsePropertyValue(const char* text, std::string& value);
void parsePropertyValue(const char* text, int& value);
void parsePropertyValue(const char* text, bool& value);
void parsePropertyValue(const char* text, float& value);
void parsePropertyValue(const char* text, float2& value);
void parsePropertyValue(const char* text, float3& value);
void parsePropertyValue(const char* text, float4& value);

namespace detail
{
template <class M> struct sMemberClass;
template <class C, class M> struct sMemberClass<M C::*>
{
    using type = C;
};
} // namespace detail

// A property of value type T whose setter takes Arg. The accessors are member functions of the
// owning class (or of a base), given at construction and called on the object passed to get and
// set, so virtual accessors reach the object's override. An object that is not of the accessor's
// class is logged and left alone. A null setter makes the property read-only.
template <class T, ePropertyType::Enum Type, class Arg> class cProperty_typed : public cProperty
{
public:
    template <class Getter, class Setter>
    cProperty_typed(const char* name, int32_t flags, const char* /*descriptor: not kept*/, Getter getter, Setter setter)
        : cProperty(name, Type, flags | (isNull(setter) ? kPropertyReadOnly : 0)), mGetter(makeGetter(getter)),
          mSetter(makeSetter(setter))
    {}

    // The value on the object; T{} for an object of another class.
    virtual T get(cObject* object) const
    {
        T value{};
        if (mGetter && !mGetter(object, value))
            reportWrongObject();
        return value;
    }
    // Nothing without a setter.
    virtual void set(cObject* object, Arg value) const
    {
        if (mSetter && !mSetter(object, value))
            reportWrongObject();
    }
    bool hasSetter() const { return bool(mSetter); }

    std::string toString(cObject* object) const override { return formatPropertyValue(get(object)); }
    void fromString(cObject* object, const char* text) const override
    {
        if (!mSetter)
            return;
        T value = get(object);
        parsePropertyValue(text ? text : "", value);
        setParsed(object, value);
    }
    void copy(cObject* destination, cObject* source) const override
    {
        if (mSetter)
            setParsed(destination, get(source));
    }

private:
    using tGetter = std::function<bool(cObject*, T&)>;
    using tSetter = std::function<bool(cObject*, Arg)>;

    template <class F> static bool isNull(F function)
    {
        if constexpr (std::is_null_pointer_v<F>)
            return true;
        else
            return function == nullptr;
    }

    template <class Getter> static tGetter makeGetter(Getter getter)
    {
        if constexpr (std::is_null_pointer_v<Getter>)
            return {};
        else
        {
            if (!getter)
                return {};
            using C = typename detail::sMemberClass<Getter>::type;
            return [getter](cObject* object, T& out) {
                C* c = dynamic_cast<C*>(object);
                if (c)
                    out = T((c->*getter)());
                return c != nullptr;
            };
        }
    }

    template <class Setter> static tSetter makeSetter(Setter setter)
    {
        if constexpr (std::is_null_pointer_v<Setter>)
            return {};
        else
        {
            if (!setter)
                return {};
            using C = typename detail::sMemberClass<Setter>::type;
            return [setter](cObject* object, Arg value) {
                C* c = dynamic_cast<C*>(object);
                if (c)
                    (c->*setter)(value);
                return c != nullptr;
            };
        }
    }

    // Hands a parsed or copied value to set in the form the setter takes.
    void setParsed(cObject* object, const T& value) const
    {
        if constexpr (std::is_same_v<Arg, const char*>)
            set(object, value.c_str());
        else
            set(object, value);
    }

    tGetter mGetter;
    tSetter mSetter;
};

// String property: the getter returns std::string, the setter takes a C string.
using cProperty_string = cProperty_typed<std::string, ePropertyType::String, const char*>;
using cProperty_int = cProperty_typed<int, ePropertyType::Int, int>;
using cProperty_bool = cProperty_typed<bool, ePropertyType::Bool, bool>;
using cProperty_float = cProperty_typed<float, ePropertyType::Float, float>;
using cProperty_float2 = cProperty_typed<float2, ePropertyType::Float2, const float2&>;
using cProperty_float3 = cProperty_typed<float3, ePropertyType::Float3, const float3&>;
using cProperty_float4 = cProperty_typed<float4, ePropertyType::Float4, const float4&>;

// Float3 properties whose setter takes its value by copy: a position, or yaw, pitch and roll.
class cProperty_vec3 : public cProperty_typed<float3, ePropertyType::Float3, float3>
{
public:
    using cProperty_typed::cProperty_typed;
};
class cProperty_ypr : public cProperty_typed<float3, ePropertyType::Float3, float3>
{
public:
    using cProperty_typed::cProperty_typed;
};
// A quaternion property whose setter takes its value by copy.
class cProperty_quat : public cProperty_typed<float4, ePropertyType::Float4, float4>
{
public:
    using cProperty_typed::cProperty_typed;
};

} // namespace Tesk
