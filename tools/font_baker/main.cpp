// font_baker MANIFEST OUTPUT_DIR [FONT_DIR]: bakes every font of the manifest into OUTPUT_DIR.
#include "tools/font_baker/FontBaker.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    // Wrong usage exits with 2, while a failure to read, parse, bake or write exits with 1, so a
    // build script can tell the two apart.
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "usage: font_baker MANIFEST OUTPUT_DIR [FONT_DIR]\n");
        return 2;
    }
    const std::string fontFolder = argc == 4 ? argv[3] : "/usr/share/fonts/truetype/dejavu";
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "font_baker: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<font_baker::sFontSpec> fonts;
    std::string error;
    // The whole manifest is parsed before the first font is baked, so a mistake on its last line
    // stops the run with nothing written.
    if (!font_baker::parseManifest(text.str(), fonts, error))
    {
        std::fprintf(stderr, "font_baker: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    for (const font_baker::sFontSpec& font : fonts)
    {
        std::vector<font_baker::sBakedFile> files;
        // Fonts are baked and written one after another; when a later one fails, the files of the
        // earlier ones stay in OUTPUT_DIR.
        if (!font_baker::bakeFont(font, fontFolder, files, error))
        {
            std::fprintf(stderr, "font_baker: %s (line %d): %s\n", font.output.c_str(), font.line, error.c_str());
            return 1;
        }
        for (const font_baker::sBakedFile& file : files)
        {
            const std::filesystem::path path = std::filesystem::path(argv[2]) / file.path;
            std::error_code ec;
            // The error code is not looked at here: without the folder the stream below fails to
            // open, and the check after the write reports the path.
            std::filesystem::create_directories(path.parent_path(), ec);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
            if (!out)
            {
                std::fprintf(stderr, "font_baker: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
