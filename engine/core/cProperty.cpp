/*
 * Converts property values to and from text, with one overload per value type. cProperty_typed
 * selects the overload through its value type: toString formats what get returns, while fromString
 * parses over the current value and hands the result to the setter.
 */
#include "engine/core/cProperty.h"
#include "engine/core/cLogger.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace Tesk
{

cProperty::cProperty(const char* name, ePropertyType::Enum type, int32_t flags)
    : mName(name ? name : ""), mType(type), mFlags(flags)
{}

void cProperty::reportWrongObject() const
{
    logMessage(kLogError, "Property %s used on an object of another class", mName.c_str());
}

namespace
{

std::string format(const char* fmt, double a, double b = 0, double c = 0, double d = 0)
{
    // "%f" of the largest float is 47 characters; four of them with separators fit.
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), fmt, a, b, c, d);
    return buffer;
}

// Like atoi, but clamped instead of undefined when the number does not fit.
int parseDecimal(const char* text)
{
    // strtol gives 0 for text without a number and saturates at the range of long, so the checks
    // below matter where long is wider than int: 3000000000 becomes 2147483647.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

} // namespace

std::string formatPropertyValue(const std::string& value)
{
    return value;
}

std::string formatPropertyValue(int value)
{
    return std::to_string(value);
}

// A bare C string passed here would pick this overload, not the std::string one, because pointer
// to bool is a built-in conversion.
std::string formatPropertyValue(bool value)
{
    return value ? "true" : "false";
}

std::string formatPropertyValue(float value)
{
    // Six decimals are kept, so 0.0000001 becomes "0.000000" and reads back as 0.
    return format("%f", value);
}

std::string formatPropertyValue(const float2& v)
{
    return format("%f %f", v.x, v.y);
}

std::string formatPropertyValue(const float3& v)
{
    return format("%f %f %f", v.x, v.y, v.z);
}

std::string formatPropertyValue(const float4& v)
{
    return format("%f %f %f %f", v.x, v.y, v.z, v.w);
}

void parsePropertyValue(const char* text, std::string& value)
{
    value = text;
}

void parsePropertyValue(const char* text, int& value)
{
    // text[1] is read only after a '0', so an empty string is not read past its terminator.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        // Read as an unsigned 32-bit pattern, so "0xFFFFFFFF" is -1; "0x" alone gives 0.
        unsigned long bits = std::strtoul(text + 2, nullptr, 16);
        value = int(uint32_t(bits));
        return;
    }
    value = parseDecimal(text);
}

void parsePropertyValue(const char* text, bool& value)
{
    // "TRUE", "2" and "-1" give true; "yes" has no number and gives false.
    value = strcasecmp(text, "true") == 0 || parseDecimal(text) != 0;
}

void parsePropertyValue(const char* text, float& value)
{
    value = float(std::strtod(text, nullptr));
}

void parsePropertyValue(const char* text, float2& v)
{
    // Scanning stops at the first component that fails: "5" parsed over (1, 2) gives (5, 2).
    std::sscanf(text, "%f %f", &v.x, &v.y);
}

void parsePropertyValue(const char* text, float3& v)
{
    std::sscanf(text, "%f %f %f", &v.x, &v.y, &v.z);
}

void parsePropertyValue(const char* text, float4& v)
{
    std::sscanf(text, "%f %f %f %f", &v.x, &v.y, &v.z, &v.w);
}

} // namespace Tesk
