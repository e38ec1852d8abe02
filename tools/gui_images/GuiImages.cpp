/*
 * Turns the image manifest into picture files and, on request, one contact sheet. bakeImages loads
 * the manifest and the block font, has a cPainter paint each wanted picture onto a canvas, and
 * writes it under the data folder. Painted canvases are kept only if a sheet was asked for;
 * makeContactSheet then places them first and draws them second, because the sheet's height is
 * known only after placing.
 */
#include "tools/gui_images/GuiImages.h"

#include "tools/gui_images/Painter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tools
{

namespace
{
bool readText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool wanted(const sBakeOptions& options, const std::string& path)
{
    if (options.only.empty())
        return true;
    // rfind with position 0 tests the start of the path alone. The prefix is plain text, not a
    // folder: "images/a" also picks "images/ab.png".
    for (const std::string& prefix : options.only)
        if (path.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Block letters straight onto the sheet, one pixel a block.
void letter(cCanvas& sheet, const cPixelFont& font, const std::string& text, int x, int y, int scale, sRgba colour)
{
    for (char ch : text)
    {
        // Each set block becomes a square of scale by scale pixels. blend ignores pixels outside
        // the sheet, so text that is too long is cut at the edge.
        for (int row = 0; row < cPixelFont::kRows; ++row)
            for (int col = 0; col < font.glyphWidth(ch); ++col)
                if (font.block(ch, col, row))
                    for (int j = 0; j < scale; ++j)
                        for (int i = 0; i < scale; ++i)
                            sheet.blend(x + col * scale + i, y + row * scale + j, colour);
        // One empty column follows each glyph: a glyph 5 wide at scale 2 moves x by 12.
        x += (font.glyphWidth(ch) + 1) * scale;
    }
}
} // namespace

bool loadManifest(const std::string& path, cManifest& manifest, std::string& error)
{
    std::string text;
    if (!readText(path, text))
    {
        error = "cannot read " + path;
        return false;
    }
    if (!manifest.parse(text, error))
    {
        // The parser knows only line numbers, so the file name is put in front of its message.
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool loadFont(const std::string& path, cPixelFont& font, std::string& error)
{
    std::string text;
    if (!readText(path, text))
    {
        error = "cannot read " + path;
        return false;
    }
    if (!font.parse(text, error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool bakeImages(const sBakeOptions& options, std::string& error)
{
    cManifest manifest;
    cPixelFont font;
    // The || stops at the first failure, so error keeps the manifest's message and the font is not
    // loaded over it.
    if (!loadManifest(options.manifestPath, manifest, error) || !loadFont(options.fontPath, font, error))
        return false;
    cPainter painter(manifest, font, options.modelFolders);
    std::vector<std::pair<std::string, cCanvas>> painted;
    for (const sImageSpec& image : manifest.images())
    {
        if (!wanted(options, image.path))
            continue;
        cCanvas canvas;
        // The first failure ends the run; pictures written before it stay on disk, and no sheet is
        // made.
        if (!painter.paint(image, canvas, error))
            return false;
        const std::filesystem::path file = std::filesystem::path(options.dataFolder) / image.path;
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        // An exact, case-sensitive match is enough, because the manifest parser accepts no endings
        // but ".png" and ".jpg".
        const bool jpeg = file.extension() == ".jpg";
        if (!(jpeg ? writeJpeg(canvas, file.string(), options.jpegQuality) : writePng(canvas, file.string())))
        {
            error = "cannot write " + file.string();
            return false;
        }
        // Moving the canvas is allowed only here, after it has been written.
        if (!options.sheetPath.empty())
            painted.emplace_back(image.path, std::move(canvas));
    }
    if (!options.sheetPath.empty() && !writePng(makeContactSheet(painted, font), options.sheetPath))
    {
        error = "cannot write " + options.sheetPath;
        return false;
    }
    return true;
}

cCanvas makeContactSheet(const std::vector<std::pair<std::string, cCanvas>>& pictures, const cPixelFont& font)
{
    // The label leaves room for two lines of text, path and size. Four columns with their gaps
    // make the sheet 4 * 496 + 16 = 2000 pixels wide.
    const int column = 480, gap = 16, label = 2 * (cPixelFont::kRows + 3) + 6, sheetWidth = 4 * (column + gap) + gap;
    struct sPlace
    {
        int x, y, w, h, step;
    };
    std::vector<sPlace> places;
    int x = gap, y = gap, rowHeight = 0;
    for (const auto& [name, canvas] : pictures)
    {
        // Whole-step reductions keep the blocks crisp.
        int step = 1;
        // The limits are 480 * 2 + 16 = 976 wide and 640 high. A picture of 2000 by 600 gets step
        // 3, since 2000 / 2 = 1000 is still too wide.
        while (canvas.width() / step > column * 2 + gap || canvas.height() / step > 640)
            ++step;
        // Reserves 8 pixels for each character of the path, so a small picture with a long name
        // gets a wider place.
        const int w = std::max(canvas.width() / step, 8 * int(name.size())), h = canvas.height() / step;
        // The test x > gap keeps a picture too wide for the sheet from wrapping out of a row that
        // is still empty.
        if (x + w + gap > sheetWidth && x > gap)
        {
            x = gap;
            y += rowHeight + label + gap;
            rowHeight = 0;
        }
        // Stores the drawn width, not w, which only spaces the pictures.
        places.push_back({x, y, canvas.width() / step, h, step});
        x += std::max(w, column / 3) + gap;
        rowHeight = std::max(rowHeight, h);
    }
    // y is the top of the last row, whose height and label have not been added yet.
    cCanvas sheet(sheetWidth, y + rowHeight + label + gap);
    sheet.fill(rgbaFromHex(0x30343c));
    const sRgba light = rgbaFromHex(0xc8c8c8), dark = rgbaFromHex(0x9a9a9a), text = rgbaFromHex(0xffffff);
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const sPlace& p = places[i];
        const cCanvas& canvas = pictures[i].second;
        for (int j = 0; j < p.h; ++j)
            for (int k = 0; k < p.w; ++k)
            {
                // The checkerboard of 8-pixel squares goes down first, so transparent parts of the
                // picture blended over it can be seen.
                sheet.at(p.x + k, p.y + j) = ((k / 8 + j / 8) % 2) ? light : dark;
                sheet.blend(
                    p.x + k, p.y + j,
                    canvas.at(std::min(k * p.step, canvas.width() - 1), std::min(j * p.step, canvas.height() - 1)));
            }
        std::string name = pictures[i].first;
        if (name.rfind("images/", 0) == 0)
            name = name.substr(7);
        letter(sheet, font, name, p.x, p.y + p.h + 4, 1, text);
        std::string size = std::to_string(canvas.width()) + "X" + std::to_string(canvas.height());
        if (p.step > 1)
            size += " (1/" + std::to_string(p.step) + ")";
        letter(sheet, font, size, p.x, p.y + p.h + 4 + cPixelFont::kRows + 3, 1, rgbaFromHex(0xffd060));
    }
    return sheet;
}

} // namespace tools
