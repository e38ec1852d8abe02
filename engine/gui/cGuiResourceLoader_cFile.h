#pragma once

#include "engine/gui/cGuiResource.h"

namespace Tesk
{

// Reads GUI resources through the engine's file manager (the mounted packages, then the data
// folder). The path is the GUI manager's folder of the resource's type followed by the name. An
// image whose file is missing is tried once more with "jpg" in place of the path's last three
// characters. With high resolution on, images try "dir/name_2x.ext" and "dir/name_2x.jpg" first
// (an image found so is loaded with scale 2) and bitmap fonts "dir/name_2x.ext". Nothing is logged
// here: the GUI manager reports resources that stay unloaded. Main thread only.
class cGuiResourceLoader_cFile : public cGuiResourceLoader
{
public:
    explicit cGuiResourceLoader_cFile(bool highResolution) : mHighResolution(highResolution) {}
    void load(cGuiResource* resource) override;
    bool isHighResolution() const { return mHighResolution; }

private:
    bool loadHighResolution(cGuiResource* resource, const std::string& path);

    bool mHighResolution;
};

} // namespace Tesk
