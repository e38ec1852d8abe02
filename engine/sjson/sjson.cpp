/*
 * Parses a relaxed JSON dialect in one pass, without recursion, into linked lists of nodes. A
 * fixed stack of levels tracks the open containers; each finished value goes through place(),
 * which makes it a key, an id or a node of the innermost level. Values are single 64-bit words
 * holding either a double or a tag with a pointer. Nodes live in blocks owned by the document and
 * strings point into the parsed text, so a tree is valid only while the document and, when parsed
 * in place, the caller's buffer exist.
 */
#include "engine/sjson/sjson.h"
#include "engine/core/cJsonEscape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Horde3D
{

namespace
{

// Marks "this member has no id" while a member waits for its value (distinct from "no id yet").
char gNoIdMark;
char* const kNoId = &gNoIdMark;

bool isSpace(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}
bool isDelimiter(char c)
{
    return c == '\0' || isSpace(c) || c == ',' || c == '=';
}
// Strings, numbers and literals must be followed directly by one of these. A slash or an opening
// bracket is not among them, so a comment right behind a number is an error until a space is put
// between.
bool endsValue(char c)
{
    return isDelimiter(c) || c == ']' || c == '}';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isIdentStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isIdentChar(char c)
{
    return isIdentStart(c) || isDigit(c);
}

// Multiplies in the squares that match the set bits of the exponent: for 5, binary 101, it takes
// base and base^4. Exponent 0 gives 1; for negative powers the caller passes 0.1 as the base.
double powerBySquaring(double base, uint32_t exponent)
{
    double result = 1.0;
    while (exponent != 0)
    {
        if (exponent & 1u)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// One open container. Level 0 is the root object, which has no braces in the text. The last
// pointer lets append() keep source order without walking the list.
struct Level
{
    JsonTag kind;
    JsonNode* first;
    JsonNode* last;
    char* key; // pending key, objects only
    // Null means an id may still come, kNoId that none will, and anything else is the id's text.
    char* id;  // pending id, kNoId or null
};

void append(Level& level, JsonNode* node)
{
    if (level.last != nullptr)
        level.last->next = node;
    else
        level.first = node;
    level.last = node;
}

} // namespace

JsonValue::JsonValue(double number)
{
    std::memcpy(&mWord, &number, sizeof number);
}

// The pointer is cut to the payload bits and nothing restores the rest, so it must fit into
// JSON_VALUE_PAYLOAD_MASK.
JsonValue::JsonValue(JsonTag tag, const void* payload)
    : mWord(JSON_VALUE_NAN_MASK | (uint64_t(tag) << JSON_VALUE_TAG_SHIFT) |
            (uint64_t(reinterpret_cast<uintptr_t>(payload)) & JSON_VALUE_PAYLOAD_MASK))
{}

// The default is returned for a value of another kind, not for an empty string.
const char* JsonValue::toString(const char* defaultText) const
{
    if (getTag() != JSON_STRING)
        return defaultText;
    return reinterpret_cast<const char*>(uintptr_t(getPayload()));
}

// Null means either an empty container or no container at all; the tag tells them apart.
JsonNode* toNode(JsonValue value)
{
    JsonTag tag = value.getTag();
    if (tag != JSON_ARRAY && tag != JSON_OBJECT)
        return nullptr;
    return reinterpret_cast<JsonNode*>(uintptr_t(value.getPayload()));
}

// Nothing is converted: a value that is not a double, a string of digits included, gives NaN.
double toNumber(JsonValue value)
{
    if (!value.isDouble())
        return std::numeric_limits<double>::quiet_NaN();
    double number;
    uint64_t word = value.word();
    std::memcpy(&number, &word, sizeof number);
    return number;
}

// Searches in source order, so the first of several members with the same name wins.
JsonValue jsonFindMember(JsonValue container, const char* name)
{
    if (container.getTag() != JSON_OBJECT || name == nullptr)
        return JsonValue();
    for (JsonNode* node = toNode(container); node != nullptr; node = node->next)
    {
        if (node->key != nullptr && std::strcmp(node->key, name) == 0)
            return node->value;
    }
    return JsonValue();
}

const char* jsonErrorText(int code)
{
    switch (code)
    {
    case JSON_OK:
        return nullptr;
    case JSON_BAD_NUMBER:
        return "bad number";
    case JSON_BAD_STRING:
        return "bad string";
    case JSON_BAD_IDENTIFIER:
        return "bad identifier";
    case JSON_STACK_OVERFLOW:
        return "stack overflow";
    case JSON_STACK_UNDERFLOW:
        return "stack underflow";
    case JSON_MISMATCH_BRACKET:
        return "mismatch bracket";
    case JSON_UNEXPECTED_CHARACTER:
        return "unexpected character";
    case JSON_INVALID_KEY:
        return "invalid key";
    case JSON_INVALID_ID:
        return "invalid id";
    case JSON_BREAKING_BAD:
        return "breaking bad";
    default:
        return "unknown";
    }
}

// Nodes are released with their blocks, not one by one, so every node pointer taken from this
// document ends here.
JsonDocument::~JsonDocument()
{
    while (mBlocks != nullptr)
    {
        Block* next = mBlocks->next;
        std::free(mBlocks);
        mBlocks = next;
    }
    std::free(mCopy);
}

void* JsonDocument::allocate(size_t size)
{
    // Rounds up to a multiple of 8, so 20 becomes 24, which keeps the next node in the block
    // aligned.
    size = (size + 7) & ~size_t(7);
    if (mBlocks != nullptr && mBlocks->used + size <= kBlockSize)
    {
        char* result = reinterpret_cast<char*>(mBlocks) + mBlocks->used;
        mBlocks->used += size;
        return result;
    }
    size_t blockSize = size + sizeof(Block) > kBlockSize ? size + sizeof(Block) : kBlockSize;
    auto* block = static_cast<Block*>(std::malloc(blockSize));
    if (block == nullptr)
        return nullptr;
    // The count includes the block's own header, so it is also the offset of the next free byte.
    block->used = size + sizeof(Block);
    if (blockSize > kBlockSize && mBlocks != nullptr)
    {
        // A big block goes behind the current one, which keeps serving the small requests.
        block->next = mBlocks->next;
        mBlocks->next = block;
    }
    else
    {
        // An oversized block lands here if it is the first one. Its used count already exceeds
        // kBlockSize, so the next request opens a normal block in front of it.
        block->next = mBlocks;
        mBlocks = block;
    }
    return reinterpret_cast<char*>(block) + sizeof(Block);
}

// Returns an empty value so that callers can record the error and leave in one statement.
JsonValue JsonDocument::fail(int code, const char* position)
{
    mErrorCode = code;
    mErrorText = jsonErrorText(code);
    mErrorPosition = position;
    return JsonValue();
}

// The text must be writable. It is parsed in place if its last character can be given up for the
// terminator, otherwise in a private copy.
JsonValue JsonDocument::parse(char* text, int32_t length)
{
    if (length < 0 || text == nullptr)
        length = 0;

    char* s;
    // With "a = 1" and a final line feed, the line feed becomes the NUL; without it the 5
    // characters are copied into a buffer of 6.
    if (length > 0 && (text[length - 1] == '\0' || isSpace(text[length - 1])))
    {
        text[length - 1] = '\0';
        s = text;
    }
    else
    {
        mCopy = static_cast<char*>(std::malloc(size_t(length) + 1));
        if (mCopy == nullptr)
            return fail(-1, nullptr);
        if (length > 0)
            std::memcpy(mCopy, text, size_t(length));
        mCopy[length] = '\0';
        s = mCopy;
    }

    // Line feeds passed so far: the text is rewritten while parsing (NULs behind identifiers,
    // unescaped strings), so the error line is counted on the way rather than afterwards.
    int lineFeeds = 0;
    auto failAt = [&](int code, const char* position) {
        mErrorLine = 1 + lineFeeds;
        return fail(code, position);
    };

    Level levels[kMaxLevels];
    int depth = 0;
    levels[0] = {JSON_OBJECT, nullptr, nullptr, nullptr, nullptr};
    // True at the start of a level and after a comma or equals sign, where another one is refused.
    // Commas are otherwise optional: [1 2] and [1,] parse, [1,,2] does not.
    bool separator = true;
    char* deferredNul = nullptr;

    // Places a finished value into the innermost level; returns an error code or 0.
    auto place = [&](JsonValue value) -> int {
        Level& level = levels[depth];
        separator = false;
        if (level.kind == JSON_ARRAY)
        {
            // Array elements carry no id: only value, next and key are allocated.
            auto* node = static_cast<JsonNode*>(allocate(offsetof(JsonNode, id)));
            if (node == nullptr)
                return -1;
            node->value = value;
            node->next = nullptr;
            node->key = nullptr;
            append(level, node);
            return 0;
        }
        // An object takes up to three values per member. In a = 1 the equals sign rules out an id;
        // in a "x" {} the first string is the key, the second the id and the braces the value.
        if (level.key == nullptr)
        {
            if (value.getTag() != JSON_STRING)
                return JSON_INVALID_KEY;
            level.key = const_cast<char*>(value.toString());
            return 0;
        }
        if (level.id == nullptr)
        {
            if (value.getTag() != JSON_STRING)
                return JSON_INVALID_ID;
            level.id = const_cast<char*>(value.toString());
            return 0;
        }
        auto* node = static_cast<JsonNode*>(allocate(sizeof(JsonNode)));
        if (node == nullptr)
            return -1;
        node->value = value;
        node->next = nullptr;
        node->key = level.key;
        // The marker stays inside the parser; readers of the tree see null for a missing id.
        node->id = level.id == kNoId ? nullptr : level.id;
        append(level, node);
        level.key = nullptr;
        level.id = nullptr;
        return 0;
    };

    for (;;)
    {
        while (isSpace(*s))
        {
            if (*s == '\n')
                ++lineFeeds;
            ++s;
        }
        char* token = s;
        char c = *s;
        JsonValue value;
        bool haveValue = false;

        // A NUL inside the text ends parsing just like the terminator does.
        if (c == '\0')
        {
            // The text ended inside an open bracket.
            if (depth != 0)
                return failAt(JSON_BREAKING_BAD, s);
            if (deferredNul != nullptr)
                *deferredNul = '\0';
            mErrorPosition = s;
            return JsonValue(JSON_OBJECT, levels[0].first);
        }
        else if (c == '"')
        {
            char* read = s + 1;
            // Escapes are decoded over the string itself. The decoded form is shorter than its
            // escape, so write stays at or behind read and no unread text is lost.
            char* write = read;
            for (;;)
            {
                char ch = *read;
                if (ch == '"')
                {
                    *write = '\0';
                    ++read;
                    break;
                }
                // An unclosed string runs to the end of the text; read stays on the NUL, which the
                // next turn of the loop then meets.
                if (ch == '\0')
                {
                    *write = '\0';
                    break;
                }
                // Without the cast, bytes from 0x80 up would be negative where char is signed and
                // would be rejected as control characters, breaking UTF-8 text. Raw line feeds are
                // refused here, so this loop has no lines to count.
                auto uch = static_cast<unsigned char>(ch);
                if (uch < 0x20 || uch == 0x7F)
                    return failAt(JSON_BAD_STRING, read);
                if (ch != '\\')
                {
                    *write++ = ch;
                    ++read;
                    continue;
                }
                ++read;
                const char* bad = nullptr;
                int taken = Tesk::decodeJsonEscape(read, write, &bad);
                if (taken == 0)
                    return failAt(JSON_BAD_STRING, bad);
                read += taken;
            }
            if (!endsValue(*read))
                return failAt(JSON_BAD_STRING, read);
            value = JsonValue(JSON_STRING, s + 1);
            haveValue = true;
            s = read;
        }
        else if (c == '@')
        {
            // In this form backslashes are plain text and line breaks are allowed, so the loop
            // below must count them.
            if (s[1] != '"')
                return failAt(JSON_BAD_STRING, s + 1);
            char* read = s + 2;
            while (*read != '"' && *read != '\0')
            {
                if (*read == '\n')
                    ++lineFeeds;
                ++read;
            }
            if (*read == '"')
            {
                *read = '\0';
                ++read;
                if (!endsValue(*read))
                    return failAt(JSON_BAD_STRING, read);
            }
            value = JsonValue(JSON_STRING, s + 2);
            haveValue = true;
            s = read;
        }
        else if (c == '-' || isDigit(c))
        {
            char* read = s;
            bool negative = false;
            if (c == '-')
            {
                // A minus sign needs a digit or a point behind it: -.5 is a number, while .5
                // without the sign is not.
                if (!isDigit(s[1]) && s[1] != '.')
                    return failAt(JSON_BAD_NUMBER, s);
                negative = true;
                ++read;
            }
            double v = 0.0;
            while (isDigit(*read))
                v = v * 10.0 + (*read++ - '0');
            if (*read == '.')
            {
                ++read;
                double factor = 1.0;
                while (isDigit(*read))
                {
                    // Adds one decimal place at a time: 2.25 grows as 2, 2.2, 2.25. The repeated
                    // factor of 0.1 carries rounding, so the last bits may differ from those of
                    // strtod.
                    factor *= 0.1;
                    v += factor * (*read++ - '0');
                }
            }
            if (*read == 'e' || *read == 'E')
            {
                ++read;
                bool negativeExponent = false;
                if (*read == '-' || *read == '+')
                    negativeExponent = *read++ == '-';
                // Saturates instead of overflowing: any exponent this large already gives
                // infinity or zero, so the value is the same as with unbounded digits.
                int32_t exponent = 0;
                while (isDigit(*read))
                {
                    if (exponent < 1000000)
                        exponent = exponent * 10 + (*read - '0');
                    ++read;
                }
                if (exponent != 0)
                    v *= powerBySquaring(negativeExponent ? 0.1 : 10.0, uint32_t(exponent));
            }
            // Applied last, so digits and exponent are handled unsigned and -0 keeps its sign.
            if (negative)
                v = -v;
            if (!endsValue(*read))
                return failAt(JSON_BAD_NUMBER, read);
            value = JsonValue(v);
            haveValue = true;
            s = read;
        }
        else if (isIdentStart(c))
        {
            char* end = s + 1;
            while (isIdentChar(*end))
                ++end;
            size_t len = size_t(end - s);
            // A literal needs a proper end behind it: true followed directly by a brace is taken
            // as an identifier.
            bool literalEnd = endsValue(*end);
            if (literalEnd && len == 4 && std::strncmp(s, "true", 4) == 0)
                value = JsonValue(JSON_TRUE, nullptr);
            else if (literalEnd && len == 5 && std::strncmp(s, "false", 5) == 0)
                value = JsonValue(JSON_FALSE, nullptr);
            else if (literalEnd && len == 4 && std::strncmp(s, "null", 4) == 0)
                value = JsonValue(JSON_NULL, nullptr);
            else
            {
                // The character behind the identifier may still be a token of its own, so its
                // terminator is written only once the next identifier ends (or at the end).
                if (deferredNul != nullptr)
                    *deferredNul = '\0';
                // In a=b the terminator of a belongs where the equals sign stands. That sign must
                // still be read, so it is overwritten only once b has ended.
                deferredNul = end;
                value = JsonValue(JSON_STRING, s);
            }
            haveValue = true;
            s = end;
        }
        else if (c == '[' || c == '{')
        {
            // An opening bracket starts the member's value, so an id can no longer follow. In an
            // array the mark has no effect.
            if (levels[depth].id == nullptr)
                levels[depth].id = kNoId;
            // The root takes level 0, so brackets can nest kMaxLevels - 1 deep.
            if (depth + 1 >= kMaxLevels)
                return failAt(JSON_STACK_OVERFLOW, token);
            ++depth;
            levels[depth] = {c == '[' ? JSON_ARRAY : JSON_OBJECT, nullptr, nullptr, nullptr, nullptr};
            separator = true;
            ++s;
        }
        else if (c == ']' || c == '}')
        {
            // The root has no bracket that could be closed.
            if (depth == 0)
                return failAt(c == '}' ? JSON_STACK_UNDERFLOW : JSON_MISMATCH_BRACKET, token);
            Level& level = levels[depth];
            if (level.kind != (c == ']' ? JSON_ARRAY : JSON_OBJECT))
                return failAt(JSON_MISMATCH_BRACKET, token);
            // A key without a value may not be left behind, so { a } is refused.
            if (c == '}' && level.key != nullptr)
                return failAt(JSON_UNEXPECTED_CHARACTER, token);
            if (level.last != nullptr)
                level.last->next = nullptr;
            value = JsonValue(level.kind, level.first);
            haveValue = true;
            // Leaves the level before place() runs, so the finished container is put into its
            // parent.
            --depth;
            ++s;
        }
        else if (c == ',')
        {
            // A comma may not come between a key and its value, nor straight after another
            // separator.
            if (separator || levels[depth].key != nullptr)
                return failAt(JSON_UNEXPECTED_CHARACTER, token);
            separator = true;
            ++s;
        }
        else if (c == '=')
        {
            Level& level = levels[depth];
            // Arrays have no pending key, so an equals sign there fails too. It may follow an id
            // as well as a key.
            if (separator || level.key == nullptr)
                return failAt(JSON_UNEXPECTED_CHARACTER, token);
            if (level.id == nullptr)
                level.id = kNoId;
            separator = true;
            ++s;
        }
        else if (c == '/' && s[1] == '/')
        {
            s += 2;
            // Stops in front of the line feed, so the whitespace loop at the top counts it.
            while (*s != '\0' && *s != '\n' && *s != '\r')
                ++s;
        }
        else if (c == '/' && s[1] == '*')
        {
            s += 2;
            while (*s != '\0' && !(s[0] == '*' && s[1] == '/'))
            {
                if (*s == '\n')
                    ++lineFeeds;
                ++s;
            }
            // Steps over the closing mark only if there is one, so an unclosed comment leaves s on
            // the NUL and not beyond it.
            if (*s != '\0')
                s += 2;
        }
        else
        {
            return failAt(JSON_UNEXPECTED_CHARACTER, token);
        }

        // Separators, comments and opening brackets produce no value and go straight to the next
        // turn.
        if (haveValue)
        {
            int code = place(value);
            if (code != 0)
                return failAt(code, token);
        }
    }
}

} // namespace Horde3D
