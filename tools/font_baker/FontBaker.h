#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace font_baker
{

// A colour, each channel 0..1, straight (not premultiplied) alpha.
struct sColor
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

// One font of the manifest: the output name decides the kind (".fnt" bitmap font, ".fixfnt" fixed
// font). Sizes are pixels.
struct sFontSpec
{
    std::string output; // e.g. "fonts/font.fnt", relative to the output folder
    int line = 0;       // the manifest line of its header, for messages
    std::string face = "DejaVuSans-Bold";
    int size = 32;     // pixel size of the outline font
    std::string chars; // the characters, one byte each
    sColor fillTop;    // the fill's vertical gradient, top of the ascender ...
    sColor fillBottom; // ... to the baseline
    int outline = 0;   // outline radius, rounded joins
    sColor outlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    int shadowX = 0; // drop shadow offset, x right and y down
    int shadowY = 0;
    sColor shadowColor{0.0f, 0.0f, 0.0f, 0.5f};
    int tracking = 0;    // added to every advance
    int iconSize = 0;    // the coin 0x01 and corn 0x02: a bitmap font's icon companion, a fixed font's
                         // last two glyphs (0: none)
    int iconDrop = 0;    // how far the icons reach below the baseline
    int rowSpacing = 0;  // extra space between lines, carried by the companion
    int pageWidth = 256; // first page size tried; doubled until everything fits
};

// Reads the manifest: blocks headed by "[output name]" with "key = value" lines; "#" starts a
// comment. Keys: face, size, chars ("ascii" for 32..126, else the characters themselves), fill
// (one colour or two for a gradient), outline (radius and colour), shadow (x, y and colour),
// tracking, icons (size and drop), row_spacing, page_width. Colours are "#RRGGBB" or "#RRGGBBAA".
// False with a message naming the line on any error.
bool parseManifest(const std::string& text, std::vector<sFontSpec>& fonts, std::string& error);

// A file the baker made: its path relative to the output folder, and its bytes.
struct sBakedFile
{
    std::string path;
    std::vector<uint8_t> bytes;
};

// Bakes one font from the DejaVu face in `fontFolder`. A bitmap font gives its BMFont XML, its page
// PNG ("<base>_0.png") and, with icons, the icon companion ("<name>x", root "font_extra") with its
// page ("<base>_icons.png"), which the main page leaves room for in its bottom-right corner. A
// fixed font gives the character file and its strip image ("<base>.png"); with icons, the bytes
// 0x01 and 0x02 end the file and their cells the strip. False with a message.
bool bakeFont(const sFontSpec& spec, const std::string& fontFolder, std::vector<sBakedFile>& files, std::string& error);

// The icon pictures, `size` pixels square, RGBA8 rows top down, for tests and previews.
std::vector<uint8_t> paintCoin(int size, const sColor& outline);
std::vector<uint8_t> paintCorn(int size, const sColor& outline);

} // namespace font_baker
