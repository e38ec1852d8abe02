#pragma once

#include "tools/gui_images/Canvas.h"
#include "tools/gui_images/Manifest.h"
#include "tools/gui_images/PixelFont.h"

#include <string>
#include <utility>
#include <vector>

namespace tools
{

// What gui_images is asked to do.
struct sBakeOptions
{
    std::string manifestPath;              // the manifest (data/images/images.manifest)
    std::string fontPath;                  // the block letters (data/images/font.txt)
    std::vector<std::string> modelFolders; // where scenes find their ".qb" models, in order
    std::string dataFolder;                // pictures are written below it under their paths
    std::vector<std::string> only;         // when not empty: just the pictures whose path starts so
    std::string sheetPath;                 // when not empty: the contact sheet of what was painted
    int jpegQuality = 90;
};

bool loadManifest(const std::string& path, cManifest& manifest, std::string& error);
bool loadFont(const std::string& path, cPixelFont& font, std::string& error);

// Paints and writes the pictures; false with the first failure (a recipe error names the manifest
// line, a write error the file).
bool bakeImages(const sBakeOptions& options, std::string& error);

// One sheet of all the pictures on a checkerboard, each with its path and size beneath it, big
// ones scaled down (by whole steps) to fit a column, for a person to look over.
cCanvas makeContactSheet(const std::vector<std::pair<std::string, cCanvas>>& pictures, const cPixelFont& font);

} // namespace tools
