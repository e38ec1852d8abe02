#pragma once

#include "tools/gui_images/Canvas.h"

#include <map>
#include <string>
#include <vector>

namespace tools
{

// One line of a picture's recipe: a command with its words, its key=value options and, for
// blocks (layer, frame, repeat, scene, pixels), the lines up to their "end".
struct sCommand
{
    int line = 0;
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> options;
    std::vector<sCommand> children;
    std::vector<std::string> rows; // the raw rows of a pixels block
};

// A picture the game loads: where it goes below the data folder, its size, whether the size is
// fixed by the game's layout (a nine-patch height, a sprite sheet's tiles, an image rectangle) or
// chosen here, why, and the recipe.
struct sImageSpec
{
    int line = 0;
    std::string path;
    int width = 0, height = 0;
    bool fixedSize = false;
    std::string note;
    std::vector<sCommand> commands;
};

// A small picture drawn in its own grid of art pixels and stamped into pictures at a whole scale.
struct sIconSpec
{
    int line = 0;
    std::string name;
    int width = 0, height = 0;
    std::vector<sCommand> commands;
};

// The manifest: named colours, icons and every picture (README.md gives the language).
class cManifest
{
public:
    // False with "line N: ..." in error on a malformed text; nothing of it is kept then.
    bool parse(const std::string& text, std::string& error);

    const std::vector<sImageSpec>& images() const { return mImages; }
    const sImageSpec* findImage(const std::string& path) const;
    const sIconSpec* findIcon(const std::string& name) const;
    // A colour word: a name or #RRGGBB, then any of "+" / "-" (a quarter lighter or darker),
    // "+0.4" / "-0.4" (that much) and "@0.5" (alpha). False for an unknown name or a bad word.
    bool colour(const std::string& word, sRgba& out) const;

private:
    std::map<std::string, sRgba> mColours;
    std::map<std::string, sIconSpec> mIcons;
    std::vector<sImageSpec> mImages;
};

// The words of a line: blanks separate them, double quotes keep blanks inside one word (the quotes
// are dropped), "# " outside quotes starts a comment ("#RRGGBB" is a colour).
std::vector<std::string> splitWords(const std::string& line);

} // namespace tools
