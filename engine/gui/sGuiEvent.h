#pragma once

#include "engine/gui/sGuiTypes.h"

#include <bit>
#include <cstdint>

namespace Tesk
{

// Types of the GUI's input events, converted from the platform's record codes (code in brackets).
struct eGuiEventType
{
    enum Enum : int32_t
    {
        Word0 = 0,                     // (4) word 1: int
        KeyDown = 1,                   // (5) word 1: key code; bytes 8-10 as received
        KeyUp = 2,                     // (6) as KeyDown
        Word3 = 3,                     // (7) word 1: int
        Point4 = 4,                    // (8) words 1-2 as received; word 3: int y, flipped
        Point5 = 5,                    // (9) as Point4
        Point6 = 6,                    // (10) word 1 as received; word 2: int y, flipped
        Plain7 = 7,                    // (11) no payload
        Plain8 = 8,                    // (12) no payload
        ControllerButtonPressed = 9,   // (13) player, button
        ControllerButtonReleased = 10, // (14) player, button
        Words11 = 11,                  // (15) three words as received
        ControllerConnected = 12,      // (16) player, kind (3 gamepad, 4 extended gamepad)
        ControllerDisconnected = 13,   // (17) player, kind
        Acceleration = 14,             // (18) float x, y, z
        TouchBegan = 15,               // (19) touch id (slot 0-5), float x, float y (y up)
        TouchEnded = 16,               // (20)
        TouchCancelled = 17,           // (21)
        TouchMoved = 18,               // (22)
        KeyboardShown = 20,            // (23) no payload
        KeyboardHidden = 21,           // (24) no payload
        TextInput = 22,                // (25) bytes 4-11: up to 8 UTF-8 bytes; word 3: byte count
        DeleteBackward = 23,           // (26) no payload
        Wheel = 24,                    // (27) float steps (> 0 away from the user), float x, float y (y up)
    };
};

// Key codes of key events. The desktop's Escape key is the back key, its arrows the race's pedals.
struct eGuiKey
{
    enum Enum : int32_t
    {
        Back = 279,
        Brake = 291,
        Gas = 292,
    };
};

// Touch ids of touch events: the slots 0-4 of the fingers (and the left mouse button), and the
// desktop's right mouse button, which has a slot of its own.
struct eGuiTouch
{
    enum Enum : int32_t
    {
        RightButton = 5,
    };
};

// Controller button codes of controller events.
struct eGuiControllerButton
{
    enum Enum : int32_t
    {
        A = 1,
        B = 2, // also back
        Left = 3,
        Right = 4,
        Up = 5,
        Down = 6,
        Pause = 7,
        X = 8,
        Y = 9,
        LeftShoulder = 10,
        RightShoulder = 11,
    };
};

// The 16-byte GUI input event: a type (eGuiEventType) and three 32-bit payload words whose meaning
// depends on the type. Widgets may change an event while it is routed (a scroll area moves a drag's
// release point away), and the change is seen by every widget after it.
struct sGuiEvent
{
    int32_t type = 0;
    uint32_t payload[3] = {0, 0, 0};

    int32_t getInt(int word) const { return int32_t(payload[word]); }
    float getFloat(int word) const { return std::bit_cast<float>(payload[word]); }
    void setInt(int word, int32_t value) { payload[word] = uint32_t(value); }
    void setFloat(int word, float value) { payload[word] = std::bit_cast<uint32_t>(value); }

    bool isTouch() const { return type >= eGuiEventType::TouchBegan && type <= eGuiEventType::TouchMoved; }
    // Touch events: the touch id and the point in GUI units (y up).
    int32_t getTouchId() const { return getInt(0); }
    sGuiVec2 getPoint() const { return {getFloat(1), getFloat(2)}; }
    void setPoint(const sGuiVec2& point)
    {
        setFloat(1, point.x);
        setFloat(2, point.y);
    }
    // Wheel events: the steps turned (positive away from the user; fractions from a fine wheel);
    // getPoint gives the pointer.
    float getWheelSteps() const { return getFloat(0); }
    // Key events: the key code. Controller events: the player and the button (or kind).
    int32_t getKeyCode() const { return getInt(0); }
    int32_t getPlayer() const { return getInt(0); }
    int32_t getButton() const { return getInt(1); }
    // Text events: the bytes (not NUL-terminated) and their count, 0 to 8.
    const char* getTextBytes() const { return reinterpret_cast<const char*>(payload); }
    int getTextLength() const;
};
static_assert(sizeof(sGuiEvent) == 16, "the GUI event is 16 bytes");

inline int sGuiEvent::getTextLength() const
{
    const int32_t count = getInt(2);
    return count < 0 ? 0 : count > 8 ? 8 : int(count);
}

} // namespace Tesk
