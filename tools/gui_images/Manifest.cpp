/*
 * Reads the manifest, a line-based text of colours, icons and images, into lists of drawing
 * commands. splitWords cuts a line into words, and parse files them: at the top level a line
 * defines something, and inside an icon or image it adds a command to the innermost open list.
 * Block commands open a further list until their "end", so commands form a tree. The results
 * replace the stored tables only when the whole text is good; colour and the two find methods then
 * answer from those tables.
 */
#include "tools/gui_images/Manifest.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace tools
{

namespace
{
const std::set<std::string> kBlocks = {"layer", "frame", "repeat", "scene", "pixels"};

bool parseInt(const std::string& s, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Refuses empty words, trailing characters such as "12px", and sizes outside 1 to 4096; an
    // overflowing number comes back as the largest long and fails the range too. out is untouched
    // on failure.
    if (s.empty() || *end != '\0' || v < 1 || v > 4096)
        return false;
    out = int(v);
    return true;
}

bool parseFloatWord(const std::string& s, float& out)
{
    char* end = nullptr;
    // Unlike parseInt, this writes out even when the word is then refused.
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && *end == '\0';
}
} // namespace

std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    // any tells that a word has begun, even with no characters yet, so "" in quotes yields an
    // empty word. Quotes may sit inside a word: a"b c"d is the single word ab cd.
    bool quoted = false, any = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (c == '"')
        {
            quoted = !quoted;
            any = true;
            continue;
        }
        // "# " starts a comment; "#RRGGBB" is a colour.
        if (!quoted && c == '#' && !any && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t'))
            break;
        // Counting '\r' as a blank lets files with Windows line ends parse the same.
        if (!quoted && (c == ' ' || c == '\t' || c == '\r'))
        {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
            continue;
        }
        word += c;
        any = true;
    }
    if (any)
        words.push_back(word);
    return words;
}

bool cManifest::colour(const std::string& word, sRgba& out) const
{
    // Starts at 1, so the first character belongs to the base even if it is an operator sign.
    size_t end = 1;
    while (end < word.size() && word[end] != '+' && word[end] != '-' && word[end] != '@')
        ++end;
    const std::string base = word.substr(0, end);
    if (!base.empty() && base[0] == '#')
    {
        if (base.size() != 7)
            return false;
        char* stop = nullptr;
        const unsigned long hex = std::strtoul(base.c_str() + 1, &stop, 16);
        if (*stop != '\0')
            return false;
        out = rgbaFromHex(uint32_t(hex));
    }
    else
    {
        const auto it = mColours.find(base);
        if (it == mColours.end())
            return false;
        out = it->second;
    }
    size_t i = end;
    while (i < word.size())
    {
        const char op = word[i++];
        size_t j = i;
        while (j < word.size() && word[j] != '+' && word[j] != '-' && word[j] != '@')
            ++j;
        const std::string number = word.substr(i, j - i);
        // A bare '+' or '-' shades by a quarter; '@' has no default and needs its number.
        float amount = 0.25f;
        if (!number.empty() && !parseFloatWord(number, amount))
            return false;
        if (op == '@')
        {
            if (number.empty())
                return false;
            out.a *= amount;
        }
        else
            out = shade(out, op == '+' ? amount : -amount);
        i = j;
    }
    return true;
}

