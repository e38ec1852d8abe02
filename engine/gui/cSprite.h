#pragma once

#include "engine/gui/cGuiResource.h"
#include "engine/gui/cWidget.h"

#include <string>

namespace Tesk
{

// A widget that shows one image. For now it keeps its image (or the image's file name) and takes
// the image's size as its content size; it neither loads files nor draws yet. Passive: no input.
// Main thread only.
class cSprite : public cWidget
{
public:
    explicit cSprite(const char* imageFile) : mImageFile(imageFile ? imageFile : "") { init(); }
    explicit cSprite(cImage* image)
    {
        init();
        setImage(image);
    }

    // Keeps the image; a non-null one also sets the content size to its logical size.
    void setImage(cImage* image)
    {
        mImage = image;
        if (!image)
            return;
        mImageFile = image->getName();
        setContentSize({float(image->getWidth()), float(image->getHeight())});
    }
    cImage* getImage() const { return mImage.get(); }
    // The image's file name, or the name of the image resource.
    const std::string& getImageFile() const { return mImageFile; }

private:
    void init()
    {
        setAnchorPoint({0.5f, 0.5f});
        setActive(false);
    }

    std::string mImageFile;
    cSmartPtr<cImage> mImage;
};

} // namespace Tesk
