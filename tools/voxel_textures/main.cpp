// voxel_textures DATA_DIR: writes the textures of the voxel materials below the data folder:
// "vehicles/Common/palette.png", "vehicles/Common/noise.png", "vehicles/Common/glass.png" and the
// terrain atlas "levels/voxel_atlas.png".
#include "tools/voxel_textures/VoxelTextures.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: voxel_textures DATA_DIR\n");
        return 2;
    }
    std::string failed;
    if (!tools::writeVoxelTextures(argv[1], failed))
    {
        std::fprintf(stderr, "voxel_textures: cannot write %s\n", failed.c_str());
        return 1;
    }
    return 0;
}
