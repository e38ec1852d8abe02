#pragma once

// Line and word splitting shared by the recipe and score readers: '#' starts a comment, words are
// separated by blanks, and a line keeps its number for error messages.

#include <string>
#include <string_view>
#include <vector>

namespace tools::synth
{

struct sTextLine
{
    int number = 0; // 1-based
    std::vector<std::string> words;
};

// The non-empty lines of a text, comments removed.
std::vector<sTextLine> splitLines(std::string_view text);

// A whole word as a finite number ("1.5", "-3", "2e-3"); false for anything else.
bool parseNumber(const std::string& word, double& out);

// "line N: message"
std::string lineError(int number, const std::string& message);

} // namespace tools::synth
