// track_textures DATA_DIR: writes the road texture of each theme below the data folder
// ("levels/themes/<theme>/road.png").
#include "tools/track_textures/TrackTextures.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: track_textures DATA_DIR\n");
        return 2;
    }
    std::string failed;
    if (!tools::writeRoadTextures(argv[1], failed))
    {
        std::fprintf(stderr, "track_textures: cannot write %s\n", failed.c_str());
        return 1;
    }
    return 0;
}
