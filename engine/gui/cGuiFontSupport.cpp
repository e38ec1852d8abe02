/*
 * Gives the font kinds their page images, the drawing of their text and a few small helpers.
 * Images and fonts are reached through the cGuiManager singleton, and both lookups give null while
 * there is none. Drawing runs from the font's quad builder through a temporary vertex buffer to
 * the renderer, so nothing is cached between calls.
 */
#include "engine/gui/cGuiFontSupport.h"

#include "engine/core/cLogger.h"
#include "engine/core/cPath.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"

#include <cstring>
#include <limits>
#include <vector>

namespace Tesk
{

std::string fontSiblingPath(const std::string& name, const std::string& file)
{
    std::string dir;
    splitDirFile(name, &dir, nullptr);
    return dir.empty() ? file : dir + "/" + file;
}

cImage* fetchFontImage(const std::string& fontName, const std::string& path, bool keepPixels)
{
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    if (!gui)
        return nullptr;
    cGuiResource* known = gui->findResource(path.c_str());
    if (known)
    {
        auto* image = dynamic_cast<cImage*>(known);
        if (!image)
            logMessage(kLogWarning, "Font %s: its image %s is registered as another kind of resource", fontName.c_str(),
                       path.c_str());
        else if (!image->isLoaded())
        {
            // Only ever switched on here: a caller that does not need the pixels leaves the flag
            // as an earlier one set it.
            if (keepPixels)
                image->setKeepPixels(true);
            gui->loadResourceData(image);
        }
        return image;
    }
    auto* image = dynamic_cast<cImage*>(gui->createResource(eGuiResourceType::Image, path.c_str()));
    if (!image)
        return nullptr;
    image->setKeepPixels(keepPixels);
    // A failed load still returns the image. It stays registered, so the next call finds it by its
    // path and tries the load again.
    if (!gui->loadResourceData(image))
        logMessage(kLogWarning, "Font %s: its image %s cannot be loaded", fontName.c_str(), path.c_str());
    return image;
}

void drawFontText(const cFont& font, cGuiRenderer* renderer, const char* text)
{
    cImage* page = font.getTexture();
    if (!renderer || !text || !*text || !page)
        return;
    const size_t length = std::strlen(text);
    // The renderer counts vertices in an int.
    if (length > size_t(std::numeric_limits<int>::max() / 4))
        return;
    // Four vertices for each byte of the text, so "abc" takes 12. The whole buffer is drawn,
    // whatever part of it buildQuads fills.
    std::vector<sGuiFontVertex> quads(length * 4);
    font.buildQuads(text, quads.data(), uint32_t(quads.size()));
    renderer->bindTexture(0, page);
    renderer->draw(eGuiPrimitive::Quads, quads.data(), int(quads.size()),
                   eGuiVertexFormat::Position2D | eGuiVertexFormat::TexCoord0);
}

cFont* loadNamedFont(const char* name)
{
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    return gui && name && *name ? gui->loadFont(name, true) : nullptr;
}

int32_t saturateInt32(int64_t value)
{
    // Compared in 64 bits, before the narrowing: 3000000000 gives 2147483647 instead of a wrapped
    // negative number.
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

} // namespace Tesk
