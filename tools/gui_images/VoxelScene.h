#pragma once

#include "tools/gui_images/Canvas.h"

#include <cstdint>
#include <vector>

namespace tools
{

// One box of voxel words (the words of a ".qb" matrix: top byte flags, 24-bit colour red first,
// glass in bit 31; 0 empty) placed in the scene. A cell (i, j, k) of the box spans the unit cube
// from (origin + (i, j, k)); the model turns about the y axis by `turn` degrees, is mirrored in x
// when asked, scaled, then moved by the offset. World axes: x right, y up, z towards the viewer
// at yaw 0.
struct sVoxelModel
{
    int sizeX = 0, sizeY = 0, sizeZ = 0;
    int originX = 0, originY = 0, originZ = 0;
    std::vector<uint32_t> words; // x fastest, then y, then z
    float offsetX = 0, offsetY = 0, offsetZ = 0;
    float scale = 1.0f;
    float turn = 0.0f;
    bool mirrorX = false;

    uint32_t word(int i, int j, int k) const;
};

// An orthographic view and its light. The camera looks at `centre` from the direction of yaw
// (degrees about y, 0 = from +z, 90 = from +x) and pitch (degrees above the horizon); one world
// unit is pixelsPerUnit pixels. With fit above 0 the centre and scale are chosen so the scene's
// bounds fill that share of the rectangle (and pixelsPerUnit is an upper limit when above 0).
struct sVoxelView
{
    float yaw = 45.0f, pitch = 30.0f;
    float pixelsPerUnit = 8.0f;
    float centreX = 0, centreY = 0, centreZ = 0;
    float fit = 0.0f;
    // Shift of the picture in the rectangle, pixels (after fitting).
    float panX = 0, panY = 0;
    // The sun: the direction light comes from (yaw, pitch as for the camera).
    float sunYaw = -35.0f, sunPitch = 55.0f;
    float ambient = 0.5f, diffuse = 0.6f;
    // Brightness left in cast shadows, 1 = no shadows.
    float shadow = 0.62f;
    // Opacity of glass voxels.
    float glass = 0.45f;
    // Rendered at this many samples per pixel side and averaged (1 = crisp).
    int supersample = 1;
};

// Draws the models into the rectangle of the canvas over what is there; pixels the models do not
// cover stay untouched. Faces between two voxels of one model are not drawn; every face shows a
// thin dark rim, ambient occlusion from its neighbours and the sun's cast shadows.
void renderVoxelScene(cCanvas& canvas, const sRect& rect, const std::vector<sVoxelModel>& models,
                      const sVoxelView& view);

} // namespace tools
