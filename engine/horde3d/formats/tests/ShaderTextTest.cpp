/*
 * Runs small strings through the steps that prepare shader text: splitting it into tokens,
 * blanking comments, resolving conditionals, mapping flag names to bits and gathering includes.
 * Comment and conditional handling edit the string in place and keep its length, so offsets into
 * it stay valid. Flag names link the later steps: reading the code shortens _F03_Alpha_Test to
 * _F03_, the same form that flagDefines writes in its #define lines.
 */
#include "engine/horde3d/formats/ShaderText.h"

#include <gtest/gtest.h>

using namespace Horde3D;

TEST(EffectTokenizer, SplitsTokensQuotesAndCountsLines)
{
    const char* text = "float4 col<a>={1,2};\r\n\"quoted name\" x\r y\n\"open\nz";
    EffectTokenizer tok(text, 1, kEffectDelimiters);
    std::vector<std::pair<std::string, int>> seen;
    while (tok.hasToken())
    {
        seen.push_back({tok.token(), tok.line()});
        tok.nextToken();
    }
    std::vector<std::pair<std::string, int>> expected = {
        {"float4", 1}, {"col", 1}, {"<", 1}, {"a", 1},           {">", 1}, {"=", 1}, {"{", 1},    {"1", 1}, {",", 1},
        {"2", 1},      {"}", 1},   {";", 1}, {"quoted name", 2}, {"x", 2}, {"y", 3}, {"open", 5}, {"z", 5}};
    EXPECT_EQ(seen, expected);
}

TEST(EffectTokenizer, AcceptTakeAndSkip)
{
    std::string longName(200, 'a');
    std::string text = "Float name_1 9x " + longName + " { skip me } after";
    EffectTokenizer tok(text.c_str(), 1, kEffectDelimiters);
    // With true the token is matched but not consumed, which is why the next call can accept it
    // again. Case is ignored in both.
    EXPECT_TRUE(tok.acceptToken("float", true));
    EXPECT_TRUE(tok.acceptToken("FLOAT"));
    EXPECT_EQ(tok.takeToken(kIdentifierChars), "name_1");
    EXPECT_EQ(tok.takeToken(kIntChars), ""); // "9x" is not an integer and stays
    EXPECT_EQ(tok.token(), "9x");
    EXPECT_EQ(tok.takeToken(), "9x");
    EXPECT_EQ(tok.previousToken(), "9x");
    EXPECT_EQ(tok.takeToken().size(), EffectTokenizer::kMaxTokenLength);
    EXPECT_TRUE(tok.skipPastToken("}"));
    EXPECT_EQ(tok.token(), "after");
    // A failed search is not undone: it consumes the rest of the text, here "after".
    EXPECT_FALSE(tok.skipPastToken("}"));
    EXPECT_FALSE(tok.hasToken());
}

TEST(ShaderComments, BlockAndLineCommentsBecomeBlanks)
{
    // The block comments take 10 and 7 characters, hence 17 blanks, and the line break inside the
    // first is blanked too. The break that ends the line comment stays.
    std::string text = "a/* x\n y *//* z */b // tail\nc";
    ASSERT_TRUE(stripComments(text));
    EXPECT_EQ(text, "a" + std::string(17, ' ') + "b" + std::string(8, ' ') + "\nc");
    std::string open = "a /* never closed\n";
    EXPECT_FALSE(stripComments(open));
}

TEST(ShaderPreprocessor, KeepsTheActiveBranches)
{
    struct Case
    {
        const char* text;
        const char* kept; // non-blank lines, joined by '|'
    };
    // && binds tighter than ||: with just A defined, A || (!B && C) holds, while (A || !B) && C
    // would fail for lack of C. In an #elif chain the first true branch wins, even if a later one
    // is true as well.
    const Case cases[] = {
        {"#define NAME\n#ifdef NAME\nA\n#else\nB\n#endif\n", "A"},
        {"#ifdef NAME\nA\n#else\nB\n#endif\n", "B"},
        {"#ifndef NAME\nA\n#endif\n", "A"},
        {"#ifdef X\n#define Y\n#endif\n#ifdef Y\nA\n#endif\n", "A"}, // defines in inactive regions count
        {"#define A\n#undef A\n#ifdef A\nA\n#endif\n", ""},
        {"#define A\n#if defined(A) || !defined(B) && defined(C)\nT\n#endif\n", "T"},
        {"#define B\n#if defined(A) || !defined(B) && defined(C)\nT\n#endif\n", ""},
        {"#define C\n#if (defined(A) || !defined(B)) && defined(C)\nT\n#endif\n", "T"},
        {"#if defined(A)\nA\n#elif defined(B)\nB\n#elif !defined(C)\nC\n#else\nD\n#endif\n", "C"},
        {"#define A\n#define B\n#if defined(A)\nA\n#elif defined(B)\nB\n#else\nD\n#endif\n", "A"},
        {"#IFDEF A\nx\n#ENDIF\n", ""},
        {"#if (defined(A)\nx\n#endif\n", ""}, // an unclosed parenthesis is accepted
        {"line1\r\n\r\nline2", "line1|line2"},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text, error;
        ASSERT_TRUE(runConditionals(text, error)) << c.text << ": " << error;
        std::string kept;
        size_t start = 0;
        while (start <= text.size())
        {
            // A \r\n pair yields an extra empty line here, which the blank test below drops.
            size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            if (line.find_first_not_of(' ') != std::string::npos)
                kept += (kept.empty() ? "" : "|") + line;
            start = end + 1;
        }
        EXPECT_EQ(kept, c.kept) << c.text;
        EXPECT_EQ(text.size(), std::string(c.text).size()) << "line breaks and lengths stay";
    }
}