bool cManifest::parse(const std::string& text, std::string& error)
{
    // All results gather in locals, so a failed parse leaves the tables of an earlier one as they
    // were.
    std::map<std::string, sRgba> colours;
    std::map<std::string, sIconSpec> icons;
    std::vector<sImageSpec> images;
    std::set<std::string> paths;

    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](int at, const std::string& what) {
        error = "line " + std::to_string(at) + ": " + what;
        return false;
    };

    // The command lists being filled: the open picture or icon, then open blocks.
    std::vector<std::vector<sCommand>*> open;
    // Grows and shrinks together with open and holds the line each list was opened on, for the
    // message about a missing "end".
    std::vector<int> openedAt;
    sCommand* pixels = nullptr;
    while (std::getline(in, line))
    {
        ++number;
        if (pixels)
        {
            // Rows of a pixels block are kept as raw lines, blank ones and ones starting with '#'
            // included. The words are split only to find a line holding nothing but "end".
            const std::vector<std::string> w = splitWords(line);
            if (w.size() == 1 && w[0] == "end")
            {
                pixels = nullptr;
                continue;
            }
            pixels->rows.push_back(line);
            continue;
        }
        const std::vector<std::string> words = splitWords(line);
        if (words.empty())
            continue;
        const std::string& cmd = words[0];
        if (cmd == "end")
        {
            if (open.empty())
                return fail(number, "'end' without an open block");
            open.pop_back();
            openedAt.pop_back();
            continue;
        }
        if (open.empty())
        {
            if (cmd == "colour")
            {
                sRgba c;
                // The '#' put in front makes colour read hex digits and never look up a name, as
                // mColours still holds the previous tables during parsing.
                if (words.size() != 3 || words[2].size() != 6 || !colour("#" + words[2], c))
                    return fail(number, "expected 'colour NAME RRGGBB'");
                // colour would cut such a name at the operator or take it for hex, so it could
                // never be found.
                if (words[1].find_first_of("+-@#") != std::string::npos)
                    return fail(number, "colour names hold no '+', '-', '@' or '#'");
                colours[words[1]] = c;
            }
            else if (cmd == "icon")
            {
                sIconSpec icon;
                icon.line = number;
                if (words.size() != 4 || !parseInt(words[2], icon.width) || !parseInt(words[3], icon.height))
                    return fail(number, "expected 'icon NAME WIDTH HEIGHT'");
                icon.name = words[1];
                // Must come before the assignment below, which would overwrite the first icon.
                if (icons.count(icon.name))
                    return fail(number, "icon '" + icon.name + "' is defined twice");
                // Commands have to go into the map's own copy. Map entries keep their address when
                // others are added, so the pointer stays good.
                sIconSpec& stored = icons[icon.name] = icon;
                open.push_back(&stored.commands);
                openedAt.push_back(number);
            }
            else if (cmd == "image")
            {
                sImageSpec image;
                image.line = number;
                if (words.size() < 5 || !parseInt(words[2], image.width) || !parseInt(words[3], image.height) ||
                    (words[4] != "fixed" && words[4] != "chosen"))
                    return fail(number, "expected 'image PATH WIDTH HEIGHT fixed|chosen \"why\"'");
                image.path = words[1];
                image.fixedSize = words[4] == "fixed";
                for (size_t i = 5; i < words.size(); ++i)
                    image.note += (i > 5 ? " " : "") + words[i];
                // A path needs more than four characters, so a bare ".png" is refused.
                const std::string ext = image.path.size() > 4 ? image.path.substr(image.path.size() - 4) : "";
                if (ext != ".png" && ext != ".jpg")
                    return fail(number, "a picture is a .png or a .jpg");
                if (!paths.insert(image.path).second)
                    return fail(number, "'" + image.path + "' is listed twice");
                images.push_back(image);
                // images can grow only while no list is open, so this pointer is not in use when
                // the vector moves its elements.
                open.push_back(&images.back().commands);
                openedAt.push_back(number);
            }
            else
                return fail(number, "expected 'colour', 'icon' or 'image', not '" + cmd + "'");
            continue;
        }
        sCommand c;
        c.line = number;
        c.name = cmd;
        for (size_t i = 1; i < words.size(); ++i)
        {
            // Only the first '=' splits: a=b=c sets a to "b=c". A word that begins with '=' is a
            // plain argument, and a repeated key keeps its last value.
            const size_t eq = words[i].find('=');
            if (eq != std::string::npos && eq > 0)
                c.options[words[i].substr(0, eq)] = words[i].substr(eq + 1);
            else
                c.args.push_back(words[i]);
        }
        // Adding here may move the commands of this list, but open points only at this list and
        // the ones around it, never at a list inside its commands. Adding to an outer list while
        // an inner one is open would break those pointers.
        open.back()->push_back(c);
        sCommand& stored = open.back()->back();
        if (cmd == "pixels")
            pixels = &stored;
        else if (kBlocks.count(cmd))
        {
            open.push_back(&stored.children);
            openedAt.push_back(number);
        }
    }
    // Checked first because the lists around an unclosed pixels block are still open too. The line
    // given is the last one read, since the block took in everything up to there.
    if (pixels)
        return fail(number, "a pixels block is not closed by 'end'");
    if (!open.empty())
        return fail(openedAt.back(), "this block is not closed by 'end'");
    mColours = std::move(colours);
    mIcons = std::move(icons);
    mImages = std::move(images);
    error.clear();
    return true;
}

// The pointer leads into the stored table and is good until the next successful parse replaces it;
// an unknown path gives null.
const sImageSpec* cManifest::findImage(const std::string& path) const
{
    for (const sImageSpec& image : mImages)
        if (image.path == path)
            return &image;
    return nullptr;
}

const sIconSpec* cManifest::findIcon(const std::string& name) const
{
    const auto it = mIcons.find(name);
    return it == mIcons.end() ? nullptr : &it->second;
}

} // namespace tools
