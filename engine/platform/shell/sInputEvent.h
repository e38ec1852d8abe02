#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace cocos2d
{

// Type codes of the platform input record.
struct eInputEvent
{
    enum Enum : int32_t
    {
        KeyDown = 5,                   // key code (eKeyCode)
        KeyUp = 6,                     // key code
        ControllerButtonPressed = 13,  // player, button code
        ControllerButtonReleased = 14, // player, button code
        ControllerConnected = 16,      // player, kind (3 gamepad, 4 extended gamepad)
        ControllerDisconnected = 17,   // player, kind
        Acceleration = 18,             // x, y, z as floats (g)
        TouchBegan = 19,               // slot, x, y (floats, surface pixels, y down)
        TouchEnded = 20,
        TouchCancelled = 21,
        TouchMoved = 22,
        KeyboardWillShow = 23, // no payload
        KeyboardWillHide = 24, // no payload
        Text = 25,             // words 1-2: up to 8 UTF-8 bytes; word 3: byte count 1..8
        DeleteBackward = 26,   // no payload
        MouseWheel = 27,       // steps (float, positive away from the user), x, y (floats, surface pixels, y down)
    };
};

// Key codes of the key records.
struct eKeyCode
{
    enum Enum : int32_t
    {
        Back = 279,     // Escape
        Brake = 291,    // left and down arrows
        Gas = 292,      // right and up arrows
        LetterR = 114,  // R
        LetterI = 105,  // I
        Activate = 278, // Return, when no text field takes it
    };
};

// The 16-byte platform input record: a type code and three 32-bit payload words whose meaning
// depends on the type. Producers queue it in the director; the application step hands it to the GUI.
struct sInputEvent
{
    int32_t type = 0;
    uint32_t payload[3] = {0, 0, 0};

    static sInputEvent ints(int32_t type, int32_t a = 0, int32_t b = 0, int32_t c = 0)
    {
        sInputEvent e;
        e.type = type;
        e.payload[0] = uint32_t(a);
        e.payload[1] = uint32_t(b);
        e.payload[2] = uint32_t(c);
        return e;
    }
    // Touch records carry an int slot and two float coordinates.
    static sInputEvent touch(int32_t type, int32_t slot, float x, float y)
    {
        sInputEvent e = ints(type, slot);
        e.payload[1] = std::bit_cast<uint32_t>(x);
        e.payload[2] = std::bit_cast<uint32_t>(y);
        return e;
    }
    static sInputEvent floats(int32_t type, float x, float y, float z)
    {
        sInputEvent e;
        e.type = type;
        e.payload[0] = std::bit_cast<uint32_t>(x);
        e.payload[1] = std::bit_cast<uint32_t>(y);
        e.payload[2] = std::bit_cast<uint32_t>(z);
        return e;
    }

    int32_t getInt(int word) const { return int32_t(payload[word]); }
    float getFloat(int word) const { return std::bit_cast<float>(payload[word]); }
    // Text records: the bytes in words 1-2, the count in word 3.
    int getTextLength() const { return int(payload[2]); }
    const char* getTextBytes() const { return reinterpret_cast<const char*>(payload); }
};
static_assert(sizeof(sInputEvent) == 16, "the input record is 16 bytes");

// Cuts UTF-8 text into text records of at most 8 bytes each, in order, and hands each to `push`;
// a character may be split between two records.
template <class Push> void forEachTextRecord(const char* bytes, int count, Push push)
{
    for (int offset = 0; bytes && offset < count; offset += 8)
    {
        const int n = count - offset < 8 ? count - offset : 8;
        sInputEvent e = sInputEvent::ints(eInputEvent::Text, 0, 0, n);
        std::memcpy(e.payload, bytes + offset, size_t(n));
        push(e);
    }
}

} // namespace cocos2d
