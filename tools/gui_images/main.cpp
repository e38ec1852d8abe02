// gui_images MANIFEST FONT DATA_DIR [--models DIR]... [--only PREFIX]... [--sheet FILE.png]
// Paints every picture of the manifest below DATA_DIR (README.md).
#include "tools/gui_images/GuiImages.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>

int main(int argc, char** argv)
{
    // Every layer is a full-size canvas; keeping freed ones in the heap spares the page faults
    // of fresh mappings, which cost half the bake.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    tools::sBakeOptions options;
    int positional = 0;
    for (int i = 1; i < argc; ++i)
    {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--models") == 0 && more)
            options.modelFolders.push_back(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && more)
            options.only.push_back(argv[++i]);
        else if (std::strcmp(argv[i], "--sheet") == 0 && more)
            options.sheetPath = argv[++i];
        else if (argv[i][0] != '-' && positional < 3)
        {
            std::string* into[3] = {&options.manifestPath, &options.fontPath, &options.dataFolder};
            *into[positional++] = argv[i];
        }
        else
        {
            positional = -1;
            break;
        }
    }
    if (positional != 3)
    {
        std::fprintf(stderr, "usage: gui_images MANIFEST FONT DATA_DIR [--models DIR]... [--only PREFIX]... "
                             "[--sheet FILE.png]\n");
        return 2;
    }
    std::string error;
    if (!tools::bakeImages(options, error))
    {
        std::fprintf(stderr, "gui_images: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
