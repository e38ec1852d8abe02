#pragma once

#include <map>
#include <string>
#include <vector>

namespace tools
{

// The block letters of the pictures, read from their text source (data/images/font.txt): every
// glyph is kRows rows of blocks, as wide as its rows. Only upper-case letters, digits and a few
// signs exist; lower-case letters are drawn as their capitals.
class cPixelFont
{
public:
    static const int kRows = 7;
    static const int kSpaceWidth = 3;

    // False with "line N: ..." in error on a malformed source.
    bool parse(const std::string& text, std::string& error);

    // Whether the block at (column, row) of the character is set; unknown characters are empty.
    bool block(char c, int column, int row) const;
    // Width in blocks of one character (0 for characters without glyph, kSpaceWidth for a space).
    int glyphWidth(char c) const;
    // Width in blocks of a line of text, one empty column between characters.
    int textWidth(const std::string& text) const;
    bool has(char c) const;

private:
    std::map<char, std::vector<std::string>> mGlyphs;
};

} // namespace tools
