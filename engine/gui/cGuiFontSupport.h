#pragma once

#include "engine/gui/cGuiResource.h"

#include <cstdint>
#include <string>

namespace Tesk
{

class cGuiRenderer;

// What the two font kinds share: where their images live, how they are fetched, and how a text's
// quads reach the renderer.

// `file` in the folder of the resource `name` ("fonts/a.fnt" and "a.png" give "fonts/a.png"; a name
// without a folder gives `file` alone, never an absolute path).
std::string fontSiblingPath(const std::string& name, const std::string& file);

// The image registered under `path`, or a new one created, given keep-pixels and loaded through the
// GUI manager. An existing image that is not loaded is loaded again (with keep-pixels when asked), so
// a font reloaded after an unload finds its page usable. Null without a GUI manager, or when the name
// is registered as something other than an image (logged).
cImage* fetchFontImage(const std::string& fontName, const std::string& path, bool keepPixels);

// Draws the text's quads from the font with its texture on unit 0: 2D positions and texture
// coordinates, as quads. Nothing for an empty text or a font without a texture.
void drawFontText(const cFont& font, cGuiRenderer* renderer, const char* text);

// int64 arithmetic results of file numbers, saturated into int32.
int32_t saturateInt32(int64_t value);

// How many leading bytes of the NUL-terminated text fit: the bytes added before the sum of their
// advances (advance(byte) -> int32) first exceeds the width.
template <class Advance> int32_t countFittingBytes(const char* text, int32_t width, Advance advance)
{
    if (!text)
        return 0;
    int64_t sum = 0;
    int32_t n = 0;
    for (; text[n]; ++n)
    {
        sum += advance(uint8_t(text[n]));
        if (sum > width)
            break;
    }
    return n;
}

// The font of that name through the GUI manager, failure reported; null for a null or empty name
// (the widget then uses the default font) or without a GUI manager.
cFont* loadNamedFont(const char* name);

} // namespace Tesk
