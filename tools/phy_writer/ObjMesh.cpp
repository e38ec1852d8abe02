/*
 * Turns OBJ text into a triangle mesh in one pass over its lines. Each line is split into a
 * keyword and arguments; "v" adds a vertex and "f" adds triangles whose corners are checked
 * against the vertices read so far, so a vertex must come before the faces that use it. The first
 * bad line ends the parse.
 */
#include "tools/phy_writer/ObjMesh.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace tools
{

namespace
{
// The whole token must be a number: strtof stops at the first character it can't use, so "1x"
// leaves end short of the terminator.
bool parseFloat(const std::string& token, float& value)
{
    char* end = nullptr;
    value = std::strtof(token.c_str(), &end);
    return !token.empty() && end && *end == '\0';
}

// A face corner: the vertex index before any '/', resolved against the vertices read so far.
bool parseCorner(const std::string& token, int vertexCount, int32_t& index)
{
    const std::string head = token.substr(0, token.find('/'));
    char* end = nullptr;
    const long v = std::strtol(head.c_str(), &end, 10);
    if (head.empty() || !end || *end != '\0' || v == 0)
        return false;
    // With four vertices read, 1 becomes 0 and -1 becomes 4 - 1 = 3. Zero was refused above, as
    // OBJ has no such index.
    const long resolved = v > 0 ? v - 1 : vertexCount + v;
    if (resolved < 0 || resolved >= vertexCount)
        return false;
    index = int32_t(resolved);
    return true;
}
} // namespace

bool parseObjMesh(const std::string& text, Tesk::sMeshData& out, std::string& error)
{
    Tesk::sMeshData mesh;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::vector<std::string> args;
        for (std::string w; words >> w;)
            args.push_back(w);
        if (kind == "v")
        {
            float xyz[3];
            if (args.size() < 3 || !parseFloat(args[0], xyz[0]) || !parseFloat(args[1], xyz[1]) ||
                !parseFloat(args[2], xyz[2]))
            {
                error = "line " + std::to_string(number) + ": bad vertex";
                return false;
            }
            mesh.vertices.push_back(btVector3(xyz[0], xyz[1], xyz[2]));
        }
        else if (kind == "f")
        {
            std::vector<int32_t> corners(args.size());
            bool ok = args.size() >= 3;
            for (size_t i = 0; ok && i < args.size(); ++i)
                ok = parseCorner(args[i], mesh.vertices.size(), corners[i]);
            if (!ok)
            {
                error = "line " + std::to_string(number) + ": bad face";
                return false;
            }
            // Every triangle shares the first corner, so corners a b c d give a b c and a c d.
            for (size_t i = 1; i + 1 < corners.size(); ++i)
                mesh.indices.insert(mesh.indices.end(), {corners[0], corners[i], corners[i + 1]});
        }
    }
    if (mesh.indices.empty())
    {
        error = "no faces";
        return false;
    }
    // Reached only on success, so a failed parse leaves the caller's mesh untouched.
    out = mesh;
    return true;
}

} // namespace tools
