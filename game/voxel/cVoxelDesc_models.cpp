/*
 * Turns voxel volumes and terrain face lists into drawable models. Each build declares an emptied
 * model, uploads the mesh as a geometry resource, prepares materials and then describes the mesh
 * parts to the model by index and vertex range. The resources are tied together only by names
 * derived from the model's name, and the update path uses the same names to find what an earlier
 * build made. A model therefore has to be created once before its vertices can be updated in
 * place.
 */
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <string>
#include <vector>

namespace
{
const char* const kBodyMaterial = "voxel_diff2anim_ao.material";
const char* const kGlassMaterial = "voxel_diff2anim_ao_at.material";
const char* const kPlainMaterial = "voxel_diff_ao.material";
const char* const kTerrainMaterial = "voxel_tex_diff.material";
const char* const kNoiseTexture = "vehicles/Common/noise.png";
const char* const kGlassTexture = "vehicles/Common/glass.png";

// A model declared by name, emptied when it was built before so it can be built again.
Tesk::cRenderResourceModel declareEmptyModel(const char* name)
{
    Tesk::cRenderResourceModel model(name != nullptr ? name : "", 0);
    if (model.isLoaded())
        model.unload();
    return model;
}

void buildGeometry(const std::string& name, const sVoxelMeshData& mesh)
{
    Tesk::cRenderResourceGeometry geometry(name.c_str(), 0);
    if (geometry.isLoaded())
        geometry.unload();
    // Positions hold three floats per vertex, so 72 floats are passed as 24 vertices.
    geometry.build(int(mesh.positions.size() / 3), int(mesh.indices.size()), mesh.positions.data(), mesh.indices.data(),
                   mesh.normals.data(), mesh.texCoords0.data(), mesh.texCoords1.data());
}

Tesk::cRenderResourceMaterial loadedMaterial(const char* name)
{
    Tesk::cRenderResourceMaterial material(name, 0);
    material.loadFromFile();
    return material;
}

// The body's own copy of a shared material: every body keeps its colour table in its own palette
// texture, so two bodies whose tables differ can be drawn in one frame.
Tesk::cRenderResourceMaterial privateMaterial(const Tesk::cRenderResourceMaterial& shared, const std::string& name)
{
    // A copy left by an earlier build is returned as it stands, and `shared` is then ignored; only
    // a new copy starts from the shared material's settings.
    if (H3DRes existing = h3dFindResourceByName(H3DResTypes::Material, name.c_str()))
        return Tesk::cRenderResourceMaterial(existing);
    return Tesk::cRenderResourceMaterial(shared.clone(name.c_str()));
}

// Only finds or creates the texture; callers must follow with uploadColorTable to put the current
// table into it.
Tesk::cRenderResourceTexture privatePalette(const std::string& name)
{
    if (H3DRes existing = h3dFindResourceByName(H3DResTypes::Texture, name.c_str()))
        return Tesk::cRenderResourceTexture(existing);
    return Tesk::cRenderResourceTexture(name.c_str(), kColorTableEntries, kColorTableFrames, 4);
}
} // namespace

Tesk::cRenderResourceModel cVoxelDesc::createVoxelModel(const cVoxelVolume* volume, const char* name, float scale)
{
    sVoxelMeshData mesh;
    // The null test has to come first, since the later conditions dereference the volume. A
    // rejected volume still yields a declared model, and one already built under that name is
    // emptied.
    if (volume == nullptr || volume->getPaletteOwner() != nullptr || !buildVoxelBodyMesh(*volume, scale, mesh))
        return declareEmptyModel(name);
    return createVoxelModel(*volume, name, mesh);
}

// Rewrites vertices inside the geometry that createVoxelModel made. Indices and mesh parts are not
// touched, so the mesh must keep the vertex layout and face counts of that build. False means no
// such geometry exists; a skipped range does not change the result.
bool cVoxelDesc::updateVoxelModel(const cVoxelVolume& volume, const char* name, const sVoxelMeshData& mesh,
                                  const std::vector<sVoxelVertexRange>& ranges)
{
    const std::string modelName = name != nullptr ? name : "";
    const H3DRes found = h3dFindResourceByName(H3DResTypes::Geometry, (modelName + "_geom").c_str());
    if (found == 0)
        return false;
    Tesk::cRenderResourceGeometry geometry(found);
    for (const sVoxelVertexRange& r : ranges)
    {
        const size_t v = r.first;
        // With 24 vertices (72 floats), first 20 and count 4 end exactly at 72 and pass, while
        // count 5 reaches 75 and is skipped. Only positions are measured, so the other arrays must
        // cover the same vertices.
        if (r.count == 0 || (v + r.count) * 3 > mesh.positions.size())
            continue;
        geometry.updateVertices(int(r.first), int(r.count), &mesh.positions[v * 3], &mesh.normals[v * 3],
                                &mesh.texCoords0[v * 2], &mesh.texCoords1[v * 2]);
    }
    if (const uint32_t* table = volume.getColorTable())
    {
        uploadColorTable(table);
        // The suffix must match the one in createVoxelModel, or the upload would miss the texture
        // the model's materials sample.
        Tesk::cRenderResourceTexture palette = privatePalette(modelName + "#palette");
        uploadColorTable(table, palette);
    }
    return true;
}

