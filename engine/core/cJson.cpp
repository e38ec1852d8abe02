/*
 * Turns JSON-like text into a tree of linked nodes without copying the text: names, strings and
 * numbers stay in the caller's buffer, with NULs written in to end them. parseJson terminates the
 * input and runs a cJsonParser over it, which keeps the open container in mTop and a name awaiting
 * its value in mName. addNode gives each new node that name and appends it to the open container;
 * brackets move mTop down and up. The first error stops the scan. Nodes come from a cJsonAllocator
 * and are released only together.
 */
#include "engine/core/cJson.h"
#include "engine/core/cJsonEscape.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace Tesk
{

namespace
{
// The first node named name from node on along the sibling chain, or null.
sJsonNode* firstNamed(sJsonNode* node, const char* name)
{
    // Nodes without a name are passed over, and a null name matches nothing.
    for (; node && name; node = node->next)
        if (node->name && std::strcmp(node->name, name) == 0)
            return node;
    return nullptr;
}
} // namespace

sJsonNode* sJsonNode::findChild(const sJsonNode* node, const char* name)
{
    return node ? firstNamed(node->firstChild, name) : nullptr;
}

sJsonNode* sJsonNode::findNextSibling(const sJsonNode* node, const char* name)
{
    return node ? firstNamed(node->next, name) : nullptr;
}

void cJsonAllocator::init(uint32_t blockSize)
{
    // Frees the blocks of earlier parses, so trees built from this allocator are invalid after
    // init.
    freeAll();
    mBlockSize = blockSize;
}

void* cJsonAllocator::alloc(size_t n)
{
    // Rounds up to a multiple of 8 to keep what follows aligned: 13 becomes 16.
    n = (n + 7) & ~size_t(7);
    // Only the newest block is tried; space left in older ones stays unused. used never exceeds
    // capacity, so the subtraction cannot wrap.
    if (!mHead || mHead->capacity - mHead->used < n)
    {
        // The header counts towards the block size. A default block of 1024 bytes holds 17 nodes
        // of 56 bytes (32 + 952 = 984), and the next node starts a new block. A request of 2000
        // gets a block of 2032.
        size_t capacity = mBlockSize > n + sizeof(sBlock) ? mBlockSize : n + sizeof(sBlock);
        auto* block = static_cast<sBlock*>(std::malloc(capacity));
        if (!block)
            return nullptr;
        block->capacity = capacity;
        block->used = sizeof(sBlock);
        block->memory = block;
        block->next = mHead;
        mHead = block;
    }
    void* out = reinterpret_cast<uint8_t*>(mHead) + mHead->used;
    mHead->used += n;
    return out;
}

void cJsonAllocator::freeAll()
{
    while (mHead)
    {
        // Read before the free, because the header lies inside the memory being released.
        sBlock* next = mHead->next;
        std::free(mHead->memory);
        mHead = next;
    }
}

namespace
{

// Byte classes, looked up once per byte in the hot loops.
enum : uint8_t
{
    kSpace = 1,      // space, tab, CR, LF
    kNumberEnd = 2,  // ends a number: spaces, ',', ']', '}' and the terminating NUL
    kStringStop = 4, // needs a look inside a string: '"', '\\' and control bytes
    kNameStart = 8,
    kNameChar = 16,
};

// Filled at compile time; a byte may carry several classes. Bytes from 0x80 up have none, so UTF-8
// passes through strings unchanged but cannot start a bare name.
constexpr struct sByteClasses
{
    uint8_t of[256] = {};
    constexpr sByteClasses()
    {
        // Includes NUL, so the scan for a string's end also stops at the end of the input.
        for (int c = 0; c < 0x20; ++c)
            of[c] |= kStringStop;
        for (char c : {' ', '\t', '\r', '\n'})
            of[uint8_t(c)] |= kSpace | kNumberEnd;
        for (char c : {',', ']', '}', '\0'})
            of[uint8_t(c)] |= kNumberEnd;
        of[uint8_t('"')] |= kStringStop;
        of[uint8_t('\\')] |= kStringStop;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] |= kNameStart | kNameChar;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] |= kNameStart | kNameChar;
        of[uint8_t('_')] |= kNameStart | kNameChar;
        // Digits may continue a bare name but not start one.
        for (int c = '0'; c <= '9'; ++c)
            of[c] |= kNameChar;
    }
} kBytes;

