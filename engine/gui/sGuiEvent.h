#pragma once

#include <cstdint>

namespace Tesk
{

// GUI event type codes converted from the platform's input records.
struct eGuiEvent
{
    enum Enum : int32_t
    {
        ControllerButtonPressed = 9,
        ControllerButtonReleased = 10,
        ControllerConnected = 12,
        ControllerDisconnected = 13,
        Acceleration = 14,
        TouchBegan = 15,
        TouchEnded = 16,
        TouchCancelled = 17,
        TouchMoved = 18,
        KeyboardWillShow = 20,
        KeyboardWillHide = 21,
        Text = 22,
        DeleteBackward = 23,
    };
};

// The 16-byte GUI input event: a type and three 32-bit payload words (as in the platform record;
// touch y counts from the bottom of the GUI).
struct sGuiEvent
{
    int32_t type = 0;
    uint32_t payload[3] = {0, 0, 0};
};
static_assert(sizeof(sGuiEvent) == 16, "the GUI event is 16 bytes");

} // namespace Tesk
