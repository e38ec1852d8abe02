#include "engine/gui/cGuiTextEntry.h"

#include <utf8.h>

namespace Tesk
{

namespace
{

struct sScan
{
    size_t validBytes = 0; // complete, valid characters from the start
    size_t characters = 0;
    bool invalid = false;    // an invalid sequence follows the valid part
    bool incomplete = false; // the bytes after the valid part begin a character that is cut off
};

// Walks the bytes with utfcpp's validating decoder, which throws nothing.
sScan scan(const std::string& bytes, size_t maxCharacters)
{
    sScan result;
    auto it = bytes.begin();
    while (it != bytes.end() && result.characters < maxCharacters)
    {
        const utf8::internal::utf_error error = utf8::internal::validate_next(it, bytes.end());
        if (error == utf8::internal::NOT_ENOUGH_ROOM)
        {
            result.incomplete = true;
            break;
        }
        if (error != utf8::internal::UTF8_OK)
        {
            result.invalid = true;
            break;
        }
        ++result.characters;
        result.validBytes = size_t(it - bytes.begin());
    }
    return result;
}

} // namespace

cGuiTextEntry::cGuiTextEntry(const std::string& initial, size_t maxCharacters) : mMax(maxCharacters)
{
    const sScan s = scan(initial, maxCharacters);
    mText = initial.substr(0, s.validBytes);
    mLength = s.characters;
}

bool cGuiTextEntry::addTextEvent(const sGuiEvent& event)
{
    if (event.type != eGuiEventType::TextInput)
        return false;
    return addText(event.getTextBytes(), size_t(event.getTextLength()));
}

bool cGuiTextEntry::addText(const char* bytes, size_t count)
{
    if (!bytes || count == 0)
        return false;
    std::string candidate = mHeld;
    candidate.append(bytes, count);
    mHeld.clear();
    // One more than the room left, so a text that would grow too long is seen as such.
    const size_t room = mMax - mLength;
    const sScan s = scan(candidate, room + 1);
    if (s.invalid || s.characters > room)
        return false;
    if (s.incomplete)
        mHeld = candidate.substr(s.validBytes);
    mText.append(candidate, 0, s.validBytes);
    mLength += s.characters;
    return s.characters > 0;
}

bool cGuiTextEntry::deleteBackward()
{
    mHeld.clear();
    if (mText.empty())
        return false;
    // The text is valid UTF-8: the last character starts at the last byte that is not 10xxxxxx.
    size_t start = mText.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(mText[start]) & 0xc0) == 0x80)
        --start;
    mText.erase(start);
    --mLength;
    return true;
}

} // namespace Tesk
