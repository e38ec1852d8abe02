#include "engine/core/fuzz/FuzzSupport.h"
#include "engine/gui/cGuiResource.h"

#include <cstddef>
#include <cstdint>

// Image files as community cars bring them: whatever decodes must give a whole RGBA8 picture of
// the size it claims, and nothing may read or allocate beyond the limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tesk::cSmartPtr<Tesk::cImage> image = new Tesk::cImage("fuzz.png");
    image->setKeepPixels(true);
    if (!image->load(data, size))
        return 0;
    const size_t bytes = size_t(image->getTextureWidth()) * size_t(image->getTextureHeight()) * 4;
    const uint8_t* pixels = image->getPixels();
    if (!pixels || bytes == 0 || image->getWidth() != image->getTextureWidth())
        __builtin_trap();
    volatile uint8_t last = pixels[bytes - 1];
    (void)last;
    return 0;
}
