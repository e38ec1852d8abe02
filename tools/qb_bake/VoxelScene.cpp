/*
 * Turns the text of a scene into one baked model and, if the text asks for one, a picture of the
 * cells that solid things block. bakeVoxelScene drives the work: parseScene fills an sScene, the
 * sources are compiled to Qubicle bytes, then each part is read back from those bytes, meshed,
 * turned, moved and added to the group of its material. The same loop marks cells in out.blocked,
 * which the blocked areas add to and paintWalkMap draws at the end. The groups are joined into one
 * geometry only once their vertex total is known to fit. A failure returns false with a message,
 * and out may then be half filled.
 */
#include "tools/qb_bake/VoxelScene.h"

#include "engine/render/cRenderResources.h"
#include "game/voxel/QubicleFile.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "tools/qb_writer/VoxelSource.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>

namespace tools
{

namespace
{

// Cells along each side of the blocked grid. paintWalkMap derives cell indexes up to 30 from
// kMapSize / 8 = 32 blocks, so change the two sizes together.
constexpr int32_t kGrid = 32;
constexpr int32_t kMapSize = 256;

// One placed matrix. Its points are scaled, then turned by yaw about the vertical axis, then moved
// to x, y, z.
struct sPart
{
    // A key of sScene::sources, not a file name. A part taken from another scene has that scene's
    // file and a slash in front.
    std::string source;
    // Empty when the part line gave no colon; the reader is then passed a null name.
    std::string matrix;
    float scale = 1.0f;
    float x = 0, y = 0, z = 0;
    float yaw = 0; // degrees
    // Its low blocks mark walk cells, provided the scene names a walk map.
    bool solid = false;
    // Not meshed, yet it still blocks cells if it is solid as well.
    bool hidden = false;
    bool onGround = false;
    // The line that error messages name. For a part brought in by footprints it is the line of
    // that command, not the one in the other scene.
    int32_t line = 0;
    std::string material;
};

// Two opposite corners in world units. They may come in either order, since the test sorts them.
struct sBlockedArea
{
    float x0, z0, x1, z1;
};

struct sScene
{
    // The material in force while the lines are read. Each part copies it, so a material line
    // changes only the parts after it.
    std::string material = "voxel_scenery.material";
    std::map<std::string, std::string> sources; // name -> file
    std::vector<sPart> parts;
    std::vector<sBlockedArea> blockedAreas;
    // Empty means that no picture is made and the blocks of solid parts are not examined.
    std::string walkMap;
    // The world place of the centre of cell (0, 0). Cell x grows as world x falls, cell y grows
    // with world z: with originX 10 and a cell of 2, cell x 3 is centred on 4.
    float originX = 0, originZ = 0, cell = 1;
    // World units between the taps of the walk map's softening; 0 keeps it sharp.
    float soften = 0;
};

// Reads one command per line and stops at the first bad one. Without readSource the footprints
// command fails, which is what keeps scenes from including each other without end.
bool parseScene(const std::string& text, sScene& scene, std::string& error, const tReadSource* readSource = nullptr)
{
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        const size_t hash = line.find('#');
        // Cut before the line is split into words, so a comment may also follow a command.
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string command;
        if (!(words >> command))
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (command == "material")
        {
            // The comma expression stores the message and then returns false; the other errors
            // here use the same form.
            if (!(words >> scene.material))
                return error = where + "material needs a name", false;
        }
        else if (command == "source")
        {
            std::string name, file;
            if (!(words >> name >> file))
                return error = where + "source needs a name and a file", false;
            // A name given twice keeps the later file, for earlier parts too, because files are
            // looked up only after the whole text is read.
            scene.sources[name] = file;
        }
        else if (command == "part")
        {
            sPart part;
            std::string name;
            if (!(words >> name >> part.scale >> part.x >> part.y >> part.z) || !(part.scale > 0.0f))
                return error = where + "part needs a source, a scale above 0 and a place", false;
            // "tree:leaf" gives source "tree" and matrix "leaf". With no colon, substr takes the
            // whole name.
            const size_t colon = name.find(':');
            part.source = name.substr(0, colon);
            if (colon != std::string::npos)
                part.matrix = name.substr(colon + 1);
            // A source must therefore be declared above the parts that use it.
            if (!scene.sources.count(part.source))
                return error = where + "unknown source '" + part.source + "'", false;
            std::string word;
            while (words >> word)
            {
                // The flags and the yaw may come in any order after the place; if several numbers
                // are given, the last one is the yaw.
                if (word == "solid")
                    part.solid = true;
                else if (word == "hidden")
                    part.hidden = true;
                else if (word == "onground")
                    part.onGround = true;
                else
                {
                    char* end = nullptr;
                    part.yaw = std::strtof(word.c_str(), &end);
                    // The whole word has to be a number: "90" passes, while "90x" leaves text at
                    // end and is refused.
                    if (end == word.c_str() || *end != '\0')
                        return error = where + "unknown word '" + word + "'", false;
                }
            }
            part.line = number;
            part.material = scene.material;
            scene.parts.push_back(part);
        }
        else if (command == "block")
        {
            sBlockedArea area;
            if (!(words >> area.x0 >> area.z0 >> area.x1 >> area.z1))
                return error = where + "block needs two corners (x z x z)", false;
            scene.blockedAreas.push_back(area);
        }
        else if (command == "footprints")
        {
            std::string file, other;
            sScene footprints;
            std::string otherError;
            if (!(words >> file))
                return error = where + "footprints needs a scene", false;
            if (!readSource || !(*readSource)(file, other))
                return error = where + "cannot read scene " + file, false;
            // The inner call is given no reader, so a scene used for footprints cannot itself use
            // footprints. Its blocked areas and walk map are not carried over.
            if (!parseScene(other, footprints, otherError))
                return error = where + file + ": " + otherError, false;
            // Its sources under names of their own, its solid parts as footprints only.
            for (const auto& [name, source] : footprints.sources)
                scene.sources[file + "/" + name] = source;
            // A copy, because the source, the flag and the line are rewritten before it is added.
            for (sPart part : footprints.parts)
                if (part.solid)
                {
                    // Must match the key made just above, or the part would find no compiled
                    // source.
                    part.source = file + "/" + part.source;
                    part.hidden = true;
                    part.line = number;
                    scene.parts.push_back(part);
                }
        }
        else if (command == "walkmap")
        {
            if (!(words >> scene.walkMap >> scene.originX >> scene.originZ >> scene.cell) || !(scene.cell > 0.0f))
                return error = where + "walkmap needs a file, the grid's origin x and z and a cell size", false;
            std::string option;
            // With no word after the cell size the first test fails and soften stays as it was.
            if (words >> option && (option != "soften" || !(words >> scene.soften) || !(scene.soften > 0.0f)))
                return error = where + "walkmap takes only 'soften' and a distance above 0 after the cell size", false;
        }
        else
            return error = where + "unknown command '" + command + "'", false;
    }
    // This also refuses a footprints scene without parts, though one whose parts are all not solid
    // is accepted and adds nothing.
    if (scene.parts.empty())
        return error = "the scene places no part", false;
    return true;
}

// Callback for the PNG writer. It appends instead of assigning, so the bytes may arrive in several
// pieces; context is the vector to fill.
void appendPng(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The walk map's 8 x 8 blocks of a cell, as the farm reads them back: block column j (from the left)
// is cell x max(30 - j, 0), block row k is cell y max(k - 1, 0). Cell 31 has no block.
// The picture read at texel position (x, y) (texel centres on whole numbers) with bilinear filtering
// and clamped edges, as a GPU reads it.
float bilinearTap(const std::vector<uint8_t>& rgb, float x, float y)
{
    // Reads the first channel only, since the picture is grey and the three are equal.
    const auto texel = [&rgb](int32_t tx, int32_t ty) {
        tx = std::clamp(tx, 0, kMapSize - 1);
        ty = std::clamp(ty, 0, kMapSize - 1);
        return float(rgb[(size_t(ty) * kMapSize + size_t(tx)) * 3]);
    };
    // Floor, not a cast, keeps the weights between 0 and 1 left of the edge: x = -0.5 gives fx =
    // -1 and ax = 0.5, where a cast would give 0 and a weight of -0.5.
    const float fx = std::floor(x), fy = std::floor(y);
    const float ax = x - fx, ay = y - fy;
    const int32_t x0 = int32_t(fx), y0 = int32_t(fy);
    const float top = texel(x0, y0) * (1.0f - ax) + texel(x0 + 1, y0) * ax;
    const float bottom = texel(x0, y0 + 1) * (1.0f - ax) + texel(x0 + 1, y0 + 1) * ax;
    return top * (1.0f - ay) + bottom * ay;
}

// Each texel the mean of nine bilinear taps `step` texels apart around it: the soft shade a lightmap
// shows around what stands on the ground, worked out once here instead of per pixel on screen.
std::vector<uint8_t> softenPicture(const std::vector<uint8_t>& rgb, float step)
{
    // Written to a second picture so that the taps read the sharp one throughout and not texels
    // already softened.
    std::vector<uint8_t> soft(rgb.size());
    for (int32_t y = 0; y < kMapSize; ++y)
        for (int32_t x = 0; x < kMapSize; ++x)
        {
            float sum = 0.0f;
            for (int32_t i = -1; i <= 1; ++i)
                for (int32_t j = -1; j <= 1; ++j)
                    sum += bilinearTap(rgb, float(x) + float(i) * step, float(y) + float(j) * step);
            uint8_t* p = &soft[(size_t(y) * kMapSize + size_t(x)) * 3];
            // A mean of values from 0 to 255 fits a byte. With three of the nine taps on black and
            // six on white it is 6 * 255 / 9 = 170.
            p[0] = p[1] = p[2] = uint8_t(std::lround(sum / 9.0f));
        }
    return soft;
}

// Draws blocked cells black on white and returns the PNG's bytes. The grid is indexed by cell y
// first, then cell x.
std::vector<uint8_t> paintWalkMap(const std::vector<std::vector<uint8_t>>& blocked, float softenTexels)
{
    std::vector<uint8_t> rgb(size_t(kMapSize) * kMapSize * 3, 255);
    for (int32_t k = 0; k < kMapSize / 8; ++k)
        for (int32_t j = 0; j < kMapSize / 8; ++j)
        {
            // Cell (5, 5) is drawn at column 25, row 6: texels 200 to 207 across and 48 to 55
            // down. The clamps repeat cell 0 in columns 30 and 31 and in rows 0 and 1.
            const int32_t cx = std::max(30 - j, 0);
            const int32_t cy = std::max(k - 1, 0);
            if (!blocked[size_t(cy)][size_t(cx)])
                continue;
            for (int32_t y = k * 8; y < k * 8 + 8; ++y)
                for (int32_t x = j * 8; x < j * 8 + 8; ++x)
                {
                    uint8_t* p = &rgb[(size_t(y) * kMapSize + size_t(x)) * 3];
                    p[0] = p[1] = p[2] = 0;
                }
        }
    if (softenTexels > 0.0f)
        rgb = softenPicture(rgb, softenTexels);
    std::vector<uint8_t> png;
    stbi_write_png_to_func(&appendPng, &png, kMapSize, kMapSize, 3, rgb.data(), kMapSize * 3);
    return png;
}

} // namespace

bool bakeVoxelScene(const std::string& sceneText, const tReadSource& readSource, const std::string& modelName,
                    const std::string& geometryName, sBakedScene& out, std::string& error)
{
    // Drops what an earlier bake left in out, since the face counts below are added to.
    out = sBakedScene();
    sScene scene;
    if (!parseScene(sceneText, scene, error, &readSource))
        return false;

    // Each source compiled once, as the build's other voxel models are: through a Qubicle file.
    std::map<std::string, std::vector<uint8_t>> files;
    // This covers sources that no part uses, so a broken one fails the bake even then.
    for (const auto& [name, file] : scene.sources)
    {
        std::string text;
        if (!readSource(file, text))
            return error = "cannot read source " + file, false;
        std::vector<sQubicleMatrix> matrices;
        std::string sourceError;
        if (!compileVoxelSource(text, matrices, sourceError))
            return error = file + ": " + sourceError, false;
        files[name] = writeQubicle(matrices, false);
    }

    // Made even without a walk map, as blocked areas mark cells in either case.
    out.blocked.assign(kGrid, std::vector<uint8_t>(kGrid, 0));
    // The faces by material (in the order the materials come), each opaque and glass apart.
    struct sGroup
    {
        std::string material;
        sVoxelMeshData opaque;
        sVoxelMeshData glass;
    };
    // A vector searched by name, because a map would sort the materials and change the order of
    // the meshes.
    std::vector<sGroup> groups;
    cVoxelDesc desc;
    for (const sPart& part : scene.parts)
    {
        // The entry exists: parseScene accepts only parts whose source is listed, and each listed
        // source was compiled above.
        const std::vector<uint8_t>& qb = files[part.source];
        std::unique_ptr<cVoxelVolume> volume(desc.readQubicleVolume(qb.data(), qb.size(), part.source.c_str(),
                                                                    part.matrix.empty() ? nullptr : part.matrix.c_str(),
                                                                    false, false));
        const std::string where = "line " + std::to_string(part.line) + ": ";
        // A matrix that is not found shows up as a volume of size 0, not as a null pointer.
        if (!volume || volume->getSizeX() == 0)
            return error = where + "no matrix '" + part.matrix + "' in " + part.source, false;
        if (part.onGround)
        {
            // The downward faces of the lowest blocks lie on the ground.
            uint32_t* words = volume->getVoxels();
            // Walks the layer y = 0, in a layout where x runs fastest, then y, then z. In a volume
            // 4 wide and 3 high, i = 6 is x 2, z 1, at word 2 + 4 * 3 * 1 = 14. The bits must be
            // cleared before meshing to have an effect.
            for (size_t i = 0; i < size_t(volume->getSizeX()) * size_t(volume->getSizeZ()); ++i)
            {
                const size_t x = i % size_t(volume->getSizeX()), z = i / size_t(volume->getSizeX());
                words[x + size_t(volume->getSizeX()) * size_t(volume->getSizeY()) * z] &= ~voxelFaceBit(3);
            }
        }
        sVoxelMeshData mesh;
        // Scenes are never edited: their faces are merged wherever the picture stays the same.
        if (!part.hidden && !buildVoxelBodyMesh(*volume, part.scale, mesh, kVoxelMeshMerge))
            return error = where + "too many faces to mesh", false;
        // Parts with the same source and matrix share one count. Without a matrix the name ends in
        // a colon, as in "tree:".
        const std::string name = part.source + ":" + part.matrix;
        auto counted = std::find_if(out.facesBySource.begin(), out.facesBySource.end(),
                                    [&name](const auto& entry) { return entry.first == name; });
        if (counted == out.facesBySource.end())
            counted = out.facesBySource.insert(out.facesBySource.end(), {name, 0});
        // A hidden part is still listed, adding 0.
        counted->second += part.hidden ? 0 : mesh.faceCount();

        const float c = std::cos(part.yaw * 3.14159265f / 180.0f);
        const float s = std::sin(part.yaw * 3.14159265f / 180.0f);
        // Takes a point already scaled. At a yaw of 90 (c = 0, s = 1) the part's +x points to
        // world -z and its +z to world +x.
        const auto place = [&](float x, float z, float& wx, float& wz) {
            wx = part.x + x * c + z * s;
            wz = part.z - x * s + z * c;
        };
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&part](const sGroup& g) { return g.material == part.material; });
        if (group == groups.end())
            group = groups.insert(groups.end(), sGroup{part.material, {}, {}});
        // Opaque faces first, then glass, each into its own stream.
        for (int32_t pass = 0; pass < 2; ++pass)
        {
            sVoxelMeshData& to = pass == 0 ? group->opaque : group->glass;
            // The mesh holds its opaque faces first, so the glass ones start at opaqueFaces.
            const int32_t first = pass == 0 ? 0 : mesh.opaqueFaces;
            const int32_t count = pass == 0 ? mesh.opaqueFaces : mesh.glassFaces;
            for (int32_t f = first; f < first + count; ++f)
            {
                // Indices are moved from the mesh's numbering to the stream's: with from = 40 and
                // base = 100, index 42 becomes 102.
                const uint32_t base = uint32_t(to.positions.size() / 3);
                const uint32_t from = mesh.faceVertexStart[size_t(f)];
                for (uint32_t v = from; v < mesh.faceVertexStart[size_t(f) + 1]; ++v)
                {
                    const float* p = &mesh.positions[size_t(v) * 3];
                    float wx = 0, wz = 0;
                    place(p[0], p[2], wx, wz);
                    to.positions.insert(to.positions.end(), {wx, p[1] + part.y, wz});
                    // Turned like the positions but not moved. Rounding avoids the loss a plain
                    // cast would cause by cutting toward zero.
                    const int16_t* n = &mesh.normals[size_t(v) * 3];
                    to.normals.insert(to.normals.end(), {int16_t(std::lround(n[0] * c + n[2] * s)), n[1],
                                                         int16_t(std::lround(-n[0] * s + n[2] * c))});
                    to.texCoords0.insert(to.texCoords0.end(),
                                         {mesh.texCoords0[size_t(v) * 2], mesh.texCoords0[size_t(v) * 2 + 1]});
                    to.texCoords1.insert(to.texCoords1.end(),
                                         {mesh.texCoords1[size_t(v) * 2], mesh.texCoords1[size_t(v) * 2 + 1]});
                }
                for (uint32_t i = mesh.faceIndexStart[size_t(f)]; i < mesh.faceIndexStart[size_t(f) + 1]; ++i)
                    to.indices.push_back(base + mesh.indices[i] - from);
                (pass == 0 ? to.opaqueFaces : to.glassFaces)++;
            }
        }

