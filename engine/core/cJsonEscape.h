#pragma once

// Escape decoding shared by the game's JSON reader and the renderer's simplified JSON reader.
// Both decode strings in place, so the decoded text must never outgrow its source bytes.

namespace Tesk
{

inline int jsonHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the escape whose letter `escape` points at (the character after the backslash) and
// writes it to `out`, advancing it. Returns how many characters after the backslash it took, or
// 0 for an unknown escape or a \u without four hex digits (`badAt` then points at the offending
// character). The reads stop at a NUL, which is no hex digit, so a terminated string is never
// overrun. A \u code point is written as UTF-8 of at most three bytes, within its six source bytes.
inline int decodeJsonEscape(const char* escape, char*& out, const char** badAt = nullptr)
{
    switch (*escape)
    {
    case '"':
    case '/':
    case '\\':
        *out++ = *escape;
        return 1;
    case 'b':
        *out++ = '\b';
        return 1;
    case 'f':
        *out++ = '\f';
        return 1;
    case 'n':
        *out++ = '\n';
        return 1;
    case 'r':
        *out++ = '\r';
        return 1;
    case 't':
        *out++ = '\t';
        return 1;
    case 'u':
        break;
    default:
        if (badAt)
            *badAt = escape;
        return 0;
    }
    unsigned code = 0;
    for (int i = 1; i <= 4; ++i)
    {
        int digit = jsonHexValue(escape[i]);
        if (digit < 0)
        {
            if (badAt)
                *badAt = escape + i;
            return 0;
        }
        code = code << 4 | unsigned(digit);
    }
    if (code < 0x80)
    {
        *out++ = char(code);
    }
    else if (code < 0x800)
    {
        *out++ = char(0xC0 | code >> 6);
        *out++ = char(0x80 | (code & 0x3F));
    }
    else
    {
        *out++ = char(0xE0 | code >> 12);
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return 5;
}

} // namespace Tesk
