/*
 * Gives the parser a writable copy of the input, since parsing rewrites its text, then follows the
 * resulting tree and looks up one member. Inputs above 1 MiB are skipped.
 */
#include "engine/sjson/sjson.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Parses arbitrary bytes and walks the whole tree, so every pointer the parse produced is read.
namespace
{
size_t walk(Horde3D::JsonValue value, int depth)
{
    size_t count = 1;
    if (value.getTag() == Horde3D::JSON_STRING)
        count += std::strlen(value.toString());
    if (depth > 40)
        return count;
    bool object = value.getTag() == Horde3D::JSON_OBJECT;
    for (Horde3D::JsonNode* node = Horde3D::toNode(value); node != nullptr; node = node->next)
    {
        // Array nodes are allocated without room for id, so id may be read only when the container
        // is an object.
        if (object && node->key != nullptr)
            count += std::strlen(node->key) + (node->id != nullptr ? std::strlen(node->id) : 0);
        count += walk(node->value, depth + 1);
    }
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<char> text(data, data + size);
    Horde3D::JsonDocument doc;
    Horde3D::JsonValue root = doc.parse(text.data(), int32_t(text.size()));
    if (!root.isNull())
    {
        walk(root, 0);
        Horde3D::jsonFindMember(root, "Model");
    }
    return 0;
}
