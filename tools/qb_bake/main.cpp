// qb_bake INPUT.qb DATA_DIR NAME [--matrix M] [--scale S] [--material MAT] [--mesh NODE] [--repeat-z]
// [--open] [--chunk CELLS] [--hide DIRECTION]...: meshes a matrix of a Qubicle file into
// DATA_DIR/NAME.h3d (the model, named NAME.h3d) and DATA_DIR/NAME.geo (its geometry), for voxel props
// and cars that are not edited in the game. Scale: world units per voxel (default 0.125); material:
// what the model draws with (default voxel_diff_ao.material); mesh: the name of its mesh nodes
// (default voxel_mesh); the rest as tools::sBakeOptions tells (repeat-z, open, chunk cells, hidden
// directions: +x, -x, +y, -y, +z or -z).
// qb_bake --scene SCENE DATA_DIR NAME: the voxel sources a scene places (VoxelScene.h) baked into
// one model, and its walk map when it asks for one.
#include "tools/qb_bake/VoxelBake.h"
#include "tools/qb_bake/VoxelScene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
bool writeFile(const std::filesystem::path& path, const void* data, size_t size)
{
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}
} // namespace

bool readText(const std::filesystem::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int bakeScene(const char* scenePath, const char* dataDir, const std::string& name)
{
    std::string text;
    if (!readText(scenePath, text))
    {
        std::fprintf(stderr, "qb_bake: cannot read %s\n", scenePath);
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::path(scenePath).parent_path();
    tools::sBakedScene baked;
    std::string error;
    const auto read = [&folder](const std::string& file, std::string& source) {
        return readText(folder / file, source);
    };
    if (!tools::bakeVoxelScene(text, read, name + ".h3d", name + ".geo", baked, error))
    {
        std::fprintf(stderr, "qb_bake: %s: %s\n", scenePath, error.c_str());
        return 1;
    }
    const std::filesystem::path base = std::filesystem::path(dataDir) / name;
    bool written = writeFile(base.string() + ".h3d", baked.model.modelText.data(), baked.model.modelText.size()) &&
                   writeFile(base.string() + ".geo", baked.model.geometry.data(), baked.model.geometry.size());
    if (written && !baked.walkMapFile.empty())
        written = writeFile(std::filesystem::path(dataDir) / baked.walkMapFile, baked.walkMapPng.data(),
                            baked.walkMapPng.size());
    if (!written)
    {
        std::fprintf(stderr, "qb_bake: cannot write %s\n", base.c_str());
        return 1;
    }
    std::printf("qb_bake: %s: %d faces (", name.c_str(), baked.model.faces);
    for (const auto& [source, faces] : baked.facesBySource)
        std::printf(" %s %d", source.c_str(), faces);
    std::printf(" )\n");
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--scene") == 0)
        return bakeScene(argv[2], argv[3], argv[4]);
    std::string matrix;
    tools::sBakeOptions options;
    float scale = 0.125f;
    bool ok = argc >= 4;
    for (int i = 4; ok && i < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--repeat-z" || option == "--open")
        {
            (option == "--open" ? options.open : options.repeatsAlongZ) = true;
            --i;
        }
        else if (i + 1 >= argc)
            ok = false;
        else if (option == "--matrix")
            matrix = argv[i + 1];
        else if (option == "--scale")
            ok = (scale = std::strtof(argv[i + 1], nullptr)) > 0.0f;
        else if (option == "--material")
            options.material = argv[i + 1];
        else if (option == "--mesh")
            ok = (options.meshName = argv[i + 1]).size() > 0;
        else if (option == "--chunk")
            ok = (options.chunkCells = std::atoi(argv[i + 1])) > 0;
        else if (option == "--hide")
        {
            const uint32_t bit = tools::bakeDirectionBit(argv[i + 1]);
            options.hiddenDirections |= bit;
            ok = bit != 0;
        }
        else
            ok = false;
    }
    if (!ok)
    {
        std::fprintf(stderr, "usage: qb_bake INPUT.qb DATA_DIR NAME [--matrix M] [--scale S] [--material MAT] "
                             "[--mesh NODE] [--repeat-z] [--open] [--chunk CELLS] [--hide +x|-x|+y|-y|+z|-z]...\n"
                             "       qb_bake --scene SCENE DATA_DIR NAME\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in.is_open())
    {
        std::fprintf(stderr, "qb_bake: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> qb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = argv[3];
    tools::sBakedVoxelModel baked;
    std::string error;
    if (!tools::bakeVoxelModel(qb, matrix, name + ".h3d", name + ".geo", scale, baked, error, options))
    {
        std::fprintf(stderr, "qb_bake: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::filesystem::path base = std::filesystem::path(argv[2]) / name;
    if (!writeFile(base.string() + ".h3d", baked.modelText.data(), baked.modelText.size()) ||
        !writeFile(base.string() + ".geo", baked.geometry.data(), baked.geometry.size()))
    {
        std::fprintf(stderr, "qb_bake: cannot write %s\n", base.c_str());
        return 1;
    }
    return 0;
}
