#pragma once

#include <cstddef>
#include <cstdint>

namespace Tesk
{

// One node of a parsed JSON tree. Names and values point into the parsed text buffer; nodes live in
// a cJsonAllocator. Both must outlive the tree.
struct sJsonNode
{
    enum : int32_t
    {
        kNull = 0,
        kObject = 1,
        kArray = 2,
        kString = 3,
        kInt = 4,
        kFloat = 5,
        kBool = 6,
    };

    sJsonNode* parent;
    sJsonNode* next;
    sJsonNode* firstChild;
    sJsonNode* lastChild;
    // Member name, or null (array elements, the root, values given no name).
    char* name;
    // Decoded string, the number's characters, "true"/"false"/"null"; null for objects and arrays.
    char* value;
    int32_t type;

    // The first child named name (byte comparison), or null; null for a null node.
    static sJsonNode* findChild(const sJsonNode* node, const char* name);
    // The next sibling after node with that name, or null: walks repeated keys after findChild.
    static sJsonNode* findNextSibling(const sJsonNode* node, const char* name);
    sJsonNode* findChild(const char* childName) const { return findChild(this, childName); }
    sJsonNode* findNextSibling(const char* siblingName) const { return findNextSibling(this, siblingName); }
};

// Block allocator for parse trees: malloc blocks (32-byte header, then nodes), newest first. Nothing
// is freed one by one; freeAll (or the destructor) releases every block.
class cJsonAllocator
{
public:
    cJsonAllocator() = default;
    ~cJsonAllocator() { freeAll(); }
    cJsonAllocator(const cJsonAllocator&) = delete;
    cJsonAllocator& operator=(const cJsonAllocator&) = delete;

    void init(uint32_t blockSize);
    // From the newest block when it has room, else from a new block of max(block size, n + 32).
    void* alloc(size_t n);
    void freeAll();

private:
    struct sBlock
    {
        size_t capacity;
        size_t used;
        void* memory;
        sBlock* next;
    };
    static_assert(sizeof(sBlock) == 32);

    sBlock* mHead = nullptr;
    size_t mBlockSize = 1024;
};

// Parses text in place (it is modified; the byte at length - 1 is overwritten with NUL and ends the
// input, so pass the file size). Accepts JSON widened with comments, bare names, '=' or nothing as
// the name separator, optional commas and @"verbatim"@ strings. Returns the root, or null: then,
// for a syntax error, the optional outputs tell where (a pointer into text), what, and the 1-based
// line; for empty input (or only whitespace and comments) they are left untouched.
sJsonNode* parseJson(char* text, size_t length, char** errorPos, const char** errorText, int* errorLine,
                     cJsonAllocator& allocator);

} // namespace Tesk
