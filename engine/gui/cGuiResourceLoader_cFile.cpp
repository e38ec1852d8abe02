/*
 * Finds the file behind a GUI resource and hands its bytes to the resource's own load. The search
 * goes from the most specific name to the plainest: the _2x variants when high resolution is on,
 * then the path itself, then a jpg for images. The first file that exists with data ends the
 * search whether or not the resource can use it, so the outcome shows only in the resource's
 * loaded flag.
 */
#include "engine/gui/cGuiResourceLoader_cFile.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cPath.h"
#include "engine/gui/cBMFont.h"
#include "engine/gui/cGuiManager.h"

#include <string>
#include <vector>

namespace Tesk
{

namespace
{

// The named file when it exists with data, else null.
cSmartPtr<cFile> openWithData(const std::string& path)
{
    cFileManager* files = cSingleton<cFileManager>::mSingleton;
    cSmartPtr<cFile> file = files ? files->openFile(path) : cSmartPtr<cFile>();
    return file && file->getData() && file->getSize() > 0 ? file : cSmartPtr<cFile>();
}

// Loads the resource from the named file when it exists with data; false when it does not.
bool loadFile(cGuiResource* resource, const std::string& path)
{
    cSmartPtr<cFile> file = openWithData(path);
    if (!file)
        return false;
    resource->load(file->getData(), size_t(file->getSize()));
    return true;
}

} // namespace

void cGuiResourceLoader_cFile::load(cGuiResource* resource)
{
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    if (!resource || !gui)
        return;
    const std::string path = gui->getResourceFolder(resource->getType()) + resource->getName();
    if (mHighResolution && loadHighResolution(resource, path))
        return;
    if (loadFile(resource, path))
        return;
    // The length test keeps the subtraction below from wrapping on a short path. "ui/menu.png" is
    // retried as "ui/menu.jpg".
    if (resource->getType() == eGuiResourceType::Image && path.size() > 4)
        loadFile(resource, path.substr(0, path.size() - 3) + "jpg");
}

bool cGuiResourceLoader_cFile::loadHighResolution(cGuiResource* resource, const std::string& path)
{
    const int32_t type = resource->getType();
    if (type != eGuiResourceType::Image && type != eGuiResourceType::BitmapFont)
        return false;
    std::string dir, name, ext;
    splitPath(normalizePath(path), &dir, &name, &ext);
    // "dir/" only with a directory: a leading '/' would make the name absolute.
    const std::string stem = (dir.empty() ? "" : dir + "/") + name + "_2x.";
    // For "ui/menu.png" the list is "ui/menu_2x.png", then, for an image, "ui/menu_2x.jpg".
    std::vector<std::string> candidates = {stem + ext};
    if (type == eGuiResourceType::Image)
        candidates.push_back(stem + "jpg");
    for (const std::string& candidate : candidates)
    {
        cSmartPtr<cFile> file = openWithData(candidate);
        if (!file)
            continue;
        // The scale has to be set before the load, because an image refuses a new scale once it is
        // loaded.
        if (auto* image = dynamic_cast<cImage*>(resource))
            image->setScale(2);
        else if (auto* font = dynamic_cast<cBMFont*>(resource))
            font->setContentScale(2);
        resource->load(file->getData(), size_t(file->getSize()));
        return true;
    }
    return false;
}

} // namespace Tesk
