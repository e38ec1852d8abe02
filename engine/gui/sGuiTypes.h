#pragma once

#include "engine/core/cProperty.h"

#include <string>

namespace Tesk
{

// Text handed to GUI calls: either a private heap copy freed with the value (owned), or a pointer
// to the caller's string, which must then outlive the value (borrowed). Never null: a null text
// reads as "". Copies of an owned text own their own copy. Main thread only.
class sGuiText
{
public:
    sGuiText() = default;
    // Borrowed unless `owned`; a plain C string converts to a borrowed text.
    sGuiText(const char* text, bool owned = false);
    sGuiText(const sGuiText& other);
    sGuiText(sGuiText&& other) noexcept;
    sGuiText& operator=(const sGuiText& other);
    sGuiText& operator=(sGuiText&& other) noexcept;
    ~sGuiText();

    const char* getText() const { return mText; }
    bool isOwned() const { return mOwned; }

private:
    void swap(sGuiText& other) noexcept;

    bool mOwned = false;
    const char* mText = "";
};

// printf-style formatting into one shared 4096-byte buffer (output cut at 4095 characters), returned
// as an owned copy that stays valid after the next call reuses the buffer. Main thread only.
sGuiText formatGuiText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A 2D vector of GUI units (positions, sizes, anchor points, scales); (0, 0) by default.
struct sGuiVec2
{
    float x = 0.0f;
    float y = 0.0f;

    sGuiVec2() = default;
    sGuiVec2(float x_, float y_) : x(x_), y(y_) {}
    bool operator==(const sGuiVec2&) const = default;

    float length() const;
    // Scales to length 1 and returns the former length; a vector with x^2 + y^2 <= 1e-6 is left as
    // it is and 0 is returned.
    float normalize();
    // Moves each component towards 0 by `amount`, stopping at 0.
    void approachZero(float amount);
};

inline sGuiVec2 operator+(const sGuiVec2& a, const sGuiVec2& b)
{
    return {a.x + b.x, a.y + b.y};
}
inline sGuiVec2 operator-(const sGuiVec2& a, const sGuiVec2& b)
{
    return {a.x - b.x, a.y - b.y};
}
inline sGuiVec2 operator*(const sGuiVec2& a, float s)
{
    return {a.x * s, a.y * s};
}

// A colour multiplier; (1, 1, 1), the default, leaves colours unchanged.
struct sGuiColor3f
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;

    sGuiColor3f() = default;
    sGuiColor3f(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    bool operator==(const sGuiColor3f&) const = default;
};

inline sGuiColor3f operator+(const sGuiColor3f& a, const sGuiColor3f& b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline sGuiColor3f operator-(const sGuiColor3f& a, const sGuiColor3f& b)
{
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline sGuiColor3f operator*(const sGuiColor3f& a, float s)
{
    return {a.r * s, a.g * s, a.b * s};
}

// A 2D affine transform mapping (x, y) to (a x + b y + tx, c x + d y + ty); the identity by default.
// Every multiplication puts the new factor on the right, so it applies to points first.
struct sGuiTransform
{
    float a = 1.0f, b = 0.0f, tx = 0.0f;
    float c = 0.0f, d = 1.0f, ty = 0.0f;

    bool operator==(const sGuiTransform&) const = default;

    static sGuiTransform identity() { return {}; }
    static sGuiTransform translation(float x, float y) { return {1.0f, 0.0f, x, 0.0f, 1.0f, y}; }
    static sGuiTransform scaling(float sx, float sy) { return {sx, 0.0f, 0.0f, 0.0f, sy, 0.0f}; }

    bool isIdentity() const { return *this == sGuiTransform(); }
    float determinant() const { return a * d - b * c; }

    // this = this * n.
    void multiply(const sGuiTransform& n);
    void translate(float x, float y);
    // Counter-clockwise by `radians` in the y-up space: the factor (cos, -sin, 0, sin, cos, 0).
    void rotate(float radians);
    void scale(float sx, float sy);
    // this = parent * this.
    void concatenateParent(const sGuiTransform& parent);
    // The exact affine inverse; a transform whose |determinant| is below 1e-4 (a widget squashed to
    // nothing on an axis) inverts to the identity.
    sGuiTransform inverse() const;
    sGuiVec2 apply(const sGuiVec2& point) const;
};

// Text forms of the GUI values in the class registry: "%f %f" and "%f %f %f".
std::string formatPropertyValue(const sGuiVec2& value);
std::string formatPropertyValue(const sGuiColor3f& value);
void parsePropertyValue(const char* text, sGuiVec2& value);
void parsePropertyValue(const char* text, sGuiColor3f& value);

// The class registry's property types of these values (types 5 and 6). Without a setter a property
// is read-only.
using cProperty_sGuiVec2 = cProperty_typed<sGuiVec2, ePropertyType::Float2, const sGuiVec2&>;
using cProperty_sGuiColor3f = cProperty_typed<sGuiColor3f, ePropertyType::Float3, const sGuiColor3f&>;

} // namespace Tesk
