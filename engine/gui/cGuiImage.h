#pragma once

#include "engine/core/cSmartPtr.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tesk
{

// An image of the GUI: its name and RGBA8 pixels, rows top down. Reference-counted; sprites hold
// the images they show. Main thread only.
class cGuiImage : public cSmartPtrBase
{
public:
    cGuiImage(const char* name, int width, int height, std::vector<uint8_t> rgba)
        : mName(name ? name : ""), mWidth(width), mHeight(height), mPixels(std::move(rgba))
    {}

    const std::string& getName() const { return mName; }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    // width * height * 4 bytes.
    const std::vector<uint8_t>& getPixels() const { return mPixels; }

private:
    std::string mName;
    int mWidth;
    int mHeight;
    std::vector<uint8_t> mPixels;
};

} // namespace Tesk