inline bool is(char c, uint8_t cls)
{
    // Without the cast, a byte above 0x7F could be a negative index where char is signed.
    return (kBytes.of[static_cast<unsigned char>(c)] & cls) != 0;
}
bool isSpace(char c)
{
    return is(c, kSpace);
}
bool isNameStart(char c)
{
    return is(c, kNameStart);
}
bool isNameChar(char c)
{
    return is(c, kNameChar);
}

// One parse: the scan position, the open container, the pending name and the line, which is
// counted as the scan passes newline bytes of the original text.
class cJsonParser
{
public:
    cJsonParser(char* text, cJsonAllocator& allocator) : mPos(text), mAllocator(allocator) {}

    // Returns false on a syntax error (then mError* tell what and where).
    bool run();
    bool closeRootByLastByte(char lastByte);

    sJsonNode* mRoot = nullptr;
    sJsonNode* mTop = nullptr;
    char* mErrorPos = nullptr;
    const char* mErrorText = nullptr;
    int mErrorLine = 1;
    char* mPos;

private:
    // Returns false so that callers can record the error and give up in one statement.
    bool fail(char* at, const char* text)
    {
        mErrorPos = at;
        mErrorText = text;
        mErrorLine = mLine;
        return false;
    }
    sJsonNode* addNode(int32_t type, char* value);
    bool inObject() const { return mTop && mTop->type == sJsonNode::kObject; }
    bool close(char bracket, char* at);
    // Ends a number or literal: its terminator becomes the NUL and may close the container.
    bool endToken();
    bool parseString();
    bool parseVerbatim();
    bool parseNumber();
    bool parseLiteral();
    bool parseName();
    bool skipComment();

    cJsonAllocator& mAllocator;
    char* mName = nullptr;
    int mLine = 1;
};

sJsonNode* cJsonParser::addNode(int32_t type, char* value)
{
    auto* node = static_cast<sJsonNode*>(mAllocator.alloc(sizeof(sJsonNode)));
    if (!node)
        return nullptr;
    *node = sJsonNode{mTop, nullptr, nullptr, nullptr, mName, value, type};
    // The name now belongs to this node. Clearing it makes the next string or bare word in an
    // object a name again.
    mName = nullptr;
    if (mTop)
    {
        // lastChild lets a node be appended without walking the list, and children keep the order
        // of the text.
        if (mTop->lastChild)
            mTop->lastChild->next = node;
        else
            mTop->firstChild = node;
        mTop->lastChild = node;
    }
    return node;
}

bool cJsonParser::close(char bracket, char* at)
{
    int32_t kind = bracket == '}' ? sJsonNode::kObject : sJsonNode::kArray;
    // Catches both a bracket with nothing open and one of the wrong kind, as in [1}.
    if (!mTop || mTop->type != kind)
        return fail(at, "Mismatch closing brace/bracket");
    // Becomes null when the root closes, which is how run notices a second root.
    mTop = mTop->parent;
    mName = nullptr; // a name left without a value belongs to nothing
    return true;
}

bool cJsonParser::endToken()
{
    // Saved before it is overwritten, because it may carry meaning. In [12] the bracket becomes
    // the NUL that ends "12" and must still close the array, since run will not see it.
    char term = *mPos;
    // Stepping over this NUL would carry the scan past the end of the buffer.
    if (term == 0)
        return true; // the end of the input: stay on it
    char* at = mPos;
    *mPos++ = 0;
    if (term == '\n')
        ++mLine;
    if (term == ']' || term == '}')
        return close(term, at);
    return true;
}

