#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Text machinery of the shader system: the effect tokenizer, the comment stripper, the
// conditional preprocessor and the reading of GLSL code with its includes and flag names.
// Plain functions over texts; no GL and no resources. Used on the main thread only, but holds no
// shared state.
//
// Shader flags are named _Fnn_ with an optional tail (_F01_Skinning); flag nn is bit nn - 1 of a
// 32-bit mask (modulo 32, so _F00_ is bit 31). Stored code keeps only the five-character stem.
namespace Horde3D
{

// Tokens of effect texts. Delimiters end a token and are one-character tokens themselves; a
// double quote starts a token that runs to the next quote or line break. Tokens are cut to 127
// characters; the empty token means the text is used up.
class EffectTokenizer
{
public:
    static constexpr size_t kMaxTokenLength = 127;

    // text must stay alive and NUL-terminated while the tokenizer is used. Reads the first token.
    EffectTokenizer(const char* text, int startLine, const char* delimiters);

    void nextToken();
    // Compares the current token with text ignoring letter case; when equal and not peekOnly,
    // moves to the next token.
    bool acceptToken(const char* text, bool peekOnly = false);
    // With allowedChars, a token holding another character is not taken: returns "" and stays.
    // Otherwise returns the current token and moves on.
    std::string takeToken(const char* allowedChars = nullptr);
    // Reads tokens until one equal to text (ignoring case) has been passed; false when they run out.
    bool skipPastToken(const char* text);

    const std::string& token() const { return mToken; }
    const std::string& previousToken() const { return mPrevious; }
    bool hasToken() const { return !mToken.empty(); }
    int line() const { return mLine; }

private:
    void advance();

    const char* mPos;
    const char* mDelimiters;
    std::string mToken;
    std::string mPrevious;
    int mLine;
};

// Character sets for EffectTokenizer::takeToken.
extern const char* const kIdentifierChars;
extern const char* const kFloatChars;
extern const char* const kIntChars;

// Delimiters of the effect parsers and of the preprocessor.
extern const char* const kEffectDelimiters;
extern const char* const kPreprocessorDelimiters;

// Overwrites comments with blanks (block comments with their line breaks); false when a block
// comment is not closed.
bool stripComments(std::string& text);

// Runs #define, #undef, #ifdef, #ifndef, #if, #elif, #else and #endif over the text in place:
// directive lines and lines of inactive regions become blanks, line breaks stay. On failure
// returns false with one of the preprocessor's error texts; the text is then partly processed.
bool runConditionals(std::string& text, std::string& error);

// Bit of a flag name (_Fnn_ followed by anything, longer than 4 characters); 0 for other names.
uint32_t flagBitFromName(const char* name);
uint32_t flagMaskFromNames(const std::vector<std::string>& names);

// The "\r\n#define _Fnn_\r\n" lines that select a flag mask (empty for mask 0).
std::string flagDefines(uint32_t mask);

// When a flag stem _Fnn_ starts at text[pos], appends the stem to out, ORs its bit into mask and
// returns the length of the whole flag name (the tail up to a blank, tab, line break or ')' is
// dropped); otherwise returns 0.
size_t cutFlagName(const std::string& text, size_t pos, std::string& out, uint32_t& mask);

// A GLSL code text as the code resource keeps it: includes cut out (their positions remembered),
// flag names cut to their stems, and with the driver workaround every `invariant` line tail removed.
struct CodeText
{
    struct Include
    {
        std::string name;
        size_t position; // byte offset into code where the #include stood
    };
    std::string code;
    uint32_t flagMask = 0;
    std::vector<Include> includes;
};

// Reads a code text; false with "Invalid #include syntax" for an include line without two quotes.
// The text ends at size bytes or at the first NUL.
bool readCodeText(const char* data, size_t size, bool invariantWorkaround, CodeText& out, std::string& error);

} // namespace Horde3D