        // The whole scene is parsed by now, so the walkmap line may stand below the parts it
        // applies to.
        if (!part.solid || scene.walkMap.empty())
            continue;
        // The low blocks of a solid part block the cells their centres fall in.
        const uint32_t* words = volume->getVoxels();
        for (int32_t z = 0; z < volume->getSizeZ(); ++z)
            for (int32_t y = 0; y < volume->getSizeY(); ++y)
                for (int32_t x = 0; x < volume->getSizeX(); ++x)
                {
                    const uint32_t word = words[size_t(x) + size_t(volume->getSizeX()) *
                                                                (size_t(y) + size_t(volume->getSizeY()) * size_t(z))];
                    if ((word & 0xFF000000u) == 0)
                        continue;
                    // The height of the block's centre: y 3 at origin 0, scale 0.5 and part.y 0
                    // gives 1.75. Blocks centred at or above the limit leave the cell open, so one
                    // can walk beneath them.
                    const float ly = (float(y + volume->getOriginY()) + 0.5f) * part.scale + part.y;
                    if (ly >= kWalkBlockHeight)
                        continue;
                    float wx = 0, wz = 0;
                    place((float(x + volume->getOriginX()) + 0.5f) * part.scale,
                          (float(z + volume->getOriginZ()) + 0.5f) * part.scale, wx, wz);
                    // Cell centres lie on whole numbers, hence rounding and not floor: originX 10,
                    // a cell of 2 and wx 4.6 give 2.7, so cell 3.
                    const long cx = std::lround((scene.originX - wx) / scene.cell);
                    const long cy = std::lround((wz - scene.originZ) / scene.cell);
                    // Blocks outside the grid are ignored. The test comes before the cast to
                    // size_t, which would turn a negative cell into a huge index.
                    if (cx >= 0 && cx < kGrid && cy >= 0 && cy < kGrid)
                        out.blocked[size_t(cy)][size_t(cx)] = 1;
                }
    }

    // Cells whose centres lie in a blocked area.
    for (const sBlockedArea& area : scene.blockedAreas)
        for (int32_t cy = 0; cy < kGrid; ++cy)
            for (int32_t cx = 0; cx < kGrid; ++cx)
            {
                // The reverse of the rounding used for blocks. A centre exactly on the area's edge
                // counts as inside.
                const float x = scene.originX - scene.cell * float(cx);
                const float z = scene.originZ + scene.cell * float(cy);
                if (x >= std::min(area.x0, area.x1) && x <= std::max(area.x0, area.x1) &&
                    z >= std::min(area.z0, area.z1) && z <= std::max(area.z0, area.z1))
                    out.blocked[size_t(cy)][size_t(cx)] = 1;
            }

    // Per material one mesh of its opaque faces and one of its glass faces, in one geometry.
    int32_t faces = 0;
    size_t vertices = 0;
    for (const sGroup& group : groups)
    {
        faces += group.opaque.opaqueFaces + group.glass.glassFaces;
        vertices += (group.opaque.positions.size() + group.glass.positions.size()) / 3;
    }
    // Checked before anything is joined or written. The message lists the faces per source and
    // matrix, to show which parts cost the most.
    if (vertices > kMaxSceneVertices)
    {
        error = std::to_string(faces) + " faces of " + std::to_string(vertices) + " vertices, more than the " +
                std::to_string(kMaxSceneVertices) + " vertices a model may have:";
        for (const auto& [name, count] : out.facesBySource)
            error += " " + name + " " + std::to_string(count);
        return false;
    }
    sVoxelMeshData all;
    std::vector<Tesk::sMeshDesc> meshes;
    for (const sGroup& group : groups)
        for (const sVoxelMeshData* part : {&group.opaque, &group.glass})
        {
            // Each stream counts only its own kind of face, so one of the two terms is 0. An empty
            // stream, such as that of a material used by hidden parts only, gets no mesh.
            const int32_t count = part->opaqueFaces + part->glassFaces;
            if (count == 0)
                continue;
            // Indices count from the start of the joined geometry, not of the mesh, so each
            // stream's are raised by the vertices before it.
            const uint32_t base = uint32_t(all.positions.size() / 3);
            const int32_t start = int32_t(all.indices.size());
            all.positions.insert(all.positions.end(), part->positions.begin(), part->positions.end());
            all.normals.insert(all.normals.end(), part->normals.begin(), part->normals.end());
            all.texCoords0.insert(all.texCoords0.end(), part->texCoords0.begin(), part->texCoords0.end());
            all.texCoords1.insert(all.texCoords1.end(), part->texCoords1.begin(), part->texCoords1.end());
            for (uint32_t index : part->indices)
                all.indices.push_back(base + index);
            // The last vertex is inclusive: 40 vertices from base 100 span 100 to 139.
            meshes.emplace_back(kDefaultBakeMeshName, group.material, start, int32_t(part->indices.size()),
                                int32_t(base), int32_t(base + part->positions.size() / 3) - 1, 0);
        }
    out.model.geometry =
        Tesk::writeBuiltGeometry(int(all.positions.size() / 3), int(all.indices.size()), all.positions.data(),
                                 all.indices.data(), all.normals.data(), all.texCoords0.data(), all.texCoords1.data());
    out.model.modelText = Tesk::writeBuiltModel(modelName, geometryName.c_str(), meshes.data(), int(meshes.size()));
    out.model.faces = faces;
    // The softening distance is turned from world units into texels: 0.5 with a cell of 2 is 0.5 *
    // 8 / 2 = 2 texels. The picture and its file name are handed back; nothing is written to disk
    // here.
    if (!scene.walkMap.empty())
    {
        out.walkMapFile = scene.walkMap;
        // A cell is 8 texels across.
        out.walkMapPng = paintWalkMap(out.blocked, scene.soften * 8.0f / scene.cell);
    }
    return true;
}

} // namespace tools
