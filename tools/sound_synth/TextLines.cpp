/*
 * Turns a whole text into numbered word lists and reads numbers out of them. Comments and blank
 * lines disappear, but the line count runs on over them, so a line number in an error matches the
 * source text. Failures come back as false with the reason in a string, and the output is only
 * meaningful after true.
 */
#include "tools/sound_synth/TextLines.h"

#include <cmath>
#include <cstdlib>

namespace tools::synth
{

std::vector<sTextLine> splitLines(std::string_view text)
{
    std::vector<sTextLine> lines;
    int number = 0;
    size_t start = 0;
    // The <= gives empty text and the part after a final newline one pass each; both yield no
    // words and are dropped.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++number;
        // A comment starts at a '#' that begins a word, so sharps ("F#4") are no comments.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            {
                line = line.substr(0, i);
                break;
            }
        sTextLine parsed{number, {}};
        size_t i = 0;
        while (i < line.size())
        {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            size_t wordStart = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            if (i > wordStart)
                parsed.words.emplace_back(line.substr(wordStart, i - wordStart));
        }
        if (!parsed.words.empty())
            lines.push_back(std::move(parsed));
        start = end + 1;
    }
    return lines;
}

bool parseNumber(const std::string& word, double& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    double value = std::strtod(word.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.5x" ends early and is refused;
    // "inf" and "nan" parse but are not finite.
    if (end != word.c_str() + word.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool readNumbers(const sTextLine& line, size_t count, double* out, std::string& error)
{
    // The first word is the keyword, so three numbers need four words. A line without words must
    // not come here.
    if (line.words.size() != count + 1)
    {
        error = lineError(line.number, "'" + line.words[0] + "' takes " + std::to_string(count) + " number" +
                                           (count == 1 ? "" : "s"));
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        if (!parseNumber(line.words[i + 1], out[i]))
        {
            error = lineError(line.number, "bad number '" + line.words[i + 1] + "'");
            return false;
        }
    return true;
}

std::string lineError(int number, const std::string& message)
{
    return "line " + std::to_string(number) + ": " + message;
}

} // namespace tools::synth
