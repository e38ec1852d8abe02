#include "engine/core/cJson.h"
#include "engine/core/fuzz/FuzzSupport.h"

#include <cstdint>
#include <vector>

namespace
{
// Visits every node and looks each name up again, touching every text the parser produced.
size_t walk(const Tesk::sJsonNode* node, int depth)
{
    size_t count = 1;
    for (const Tesk::sJsonNode* c = node->firstChild; c; c = c->next)
    {
        if (c->parent != node || depth > 10000)
            __builtin_trap();
        if (c->name && !Tesk::sJsonNode::findChild(node, c->name))
            __builtin_trap();
        count += walk(c, depth + 1);
    }
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so reading past the end is caught.
    std::vector<char> text(data, data + size);
    Tesk::cJsonAllocator allocator;
    allocator.init(1024);
    char* errorPos = nullptr;
    const char* errorText = nullptr;
    int errorLine = 0;
    Tesk::sJsonNode* root = Tesk::parseJson(text.data(), text.size(), &errorPos, &errorText, &errorLine, allocator);
    if (root)
        walk(root, 0);
    else if (errorText && (errorPos < text.data() || errorPos > text.data() + text.size() || errorLine < 1))
        __builtin_trap();
    allocator.freeAll();
    return 0;
}
