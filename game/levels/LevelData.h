#pragma once

#include "engine/core/VectorMath.h"
#include "engine/core/cJson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tesk
{
class cJsonAllocator;
}

// Reading rules shared by the level's JSON files (project, packages, themes, environments) and the
// checks on names that level data turns into file paths.

// The text of a string, number or boolean node (numbers keep their characters); "" for a missing,
// null, object or array node.
std::string jsonText(const Tesk::sJsonNode* node);
// A string, integer or float node converted from its decimal text (atof); 0 for anything else.
float jsonNumber(const Tesk::sJsonNode* node);

// Reads a game file through the file manager and parses it as JSON into `text` (which holds the
// bytes the tree points into) with the allocator; null when the file is missing, empty or broken:
// then "Level data <path>: <what is wrong>" is logged and `problem` (when given) says what.
// Without a file manager nothing can be read.
const Tesk::sJsonNode* loadJsonFile(const std::string& path, std::vector<char>& text, Tesk::cJsonAllocator& allocator,
                                    std::string* problem = nullptr);
// The same over text in memory (a copy is kept in `text`), without logging.
const Tesk::sJsonNode* parseJsonText(const char* bytes, size_t size, std::vector<char>& text,
                                     Tesk::cJsonAllocator& allocator, std::string& problem);

// Whether a name from data may be used as a path inside the data folder and packages: not empty,
// not absolute, no ".." part, no backslash or NUL. Logs a refusal (level 4) naming `what`.
bool isDataRelativePath(const std::string& path, const char* what);

// The rotation of a placed node from the three stored components: w = 1 - |x| - |y| - |z|, then
// normalised; the identity for components that are not finite or give no direction.
Tesk::float4 rebuildNodeRotation(float x, float y, float z);
// The three components to store for a rotation so that rebuildNodeRotation gives it back: the
// quaternion turned to w >= 0 and scaled so that w + |x| + |y| + |z| = 1.
Tesk::float3 packNodeRotation(const Tesk::float4& rotation);
