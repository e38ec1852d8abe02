#pragma once

// Line and word splitting shared by the recipe and score readers: a '#' at the start of a word starts
// a comment (so "F#4" stays a note), words are separated by blanks, and a line keeps its number for
// error messages.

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

// The `count` numbers after a line's first word, and nothing more; false with "line N: reason".
bool readNumbers(const sTextLine& line, size_t count, double* out, std::string& error);

// "line N: message"
std::string lineError(int number, const std::string& message);

} // namespace tools::synth