TEST(ShaderPreprocessor, ReportsEachError)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // The first error ends the run: "#ifdef a b" is also never closed, yet the syntax error is the
    // one reported. Conditions take defined(NAME) terms, so the plain numbers 1 and 2 are refused.
    const Case cases[] = {
        {"#define\n", "#define expecting name"},
        {"#define a-b\n", "#define expecting name"},
        {"#define a b\n", "invalid #define syntax"},
        {"#undef\n", "#undef expecting name"},
        {"#undef a b\n", "invalid #undef syntax"},
        {"#ifdef\n#endif\n", "#ifdef expecting name"},
        {"#ifdef a b\n", "invalid #ifdef syntax"},
        {"#ifndef\n", "#ifndef expecting name"},
        {"#ifndef a b\n", "invalid #ifndef syntax"},
        {"#if 1\n#endif\n", "invalid #if syntax"},
        {"#if !!defined(A)\n#endif\n", "invalid #if syntax"},
        {"#if defined(A) & defined(B)\n#endif\n", "invalid #if syntax"},
        {"#if defined(A))\n#endif\n", "invalid #if syntax"},
        {"#if defined(A) defined(B)\n#endif\n", "invalid #if syntax"},
        {"#if defined A\n#endif\n", "invalid #if syntax"},
        {"#elif defined(A)\n", "unexpected #elif"},
        {"#ifdef A\n#else\n#elif defined(B)\n#endif\n", "unexpected #elif"},
        {"#ifdef A\n#elif 2\n#endif\n", "invalid #elif syntax"},
        {"#else\n", "unexpected #else"},
        {"#ifdef A\n#else\n#else\n#endif\n", "unexpected #else"},
        {"#ifdef A\n#else x\n#endif\n", "invalid #else syntax"},
        {"#endif\n", "unexpected #endif"},
        {"#ifdef A\n#endif x\n", "invalid #endif syntax"},
        {"#ifdef A\n", "unexpected end of block"},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text, error;
        EXPECT_FALSE(runConditionals(text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(ShaderFlags, NamesMapToBits)
{
    struct Case
    {
        const char* name;
        uint32_t bit;
    };
    // The bit is the two-digit number minus one, wrapped to 32: _F03_ gives 1 << 2 = 4, _F00_
    // wraps to bit 31 and _F33_ to bit 0. A single digit, a lower-case f or a missing underscore
    // gives 0.
    const Case cases[] = {
        {"_F01_Skinning", 1u}, {"_F03_Alpha", 4u}, {"_F32_", 1u << 31}, {"_F00_", 1u << 31}, {"_F33_", 1u},
        {"_F3_", 0},           {"_F01", 0},        {"F01_x", 0},        {"_f01_x", 0},       {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(flagBitFromName(c.name), c.bit) << c.name;
    EXPECT_EQ(flagMaskFromNames({"_F01_A", "_F03_B", "junk"}), 5u);
    EXPECT_EQ(flagDefines(0), "");
    EXPECT_EQ(flagDefines(5u | (1u << 31)), "\r\n#define _F01_\r\n#define _F03_\r\n#define _F32_\r\n");
}

TEST(ShaderCode, IncludesFlagsAndCommentsAreRead)
{
    const std::string text = "#include \"a.glsl\" // comment\n"
                             "/* #include \"skipped\" _F05_InComment */\n"
                             "#ifdef _F03_Alpha_Test\n"
                             "// _F04_InLineComment\n"
                             "x(_F02_Long) #include \"b\" \"c\"\n"
                             "invariant gl_Position;\n";
    CodeText code;
    std::string error;
    ASSERT_TRUE(readCodeText(text.data(), text.size(), false, code, error));
    EXPECT_EQ(code.flagMask, (1u << 2) | (1u << 1));
    ASSERT_EQ(code.includes.size(), 2u);
    EXPECT_EQ(code.includes[0].name, "a.glsl");
    EXPECT_EQ(code.includes[0].position, 0u);
    EXPECT_EQ(code.includes[1].name, "b\" \"c"); // from the first to the last quote
    // The first include takes its trailing comment with it and leaves just the line break; the
    // other comments stay as they are.
    EXPECT_EQ(code.code, "\n/* #include \"skipped\" _F05_InComment */\n#ifdef _F03_\n// _F04_InLineComment\n"
                         "x(_F02_) \ninvariant gl_Position;\n");
    // Positions are offsets into the output code, not the source text: 9 is the length of
    // "x(_F02_) ", so the include belongs just before the line break.
    EXPECT_EQ(code.includes[1].position, code.code.find("x(_F02_) ") + 9);

    CodeText workaround;
    ASSERT_TRUE(readCodeText(text.data(), text.size(), true, workaround, error));
    // The invariant statement goes but its line break stays, which keeps the line count.
    EXPECT_NE(workaround.code.find("x(_F02_) \n\n"), std::string::npos);
    EXPECT_EQ(workaround.code.find("invariant"), std::string::npos);

    const std::string bad = "void main() {}\n#include noquotes\n";
    // code still holds the result of the first read, so the empty checks below show that a failure
    // clears it.
    EXPECT_FALSE(readCodeText(bad.data(), bad.size(), false, code, error));
    EXPECT_EQ(error, "Invalid #include syntax");
    EXPECT_TRUE(code.code.empty());
    EXPECT_TRUE(code.includes.empty());
}
