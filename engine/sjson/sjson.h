#pragma once

#include <cstddef>
#include <cstdint>

// Reader of the renderer's relaxed JSON dialect ("sjson"): the text is the body of an object,
// commas are optional, members are written `key [id] [=] value`, identifiers stand for strings,
// @"..." holds verbatim text and // and /* */ comments are allowed.
//
// The parse is destructive and single-pass: strings are unescaped in place in the working
// buffer (the caller's buffer when it already ends in NUL or white space, else a copy) and every
// node comes from blocks owned by the JsonDocument. Values stay valid while the document lives.
// A document belongs to the thread that parses it.
namespace Horde3D
{

enum JsonTag
{
    JSON_NUMBER = 0,
    JSON_STRING = 1,
    JSON_ARRAY = 2,
    JSON_OBJECT = 3,
    JSON_TRUE = 4,
    JSON_FALSE = 5,
    JSON_NULL = 0xF,
};

struct JsonNode;

// One 64-bit word: an IEEE double, or a NaN box of a 4-bit tag and a 47-bit payload.
class JsonValue
{
public:
    static constexpr uint64_t JSON_VALUE_PAYLOAD_MASK = 0x00007FFFFFFFFFFFull;
    static constexpr uint64_t JSON_VALUE_NAN_MASK = 0x7FF8000000000000ull;
    static constexpr int JSON_VALUE_TAG_SHIFT = 47;
    static constexpr uint64_t JSON_VALUE_NULL = 0x7FFF800000000000ull;

    JsonValue() : mWord(JSON_VALUE_NULL) {}
    explicit JsonValue(double number);
    JsonValue(JsonTag tag, const void* payload);

    bool isDouble() const { return int64_t(mWord) <= int64_t(JSON_VALUE_NAN_MASK); }
    JsonTag getTag() const { return isDouble() ? JSON_NUMBER : JsonTag((mWord >> JSON_VALUE_TAG_SHIFT) & 0xF); }
    uint64_t getPayload() const { return mWord & JSON_VALUE_PAYLOAD_MASK; }
    uint64_t word() const { return mWord; }
    bool isNull() const { return getTag() == JSON_NULL; }

    // The text of a string value; defaultText for every other value.
    const char* toString(const char* defaultText = "") const;

private:
    uint64_t mWord;
};

struct JsonNode
{
    JsonValue value;
    JsonNode* next;
    char* key; // null for array elements
    char* id;  // objects only, null when the member has none; not allocated for array elements
};

// First node of an array or object value; null when it is empty and, as an error rather than a
// crash, for a value of any other kind.
JsonNode* toNode(JsonValue value);

// The number of a number value; a quiet NaN for a value of any other kind (callers that accept
// other kinds test getTag() first).
double toNumber(JsonValue value);

// The value of the first member, in document order, whose key equals name (case-sensitive); the
// null value when none matches or when the container is not an object (array elements never match).
JsonValue jsonFindMember(JsonValue container, const char* name);

enum JsonError
{
    JSON_OK = 0,
    JSON_BAD_NUMBER = 1,
    JSON_BAD_STRING = 2,
    JSON_BAD_IDENTIFIER = 3,
    JSON_STACK_OVERFLOW = 4,
    JSON_STACK_UNDERFLOW = 5,
    JSON_MISMATCH_BRACKET = 6,
    JSON_UNEXPECTED_CHARACTER = 7,
    JSON_INVALID_KEY = 8,
    JSON_INVALID_ID = 9,
    JSON_BREAKING_BAD = 10,
};

const char* jsonErrorText(int code);

class JsonDocument
{
public:
    static constexpr size_t kBlockSize = 4096;
    static constexpr int kMaxLevels = 32;

    JsonDocument() = default;
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // Parses length bytes. When the last byte is NUL or white space the caller's buffer is parsed
    // in place (that byte becomes NUL) and must outlive the document; otherwise a copy is made.
    // Returns the root object, or the null value on failure (see errorText, errorLine,
    // errorPosition). Parse one text per document.
    JsonValue parse(char* text, int32_t length);

    // Block allocator used by the parse: 8-byte aligned, from 4096-byte blocks.
    void* allocate(size_t size);

    const char* errorText() const { return mErrorText; }
    int errorCode() const { return mErrorCode; }
    int errorLine() const { return mErrorLine; }
    const char* errorPosition() const { return mErrorPosition; }
    // Whether the parse worked on a copy rather than on the caller's buffer.
    bool madeCopy() const { return mCopy != nullptr; }

private:
    JsonValue fail(int code, const char* position);

    struct Block
    {
        Block* next;
        size_t used;
    };
    Block* mBlocks = nullptr;
    char* mCopy = nullptr;
    const char* mErrorPosition = nullptr;
    const char* mErrorText = nullptr;
    int mErrorCode = 0;
    int mErrorLine = 0;
};

} // namespace Horde3D
