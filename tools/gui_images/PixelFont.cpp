/*
 * Turns the font's text source into rows of blocks per character and answers size and block
 * queries from them. parse() has to succeed before the queries are used: glyphWidth() and block()
 * read the first row of a glyph they find, and a failed parse can stop before that row is stored.
 * Lookups fold the character to its capital first.
 */
#include "tools/gui_images/PixelFont.h"

#include <cctype>
#include <sstream>

namespace tools
{

namespace
{
char upper(char c)
{
    // std::toupper needs a value that fits unsigned char, so a negative char is converted before
    // the call.
    return char(std::toupper(static_cast<unsigned char>(c)));
}
} // namespace

bool cPixelFont::parse(const std::string& text, std::string& error)
{
    mGlyphs.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<std::string>* open = nullptr;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line))
    {
        ++number;
        // Blank lines are skipped even inside a glyph, so an empty row has to be written as dots.
        if (line.empty() || line[0] == '#')
        {
            // '#' opens a comment only outside glyph rows; a row never starts a line with '#'
            // unless a glyph is open.
            if (!(open && !line.empty() && open->size() < size_t(kRows)))
                continue;
        }
        if (line.rfind("glyph ", 0) == 0)
        {
            if (open && open->size() != size_t(kRows))
                return fail("the glyph before has " + std::to_string(open->size()) + " rows, not 7");
            if (line.size() != 7)
                return fail("expected 'glyph C' with one character");
            // Map nodes stay put when others are added, so the pointer remains valid; a repeated
            // glyph replaces the earlier one.
            open = &mGlyphs[line[6]];
            open->clear();
            continue;
        }
        if (!open || open->size() >= size_t(kRows))
            return fail("a row outside a glyph");
        if (line.find_first_not_of("#.") != std::string::npos)
            return fail("rows hold only '#' and '.'");
        if (!open->empty() && line.size() != open->front().size())
            return fail("rows of one glyph differ in width");
        open->push_back(line);
    }
    if (open && open->size() != size_t(kRows))
        return fail("the last glyph has " + std::to_string(open->size()) + " rows, not 7");
    error.clear();
    return true;
}

bool cPixelFont::has(char c) const
{
    return c == ' ' || mGlyphs.count(upper(c)) != 0;
}

bool cPixelFont::block(char c, int column, int row) const
{
    const auto it = mGlyphs.find(upper(c));
    if (it == mGlyphs.end() || row < 0 || row >= kRows || column < 0 || column >= int(it->second[0].size()))
        return false;
    return it->second[size_t(row)][size_t(column)] == '#';
}

int cPixelFont::glyphWidth(char c) const
{
    if (c == ' ')
        return kSpaceWidth;
    const auto it = mGlyphs.find(upper(c));
    return it == mGlyphs.end() ? 0 : int(it->second[0].size());
}

int cPixelFont::textWidth(const std::string& text) const
{
    int width = 0;
    // A gap follows every character but the last: two glyphs of width 5 give 5 + 1 + 5 = 11.
    for (size_t i = 0; i < text.size(); ++i)
        width += glyphWidth(text[i]) + (i + 1 < text.size() ? 1 : 0);
    return width;
}

} // namespace tools
