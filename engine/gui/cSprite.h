#pragma once

#include "engine/gui/cGuiImage.h"
#include "engine/gui/cWidget.h"

#include <string>

namespace Tesk
{

// A widget that shows one image: named by its file (loaded by the GUI's resource loader once the
// widget system draws) or given as an image resource, such as the GUI manager's built-in white
// image. Main thread only.
class cSprite : public cWidget
{
public:
    explicit cSprite(const char* imageFile) : mImageFile(imageFile ? imageFile : "") {}
    explicit cSprite(cGuiImage* image) : mImage(image)
    {
        if (image)
            mImageFile = image->getName();
    }

    // The image's file name, or the name of the image resource.
    const std::string& getImageFile() const { return mImageFile; }
    // The image resource given at construction; null for a sprite made from a file name.
    cGuiImage* getImage() const { return mImage.get(); }

private:
    std::string mImageFile;
    cSmartPtr<cGuiImage> mImage;
};

} // namespace Tesk