bool cJsonParser::parseString()
{
    char* start = mPos + 1;
    char* in = start;
    // Most strings hold no escapes: find their end without copying anything.
    while (!is(*in, kStringStop))
        ++in;
    char* out = in;
    while (*in != '"')
    {
        unsigned char c = static_cast<unsigned char>(*in);
        if (c < 0x20) // also the end of the input
            return fail(start, "Control characters not allowed in strings");
        if (c != '\\')
        {
            *out++ = *in++;
            continue;
        }
        int taken = decodeJsonEscape(in + 1, out);
        if (taken == 0)
            return in[1] == 'u' ? fail(in, "Bad unicode codepoint") : fail(start, "Unrecognized escape sequence");
        in += 1 + taken;
    }
    *out = 0;
    mPos = in + 1;
    // In an object with no name pending, the string is kept as the name and makes no node; the
    // value that follows takes it.
    if (inObject() && !mName)
        mName = start;
    else if (!addNode(sJsonNode::kString, start))
        return fail(start, "Out of memory");
    return true;
}

bool cJsonParser::parseVerbatim()
{
    char* start = mPos + 2;
    char* in = start;
    int lines = 0;
    // Raw newlines and backslashes are kept as they are, and a quote ends the string only when '@'
    // follows it.
    while (*in && !(in[0] == '"' && in[1] == '@'))
        lines += *in++ == '\n';
    if (!*in)
        return fail(start, "Verbatim string not closed");
    *in = 0;
    mPos = in + 2;
    // Added only on success, so an unclosed string is reported at the line where it starts.
    mLine += lines;
    if (inObject() && !mName)
        mName = start;
    else if (!addNode(sJsonNode::kString, start))
        return fail(start, "Out of memory");
    return true;
}

bool cJsonParser::parseNumber()
{
    if (inObject() && !mName)
        return fail(mPos, "int/float value cannot be a 'name' inside an object");
    char* start = mPos;
    bool isFloat = false;
    while (!is(*mPos, kNumberEnd))
    {
        // Only picks the type: 10 is an int, 1.5 and 1e3 are floats. The value stays as text.
        isFloat |= *mPos == '.' || *mPos == 'e' || *mPos == 'E';
        ++mPos;
    }
    // The node must be added before endToken, which may close the container it belongs to.
    if (!addNode(isFloat ? sJsonNode::kFloat : sJsonNode::kInt, start))
        return fail(start, "Out of memory");
    return endToken();
}

bool cJsonParser::parseLiteral()
{
    static const struct
    {
        const char* text;
        int32_t type;
    } literals[] = {{"true", sJsonNode::kBool}, {"false", sJsonNode::kBool}, {"null", sJsonNode::kNull}};
    for (const auto& literal : literals)
    {
        size_t n = std::strlen(literal.text);
        // strncmp stops at a NUL, so a literal cut short by the end of the input is not read past.
        if (std::strncmp(mPos, literal.text, n) == 0)
        {
            char* start = mPos;
            mPos += n;
            if (!addNode(literal.type, start))
                return fail(start, "Out of memory");
            return endToken();
        }
    }
    return fail(mPos, "Unknown identifier");
}

bool cJsonParser::parseName()
{
    char* start = mPos;
    while (isNameChar(*mPos))
        ++mPos;
    char term = *mPos;
    // A bare name needs white space, ':' or '=' right after it: "a {" passes, "a{" fails. After
    // white space, run skips a separator that comes later.
    if (!isSpace(term) && term != ':' && term != '=')
        return fail(mPos, "Unexpected character at the end of name");
    *mPos++ = 0;
    if (term == '\n')
        ++mLine;
    mName = start;
    return true;
}

