// char_bake SOURCE DATA_DIR NAME [--pose P]: bakes a character source into DATA_DIR/NAME.h3d,
// .geo, .anim (with frames, unposed only), its materials and (without a texture) its palette
// NAME.png.
// char_bake --skins SKINS SOURCE DATA_DIR PATTERN: one palette PNG per skin, named by PATTERN
// (printf, skin number from 1). char_bake --emotes DATA_DIR NAME: the emote billboard and atlas;
// --explosion DATA_DIR NAME the explosion flash's.
#include "tools/char_bake/CharacterBake.h"
#include "tools/char_bake/EmoteAtlas.h"
#include "tools/char_bake/ExplosionAtlas.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{

// Binary mode keeps the bytes as stored, so carriage returns reach the parser too. `text` is left
// as it was when the open fails; an empty file gives an empty string and true.
bool readText(const char* path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
    {
        std::fprintf(stderr, "char_bake: cannot read %s\n", path);
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const std::filesystem::path& path, const void* data, size_t size)
{
    // A folder that cannot be made is not reported here, because the open below then fails and
    // prints the path. The error_code overload hands the failure back instead of throwing.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out)
        std::fprintf(stderr, "char_bake: cannot write %s\n", path.c_str());
    return bool(out);
}

bool writePng(const std::filesystem::path& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // Four bytes a pixel with no padding between rows: `rgba` must hold width x height x 4 bytes,
    // which is not checked here. A palette comes as a single row, height 1.
    if (stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) == 0)
    {
        std::fprintf(stderr, "char_bake: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The step that fails prints its own message, so callers just return 1. Parse errors already carry
// their line number and get the path put in front.
bool readSource(const char* path, tools::sCharSource& source)
{
    std::string text, error;
    if (!readText(path, text))
        return false;
    if (!tools::readCharacterSource(text, source, error))
    {
        std::fprintf(stderr, "char_bake: %s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

// The palettes are all worked out before the first PNG is written, so a bad skin list leaves no
// files behind; a write that fails midway leaves the earlier PNGs in place.
int skins(const char* skinsPath, const char* sourcePath, const std::filesystem::path& dir, const char* pattern)
{
    tools::sCharSource source;
    std::string text, error;
    if (!readSource(sourcePath, source) || !readText(skinsPath, text))
        return 1;
    std::vector<std::vector<uint8_t>> palettes;
    std::vector<std::string> names;
    if (!tools::readSkins(text, source, palettes, names, error))
    {
        std::fprintf(stderr, "char_bake: %s: %s\n", skinsPath, error.c_str());
        return 1;
    }
    for (size_t i = 0; i < palettes.size(); ++i)
    {
        char name[512];
        // The number comes from the position in the list, not from the skin's name: with
        // "driver%02d.png" the palette at i = 0 goes to driver01.png.
        std::snprintf(name, sizeof(name), pattern, int(i + 1));
        if (!writePng(dir / name, palettes[i], tools::kCharPaletteSize, 1))
            return 1;
    }
    return 0;
}

// A camera-facing quad with its material and its atlas of tiles.
int billboard(const std::filesystem::path& dir, const std::string& name, bool explosion)
{
    tools::sBakedBillboard billboard;
    std::string error;
    const bool baked = explosion ? tools::bakeExplosion(name, 8.0f, billboard, error)
                                 : tools::bakeBillboard(name, 0.5f, billboard, error);
    if (!baked)
    {
        std::fprintf(stderr, "char_bake: %s\n", error.c_str());
        return 1;
    }
    const std::filesystem::path base = dir / name;
    // The chain writes in this order and stops at the first failure, keeping what was written
    // before it. The atlas is painted last, once the three other files are out.
    const bool ok =
        writeFile(base.string() + ".h3d", billboard.modelText.data(), billboard.modelText.size()) &&
        writeFile(base.string() + ".geo", billboard.geometry.data(), billboard.geometry.size()) &&
        writeFile(base.string() + ".material", billboard.materialText.data(), billboard.materialText.size()) &&
        (explosion ? writePng(base.string() + ".png", tools::paintExplosionAtlas(), tools::kExplosionAtlasSize,
                              tools::kExplosionAtlasSize)
                   : writePng(base.string() + ".png", tools::paintEmoteAtlas(), tools::kEmoteAtlasSize,
                              tools::kEmoteAtlasSize));
    return ok ? 0 : 1;
}

} // namespace

// The option forms are matched before the plain one, since `--emotes DATA_DIR NAME` has as many
// arguments as `SOURCE DATA_DIR NAME`. The exit code is 2 for wrong usage, 1 for a failure already
// printed and 0 for success.
int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--skins") == 0)
        return skins(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 4 && std::strcmp(argv[1], "--emotes") == 0)
        return billboard(argv[2], argv[3], false);
    if (argc == 4 && std::strcmp(argv[1], "--explosion") == 0)
        return billboard(argv[2], argv[3], true);
    // The count is tested first, so argv[4] and argv[5] are read just when they exist.
    const bool posed = argc == 6 && std::strcmp(argv[4], "--pose") == 0;
    if (argc != 4 && !posed)
    {
        std::fprintf(stderr, "usage: char_bake SOURCE DATA_DIR NAME [--pose P]\n"
                             "       char_bake --skins SKINS SOURCE DATA_DIR PATTERN\n"
                             "       char_bake --emotes DATA_DIR NAME\n"
                             "       char_bake --explosion DATA_DIR NAME\n");
        return 2;
    }
    tools::sCharSource source;
    if (!readSource(argv[1], source))
        return 1;
    tools::sBakedCharacter baked;
    std::string error;
    if (!tools::bakeCharacter(source, argv[3], posed ? argv[5] : "", baked, error))
    {
        std::fprintf(stderr, "char_bake: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::filesystem::path dir = argv[2];
    const std::string base = (dir / argv[3]).string();
    bool ok = writeFile(base + ".h3d", baked.modelText.data(), baked.modelText.size()) &&
              writeFile(base + ".geo", baked.geometry.data(), baked.geometry.size());
    // A posed bake is a still figure (the seated driver): its walk is not written.
    if (ok && !baked.animation.empty() && !posed)
        ok = writeFile(base + ".anim", baked.animation.data(), baked.animation.size());
    // Material names and the palette path are joined to the data folder, not to `base`, so they
    // bring their own subfolders. Once `ok` is false the remaining files are skipped.
    for (const auto& m : baked.materials)
        ok = ok && writeFile(dir / m.first, m.second.data(), m.second.size());
    if (ok && !baked.palette.empty())
        ok = writePng(dir / baked.palettePath, baked.palette, tools::kCharPaletteSize, 1);
    return ok ? 0 : 1;
}
