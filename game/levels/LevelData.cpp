/*
 * Turns JSON text into node trees and plain values, and checks or converts what level data
 * supplies before other code uses it. loadJsonFile fetches the bytes and leaves the parsing to
 * parseJsonText, adding the log line and the optional report. Callers then read nodes through
 * jsonText and jsonNumber, which answer with a default instead of failing. The text buffer belongs
 * to the caller and must stay alive and unchanged as long as the tree is used.
 */
#include "game/levels/LevelData.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::string jsonText(const Tesk::sJsonNode* node)
{
    if (node == nullptr || node->value == nullptr)
        return std::string();
    switch (node->type)
    {
    case Tesk::sJsonNode::kString:
    case Tesk::sJsonNode::kInt:
    case Tesk::sJsonNode::kFloat:
    case Tesk::sJsonNode::kBool:
        // Builds a std::string from the characters, so the result outlives the parse buffer.
        return node->value;
    default:
        return std::string();
    }
}

float jsonNumber(const Tesk::sJsonNode* node)
{
    if (node == nullptr || node->value == nullptr)
        return 0.0f;
    // A quoted number counts too: the string "2.5" gives 2.5, and text atof cannot convert gives
    // 0.
    if (node->type == Tesk::sJsonNode::kString || node->type == Tesk::sJsonNode::kInt ||
        node->type == Tesk::sJsonNode::kFloat)
        return float(std::atof(node->value));
    return 0.0f;
}

const Tesk::sJsonNode* parseJsonText(const char* bytes, size_t size, std::vector<char>& text,
                                     Tesk::cJsonAllocator& allocator, std::string& problem)
{
    if (bytes == nullptr || size == 0)
    {
        problem = "empty";
        return nullptr;
    }
    // The parser ends the input at its last byte: one more, so the text's last character stays.
    text.assign(bytes, bytes + size);
    text.push_back('\0');
    allocator.init(1024);
    const char* error = nullptr;
    int line = 0;
    const Tesk::sJsonNode* root = Tesk::parseJson(text.data(), text.size(), nullptr, &error, &line, allocator);
    if (root == nullptr)
        problem = error != nullptr ? "not JSON (line " + std::to_string(line) + ": " + error + ")" : "empty";
    return root;
}

const Tesk::sJsonNode* loadJsonFile(const std::string& path, std::vector<char>& text, Tesk::cJsonAllocator& allocator,
                                    std::string* problem)
{
    Tesk::cFileManager* files = Tesk::cFileManager::mSingleton;
    if (files == nullptr)
        return nullptr;
    Tesk::cSmartPtr<Tesk::cFile> file = files->openFile(path);
    std::string what;
    const Tesk::sJsonNode* root = nullptr;
    if (!file->isLoaded())
        what = "missing";
    else
        root = parseJsonText(reinterpret_cast<const char*>(file->getData()), size_t(std::max(file->getSize(), 0)), text,
                             allocator, what);
    if (root == nullptr)
    {
        Tesk::logMessage(Tesk::kLogWarning, "Level data %s: %s", path.c_str(), what.c_str());
        if (problem != nullptr)
            *problem = what;
    }
    return root;
}

bool isDataRelativePath(const std::string& path, const char* what)
{
    bool ok =
        !path.empty() && path[0] != '/' && path.find('\\') == std::string::npos && path.find('\0') == std::string::npos;
    // Compares whole parts between slashes, so "a/../b" is refused at its second part while
    // "a..b/c" passes.
    for (size_t start = 0; ok && start <= path.size();)
    {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (path.compare(start, slash - start, "..") == 0)
            ok = false;
        start = slash + 1;
    }
    if (!ok)
        Tesk::logMessage(Tesk::kLogWarning, "%s is not a name inside the data folder: '%s'", what, path.c_str());
    return ok;
}

Tesk::float4 rebuildNodeRotation(float x, float y, float z)
{
    Tesk::float4 q{x, y, z, 1.0f - std::fabs(x) - std::fabs(y) - std::fabs(z)};
    // Very large finite components overflow to infinity in the dot product, and the check below
    // then yields the identity.
    const float length = std::sqrt(Tesk::dot(q, q));
    // Damaged data must not hand NaN or a zero quaternion to actors and bodies.
    if (!std::isfinite(length) || length < 1e-6f)
        return Tesk::float4{0.0f, 0.0f, 0.0f, 1.0f};
    return Tesk::float4{q.x / length, q.y / length, q.z / length, q.w / length};
}

Tesk::float3 packNodeRotation(const Tesk::float4& rotation)
{
    Tesk::float4 q = rotation;
    // w is not stored and comes back as 1 minus the other sizes, so its sign would be lost.
    // Negating all four components keeps the same rotation and makes w positive.
    if (q.w < 0.0f)
        q = Tesk::float4{-q.x, -q.y, -q.z, -q.w};
    const float sum = q.w + std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z);
    // Three zeros rebuild to w = 1, the identity.
    if (!std::isfinite(sum) || sum < 1e-6f)
        return Tesk::float3{0.0f, 0.0f, 0.0f};
    // For (0, 0.707, 0, 0.707) the sum is 1.414 and (0, 0.5, 0) is stored; rebuilding gets w = 0.5
    // and normalises back to 0.707 each.
    return Tesk::float3{q.x / sum, q.y / sum, q.z / sum};
}
