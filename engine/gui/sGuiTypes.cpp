/*
 * Implements the GUI's value types: a string that either owns its buffer or borrows the caller's,
 * vectors, 2 x 3 affine transforms, and their text forms for properties. Copying and moving
 * strings both end in swap, so the owned flag and the pointer travel together and the destructor
 * frees exactly what duplicate allocated. The transform helpers build a factor and pass it to
 * multiply, which holds the matrix product.
 */
#include "engine/gui/sGuiTypes.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Tesk
{

namespace
{

const char* duplicate(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

} // namespace

sGuiText::sGuiText(const char* text, bool owned)
{
    // Null leaves the defaults, a borrowed "", even when `owned` is set, so the destructor never
    // deletes the literal.
    if (!text)
        return;
    mOwned = owned;
    mText = owned ? duplicate(text) : text;
}

sGuiText::sGuiText(const sGuiText& other) : sGuiText(other.mText, other.mOwned) {}

sGuiText::sGuiText(sGuiText&& other) noexcept
{
    // The members start as the borrowed "", which the swap hands to `other`, leaving it valid to
    // read and destroy.
    swap(other);
}

sGuiText& sGuiText::operator=(const sGuiText& other)
{
    // Copy first, then swap: assigning a text to itself (or to a text that shares its buffer)
    // never frees the string it is about to copy.
    sGuiText copy(other);
    swap(copy);
    return *this;
}

sGuiText& sGuiText::operator=(sGuiText&& other) noexcept
{
    // The old string passes to `taken` and is freed on return; moving a text onto itself ends with
    // its text restored.
    sGuiText taken(std::move(other));
    swap(taken);
    return *this;
}

sGuiText::~sGuiText()
{
    if (mOwned)
        delete[] mText;
}

void sGuiText::swap(sGuiText& other) noexcept
{
    std::swap(mOwned, other.mOwned);
    std::swap(mText, other.mText);
}

sGuiText formatGuiText(const char* format, ...)
{
    static char buffer[4096];
    std::memset(buffer, 0, sizeof(buffer));
    if (format)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
    }
    return sGuiText(buffer, true);
}

float sGuiVec2::length() const
{
    return std::sqrt(x * x + y * y);
}

float sGuiVec2::normalize()
{
    const float squared = x * x + y * y;
    // The negated comparison also sends NaN here.
    if (!(squared > 1e-6f))
        return 0.0f;
    const float len = std::sqrt(squared);
    x /= len;
    y /= len;
    return len;
}

void sGuiVec2::approachZero(float amount)
{
    // The clamp stops an overshoot from changing sign: 3 by 5 gives 0, -3 by 2 gives -1.
    auto approach = [amount](float v) { return v > 0.0f ? std::fmax(0.0f, v - amount) : std::fmin(0.0f, v + amount); };
    x = approach(x);
    y = approach(y);
}

void sGuiTransform::multiply(const sGuiTransform& n)
{
    // The old left factor is kept because a and b are overwritten before tx needs them.
    // Translating a scaling of 2 by (5, 0) gives tx = 10.
    const sGuiTransform m = *this;
    a = m.a * n.a + m.b * n.c;
    b = m.a * n.b + m.b * n.d;
    tx = m.a * n.tx + m.b * n.ty + m.tx;
    c = m.c * n.a + m.d * n.c;
    d = m.c * n.b + m.d * n.d;
    ty = m.c * n.tx + m.d * n.ty + m.ty;
}

void sGuiTransform::translate(float x, float y)
{
    multiply(translation(x, y));
}

void sGuiTransform::rotate(float radians)
{
    const float cs = std::cos(radians);
    const float sn = std::sin(radians);
    multiply({cs, -sn, 0.0f, sn, cs, 0.0f});
}

void sGuiTransform::scale(float sx, float sy)
{
    multiply(scaling(sx, sy));
}

void sGuiTransform::concatenateParent(const sGuiTransform& parent)
{
    sGuiTransform product = parent;
    product.multiply(*this);
    *this = product;
}

sGuiTransform sGuiTransform::inverse() const
{
    const float det = determinant();
    // Uniform scales under about 0.01 land here too: 0.009 squared is 0.000081.
    if (std::fabs(det) < 1e-4f)
        return {};
    const float k = 1.0f / det;
    // For a = 2, d = 4, tx = 6: k = 1/8, giving a = 0.5 and tx = -3.
    return {d * k, -b * k, k * (b * ty - d * tx), -c * k, a * k, -k * (a * ty - c * tx)};
}

sGuiVec2 sGuiTransform::apply(const sGuiVec2& p) const
{
    return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty};
}

std::string formatPropertyValue(const sGuiVec2& value)
{
    return formatPropertyValue(float2{value.x, value.y});
}

std::string formatPropertyValue(const sGuiColor3f& value)
{
    return formatPropertyValue(float3{value.r, value.g, value.b});
}

void parsePropertyValue(const char* text, sGuiVec2& value)
{
    // Starting from the current value keeps any component the float2 parser does not write.
    float2 v{value.x, value.y};
    parsePropertyValue(text, v);
    value = {v.x, v.y};
}

void parsePropertyValue(const char* text, sGuiColor3f& value)
{
    float3 v{value.r, value.g, value.b};
    parsePropertyValue(text, v);
    value = {v.x, v.y, v.z};
}

} // namespace Tesk
