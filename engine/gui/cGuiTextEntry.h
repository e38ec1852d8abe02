#pragma once

#include "engine/gui/sGuiEvent.h"

#include <cstddef>
#include <string>

namespace Tesk
{

// The text a player types, built from the text and delete-backward events: always valid UTF-8 and
// never longer than its maximum number of characters (code points). Typed text arrives cut into
// events of at most 8 bytes, so a character may span two events: the bytes of a character that is
// not complete yet are held back until the next text event completes it. Main thread only.
class cGuiTextEntry
{
public:
    // The initial text is kept up to its first invalid byte and its maximum length.
    cGuiTextEntry(const std::string& initial, size_t maxCharacters);

    // Appends a text event's bytes. The whole event is refused (false, text unchanged) when it
    // holds an invalid sequence or would make the text longer than the maximum; true when the text
    // changed. An incomplete last character waits for the next event.
    bool addTextEvent(const sGuiEvent& event);
    bool addText(const char* bytes, size_t count);
    // Erases the last character with all its bytes (and any held-back bytes); false when empty.
    bool deleteBackward();

    const std::string& getText() const { return mText; }
    size_t getLength() const { return mLength; }
    size_t getMaxLength() const { return mMax; }

private:
    std::string mText;
    size_t mLength = 0;
    size_t mMax;
    std::string mHeld; // the first bytes of a character the next event completes
};

} // namespace Tesk