Tesk::cRenderResourceModel cVoxelDesc::createVoxelModel(const cVoxelVolume& volume, const char* name,
                                                        const sVoxelMeshData& mesh)
{
    Tesk::cRenderResourceModel model = declareEmptyModel(name);
    const std::string modelName = model.getName();
    const std::string geometryName = modelName + "_geom";
    buildGeometry(geometryName, mesh);

    Tesk::cRenderResourceTexture sharedPalette(kPaletteTextureName, 4);
    Tesk::cRenderResourceTexture noise(kNoiseTexture, 0);
    const uint32_t* table = volume.getColorTable();
    // Without a colour table both parts keep this shared plain material; with one, both names are
    // replaced below.
    std::string opaqueName = kPlainMaterial, glassName = kPlainMaterial;
    // Held until the model has taken its own references.
    std::vector<Tesk::cRenderResourceMaterial> materials;
    if (table != nullptr)
    {
        Tesk::cRenderResourceMaterial body = loadedMaterial(kBodyMaterial);
        body.setSampler("albedoMap", noise.getHandle(), -1, true);
        body.setSampler("colorMap", sharedPalette.getHandle(), -1, true);
        Tesk::cRenderResourceMaterial glass = loadedMaterial(kGlassMaterial);
        Tesk::cRenderResourceTexture glassTexture(kGlassTexture, 0);
        glass.setSampler("albedoMap", glassTexture.getHandle(), -1, true);
        glass.setSampler("colorMap", sharedPalette.getHandle(), -1, true);
        uploadColorTable(table);

        // A model named "car" gets "car#voxel_diff2anim_ao.material", which keeps its copy apart
        // from those of other models.
        opaqueName = modelName + "#" + kBodyMaterial;
        glassName = modelName + "#" + kGlassMaterial;
        Tesk::cRenderResourceTexture palette = privatePalette(modelName + "#palette");
        uploadColorTable(table, palette);
        materials.push_back(privateMaterial(body, opaqueName));
        materials.push_back(privateMaterial(glass, glassName));
        // Runs for reused copies as well as new ones, and replaces only the colour map, leaving
        // the albedo map alone.
        for (Tesk::cRenderResourceMaterial& copy : materials)
            copy.setSampler("colorMap", palette.getHandle(), -1, true);
    }
    else
    {
        Tesk::cRenderResourceMaterial plain = loadedMaterial(kPlainMaterial);
        plain.setSampler("albedoMap", noise.getHandle(), -1, true);
    }

    std::vector<Tesk::sMeshDesc> meshes;
    // Each face takes 6 indices and 4 vertices, with opaque faces stored before glass. For o = 3
    // and g = 2, the opaque part has 18 indices from 0 over vertices 0 to 11, and the glass part
    // 12 indices from 18 over vertices 12 to 19. A part without faces is left out, as its last
    // vertex would fall before its first.
    const int32_t o = mesh.opaqueFaces, g = mesh.glassFaces;
    if (o >= 1)
        meshes.emplace_back("voxel_mesh", opaqueName, 0, 6 * o, 0, 4 * o - 1, 0);
    if (g >= 1)
        meshes.emplace_back("voxel_mesh", glassName, 6 * o, 6 * g, 4 * o, 4 * (o + g) - 1, 0);
    model.build(geometryName.c_str(), meshes.data(), int(meshes.size()));
    return model;
}

Tesk::cRenderResourceModel cVoxelDesc::createTerrainModel(const sVoxelFaceList* list, const char* name, float scale)
{
    Tesk::cRenderResourceModel model = declareEmptyModel(name);
    if (list == nullptr || list->paletteOwner == nullptr)
        return model;
    sVoxelMeshData mesh;
    buildVoxelTerrainMesh(*list, *this, scale, mesh);
    const std::string geometryName = model.getName() + "_geom";
    buildGeometry(geometryName, mesh);

    Tesk::cRenderResourceMaterial material = loadedMaterial(kTerrainMaterial);
    // The mesh refers to this material by its shared name, with no copy per model, so the atlas
    // set here applies to whatever else draws with it.
    if (!mAtlasTexture.empty())
    {
        Tesk::cRenderResourceTexture atlas(mAtlasTexture.c_str(), 0);
        material.setSampler("albedoMap", atlas.getHandle(), -1, true);
    }

    // A segment without visible faces has no geometry to draw from.
    const int32_t count = mesh.opaqueFaces;
    const Tesk::sMeshDesc meshDesc("voxel_mesh", kTerrainMaterial, 0, 6 * count, 0, 4 * count - 1, 0);
    model.build(geometryName.c_str(), &meshDesc, count > 0 ? 1 : 0);
    return model;
}
