#pragma once

#include "tools/gui_images/Canvas.h"
#include "tools/gui_images/Manifest.h"
#include "tools/gui_images/PixelFont.h"
#include "tools/gui_images/VoxelScene.h"

#include <map>
#include <string>
#include <vector>

namespace tools
{

// Runs the recipes of the manifest: every picture is painted from its commands alone, the same
// bytes on every run. Voxel models of scenes are read from ".qb" files found below the model
// folders, in order.
class cPainter
{
public:
    cPainter(const cManifest& manifest, const cPixelFont& font, std::vector<std::string> modelFolders);

    // The picture at its size; false with "PATH line N: ..." in error.
    bool paint(const sImageSpec& image, cCanvas& out, std::string& error);

    // Named sub-rectangles (frames) of the last painted picture, in its pixels.
    const std::map<std::string, sRect>& frames() const { return mFrames; }

private:
    struct sContext
    {
        cCanvas* canvas = nullptr;
        int originX = 0, originY = 0;
        sRect clip;
        int grain = 1;
        std::map<char, sRgba> keys;
        int depth = 0;
    };

    bool run(const std::vector<sCommand>& commands, sContext& c);
    bool run(const sCommand& command, sContext& c);
    bool fail(const sCommand& command, const std::string& what);

    bool number(const sCommand& cmd, size_t index, float& out);
    bool colourArg(const sCommand& cmd, const std::string& word, sRgba& out);
    float option(const sCommand& cmd, const std::string& key, float fallback);

    bool plate(const sCommand& cmd, sContext& c);
    bool text(const sCommand& cmd, sContext& c);
    bool stampIcon(const sCommand& cmd, sContext& c);
    bool layer(const sCommand& cmd, sContext& c);
    bool scene(const sCommand& cmd, sContext& c);
    bool recipe(const sCommand& cmd, sContext& c);
    // A car of a scene: its body and four wheels, placed, turned and scaled together.
    bool car(const sCommand& cmd, std::vector<sVoxelModel>& models);
    // The layer effects named by options of cmd (outline, shadow, blocks), then drawn onto c.
    bool finishLayer(const sCommand& cmd, cCanvas& layer, sContext& c, int blockGrain);
    bool loadModels(const sCommand& cmd, const std::string& file, std::vector<sVoxelModel>& out,
                    const std::string& matrix);

    const cManifest& mManifest;
    const cPixelFont& mFont;
    std::vector<std::string> mModelFolders;
    std::string mError;
    std::string mImagePath;
    std::map<std::string, sRect> mFrames;
    std::map<std::string, std::vector<sVoxelModel>> mModelCache;
};

} // namespace tools