bool cJsonParser::skipComment()
{
    if (mPos[1] == '/')
    {
        // Stops on the newline, not after it, so that run counts the line.
        while (*mPos && *mPos != '\n')
            ++mPos;
        return true;
    }
    if (mPos[1] != '*')
        return fail(mPos, "Invalid comment?");
    mPos += 2;
    while (*mPos && !(mPos[0] == '*' && mPos[1] == '/'))
        mLine += *mPos++ == '\n';
    // An unclosed comment ends at the NUL, and the scan must stay there.
    if (*mPos)
        mPos += 2;
    return true;
}

bool cJsonParser::run()
{
    while (char c = *mPos)
    {
        if (isSpace(c))
        {
            mLine += c == '\n';
            ++mPos;
            continue;
        }
        // Tested before the switch, so a name such as "title" or "null" is not taken for a
        // literal.
        if (inObject() && !mName && isNameStart(c))
        {
            if (!parseName())
                return false;
            continue;
        }
        bool ok = true;
        switch (c)
        {
        case '{':
        case '[':
        {
            // A root exists but nothing is open, so the first root has already closed.
            if (!mTop && mRoot)
                return fail(mPos + 1, "Second root. Only one root allowed");
            sJsonNode* node = addNode(c == '{' ? sJsonNode::kObject : sJsonNode::kArray, nullptr);
            if (!node)
                return fail(mPos, "Out of memory");
            if (!mRoot)
                mRoot = node;
            // Values that follow become children of this node until its bracket closes.
            mTop = node;
            ++mPos;
            break;
        }
        case '}':
        case ']':
            ok = close(c, mPos);
            ++mPos;
            break;
        case '"':
            ok = mTop ? parseString() : fail(mPos, "Unexpected character");
            break;
        case '@':
            if (mPos[1] != '"')
                ++mPos;
            else
                ok = mTop ? parseVerbatim() : fail(mPos, "Unexpected character");
            break;
        case ',':
            // Commas are skipped without counting, so [1 2] and [1,,2] both give two children.
            ok = mTop ? true : fail(mPos, "Unexpected character");
            ++mPos;
            break;
        case ':':
        case '=':
            ok = inObject() ? true : fail(mPos, "Unexpected character");
            ++mPos;
            break;
        case '/':
            ok = skipComment();
            break;
        case 't':
        case 'f':
        case 'n':
            ok = mTop ? parseLiteral() : fail(mPos, "Unexpected character");
            break;
        default:
            if (c == '-' || (c >= '0' && c <= '9'))
                ok = mTop ? parseNumber() : fail(mPos, "Unexpected character");
            else
                ok = fail(mPos, "Unexpected character");
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool cJsonParser::closeRootByLastByte(char lastByte)
{
    // The caller's last byte was overwritten by the terminator; when it was the root's closing
    // bracket, the root is complete.
    if (!mTop)
        return true;
    // For "[1]" the scan sees "[1" and the saved ']' completes it. For "[[1]" the inner array is
    // still open, so it fails.
    if (mTop == mRoot && lastByte == (mRoot->type == sJsonNode::kObject ? '}' : ']'))
        return true;
    return fail(mPos, "Not all objects/arrays have been properly closed");
}

} // namespace

sJsonNode* parseJson(char* text, size_t length, char** errorPos, const char** errorText, int* errorLine,
                     cJsonAllocator& allocator)
{
    if (!text || length == 0)
        return nullptr;
    // Must be read before the NUL replaces it, because closeRootByLastByte needs it.
    char lastByte = text[length - 1];
    text[length - 1] = 0;
    if (text[0] == 0)
        return nullptr;
    cJsonParser parser(text, allocator);
    // If run fails, the second check is skipped, so its error is the one reported.
    if (parser.run() && parser.closeRootByLastByte(lastByte))
        return parser.mRoot;
    if (errorPos)
        *errorPos = parser.mErrorPos;
    if (errorText)
        *errorText = parser.mErrorText;
    if (errorLine)
        *errorLine = parser.mErrorLine;
    // Nodes made before an error stay in the allocator until freeAll.
    return nullptr;
}

} // namespace Tesk
