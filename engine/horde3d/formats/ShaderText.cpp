/*
 * Prepares shader and effect text: splits it into tokens, blanks comments, resolves conditional
 * blocks and collects includes and flag names. EffectTokenizer always holds one current token,
 * which its callers test, take or skip; runConditionals builds one for each line and hands
 * directives to runDirective, which keeps the defined names and the stack of open blocks. Comments
 * have to be blanked by stripComments before runConditionals, because a comment after #endif or a
 * #define name counts as a syntax error there. Both work in place and keep the length of the text,
 * so offsets into it stay valid. Flag names of the form _F01_ map to bits of a 32-bit mask, and
 * flagDefines turns such a mask back into #define lines.
 */
#include "engine/horde3d/formats/ShaderText.h"

#include <cstring>
#include <strings.h>

namespace Horde3D
{

const char* const kIdentifierChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
const char* const kFloatChars = "+-0123456789.eE";
const char* const kIntChars = "+-0123456789";
const char* const kEffectDelimiters = " \t\n\r{}()<>=,;";
// The operator characters are delimiters here, so "!defined(A)&&defined(B)" splits without spaces,
// and && arrives as two & tokens.
const char* const kPreprocessorDelimiters = " \t\n\r()!&|";

namespace
{

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Reads the first token at once, so a new tokenizer is ready to be tested. The text is not copied
// and must outlive the tokenizer; null reads as empty text.
EffectTokenizer::EffectTokenizer(const char* text, int startLine, const char* delimiters)
    : mPos(text != nullptr ? text : ""), mDelimiters(delimiters), mLine(startLine)
{
    nextToken();
}

// nextToken moves through the text only by this method, which is what keeps mLine in step with the
// position.
void EffectTokenizer::advance()
{
    // "\r\n" counts as one line break.
    if (*mPos == '\n' || (*mPos == '\r' && mPos[1] != '\n'))
        ++mLine;
    ++mPos;
}

// Yields the contents of a quoted string, a run of characters up to a delimiter, or a single
// delimiter. At the end of the text the token stays empty.
void EffectTokenizer::nextToken()
{
    mToken.clear();
    while (*mPos == ' ' || *mPos == '\t' || isLineBreak(*mPos))
        advance();
    // Delimiters have no effect inside quotes. A line break ends the string as well, so a missing
    // closing quote cannot swallow the following lines.
    if (*mPos == '"')
    {
        advance();
        while (*mPos != '\0' && *mPos != '"' && !isLineBreak(*mPos))
        {
            if (mToken.size() < kMaxTokenLength)
                mToken += *mPos;
            advance();
        }
        if (*mPos != '\0')
            advance();
        return;
    }
    while (*mPos != '\0' && std::strchr(mDelimiters, *mPos) == nullptr)
    {
        // Characters past the limit are dropped but still consumed, so the tail of an overlong
        // token does not come back as the next one.
        if (mToken.size() < kMaxTokenLength)
            mToken += *mPos;
        advance();
    }
    // An empty token here means the position is on a delimiter, which becomes a token of its own:
    // with kEffectDelimiters, "a=b" gives a, = and b.
    if (mToken.empty() && *mPos != '\0')
    {
        mToken += *mPos;
        advance();
    }
}

// Compares without regard to case and moves on only after a match, so callers can try one
// alternative after another on the same token.
bool EffectTokenizer::acceptToken(const char* text, bool peekOnly)
{
    if (strcasecmp(mToken.c_str(), text) != 0)
        return false;
    if (!peekOnly)
        nextToken();
    return true;
}

std::string EffectTokenizer::takeToken(const char* allowedChars)
{
    // A single character outside the set refuses the whole token and leaves it current. The empty
    // result is the same as at the end of the text, so callers test for empty.
    if (allowedChars != nullptr && mToken.find_first_not_of(allowedChars) != std::string::npos)
        return std::string();
    // Saved first because nextToken overwrites mToken.
    mPrevious = mToken;
    nextToken();
    return mPrevious;
}

bool EffectTokenizer::skipPastToken(const char* text)
{
    while (hasToken())
    {
        bool found = strcasecmp(mToken.c_str(), text) == 0;
        nextToken();
        if (found)
            return true;
    }
    return false;
}

bool stripComments(std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        if (text[i] == '/' && i + 1 < n && text[i + 1] == '*')
        {
            size_t end = text.find("*/", i + 2);
            if (end == std::string::npos)
            {
                text.replace(i, n - i, n - i, ' ');
                return false;
            }
            // Line breaks inside the comment become spaces too, so a comment that spans lines
            // joins them into one.
            text.replace(i, end + 2 - i, end + 2 - i, ' ');
            i = end + 2;
        }
        else if (text[i] == '/' && i + 1 < n && text[i + 1] == '/')
        {
            size_t end = i;
            // Stops before the line break, which keeps the next line separate.
            while (end < n && !isLineBreak(text[end]))
                ++end;
            text.replace(i, end - i, end - i, ' ');
            i = end;
        }
        else
        {
            ++i;
        }
    }
    return true;
}

namespace
{

struct Conditional
{
    // Whether the current branch of this block is chosen, regardless of the blocks around it;
    // anyInactive combines the levels.
    bool active;
    // Set once a branch has been chosen, so that later #elif and #else branches stay off.
    bool taken;
    bool elseSeen;
};

// Names are compared with case, unlike the directives themselves.
bool isDefined(const std::vector<std::string>& defines, const std::string& name)
{
    for (const std::string& d : defines)
        if (d == name)
            return true;
    return false;
}

// Operator-precedence evaluation of `defined(NAME)`, `!`, `&&`, `||` and parentheses.
bool evaluateCondition(EffectTokenizer& tok, const std::vector<std::string>& defines, bool& value)
{
    // A pending operator. Parentheses are not stacked; each operator records the depth it was read
    // at instead, and a deeper one binds tighter whatever its precedence.
    struct Op
    {
        char kind; // '!', '&', '|'
        int precedence;
        int depth;
    };
    std::vector<bool> operands;
    std::vector<Op> ops;
    int depth = 0;

    auto apply = [&](const Op& op) {
        if (op.kind == '!')
        {
            if (operands.empty())
                return false;
            operands.back() = !operands.back();
            return true;
        }
        if (operands.size() < 2)
            return false;
        // The right operand was pushed last, so it comes off first; the result then replaces the
        // left one.
        bool b = operands.back();
        operands.pop_back();
        bool a = operands.back();
        operands.back() = op.kind == '&' ? (a && b) : (a || b);
        return true;
    };
    auto pushOp = [&](char kind, int precedence) {
        // Operators that bind at least as tightly are applied before the new one is stacked. In
        // "(defined(A) || defined(B)) && defined(C)" the || has depth 1 and the && depth 0, so the
        // || is applied first despite its lower precedence.
        while (!ops.empty() &&
               (ops.back().depth > depth || (ops.back().depth == depth && ops.back().precedence >= precedence)))
        {
            Op top = ops.back();
            ops.pop_back();
            if (!apply(top))
                return false;
        }
        ops.push_back({kind, precedence, depth});
        return true;
    };

    while (tok.hasToken())
    {
        if (tok.acceptToken("("))
        {
            ++depth;
        }
        else if (tok.acceptToken(")"))
        {
            if (depth == 0)
                return false;
            --depth;
        }
        else if (tok.acceptToken("defined"))
        {
            // The parentheses are required: "defined A" is a syntax error.
            if (!tok.acceptToken("("))
                return false;
            std::string name = tok.takeToken(kIdentifierChars);
            if (name.empty() || !tok.acceptToken(")"))
                return false;
            operands.push_back(isDefined(defines, name));
        }
        else if (tok.acceptToken("!"))
        {
            if (!pushOp('!', 3))
                return false;
        }
        else if (tok.acceptToken("&"))
        {
            // The second & must follow as a token of its own; a lone & is a syntax error.
            if (!tok.acceptToken("&") || !pushOp('&', 2))
                return false;
        }
        else if (tok.acceptToken("|"))
        {
            if (!tok.acceptToken("|") || !pushOp('|', 1))
                return false;
        }
        else
        {
            // Numbers and bare names are not operands, so "#if 1" is refused.
            return false;
        }
    }
    while (!ops.empty())
    {
        Op top = ops.back();
        ops.pop_back();
        if (!apply(top))
            return false;
    }
    // Zero operands mean an empty condition, and more than one means an operator is missing
    // between two of them.
    if (operands.size() != 1)
        return false;
    value = operands.back();
    return true;
}

bool anyInactive(const std::vector<Conditional>& stack)
{
    for (const Conditional& c : stack)
        if (!c.active)
            return true;
    return false;
}

// Handles one directive line; false with the error text.
bool runDirective(EffectTokenizer& tok, std::vector<std::string>& defines, std::vector<Conditional>& stack,
                  std::string& error)
{
    // Takes exactly one name and nothing after it, so "#define A 1" and "#define A(x)" both fail
    // with the syntax message.
    auto nameDirective = [&](const char* expecting, const char* syntax, std::string& name) {
        name = tok.takeToken(kIdentifierChars);
        if (name.empty())
        {
            error = expecting;
            return false;
        }
        if (tok.hasToken())
        {
            error = syntax;
            return false;
        }
        return true;
    };
    std::string name;
    if (tok.acceptToken("#define"))
    {
        if (!nameDirective("#define expecting name", "invalid #define syntax", name))
            return false;
        // Keeping each name once lets #undef stop at the first match.
        if (!isDefined(defines, name))
            defines.push_back(name);
    }
    else if (tok.acceptToken("#undef"))
    {
        if (!nameDirective("#undef expecting name", "invalid #undef syntax", name))
            return false;
        for (size_t i = 0; i < defines.size(); ++i)
        {
            if (defines[i] == name)
            {
                defines.erase(defines.begin() + long(i));
                break;
            }
        }
    }
    else if (tok.acceptToken("#ifdef"))
    {
        if (!nameDirective("#ifdef expecting name", "invalid #ifdef syntax", name))
            return false;
        bool d = isDefined(defines, name);
        // Pushed inside an inactive block too, so that the matching #endif pops this entry and not
        // the outer one.
        stack.push_back({d, d, false});
    }
    else if (tok.acceptToken("#ifndef"))
    {
        if (!nameDirective("#ifndef expecting name", "invalid #ifndef syntax", name))
            return false;
        bool d = !isDefined(defines, name);
        stack.push_back({d, d, false});
    }
    else if (tok.acceptToken("#if"))
    {
        bool value = false;
        if (!evaluateCondition(tok, defines, value))
        {
            error = "invalid #if syntax";
            return false;
        }
        stack.push_back({value, value, false});
    }
    else if (tok.acceptToken("#elif"))
    {
        if (stack.empty() || stack.back().elseSeen)
        {
            error = "unexpected #elif";
            return false;
        }
        bool value = false;
        if (!evaluateCondition(tok, defines, value))
        {
            error = "invalid #elif syntax";
            return false;
        }
        Conditional& top = stack.back();
        if (value)
        {
            // active is worked out before taken is set. After a false #if, a true #elif gives
            // active = true; after a true #if, taken is already set and the same #elif gives
            // active = false.
            top.active = !top.taken;
            top.taken = true;
        }
        else
        {
            top.active = false;
        }
    }
    else if (tok.acceptToken("#else"))
    {
        if (stack.empty() || stack.back().elseSeen)
        {
            error = "unexpected #else";
            return false;
        }
        if (tok.hasToken())
        {
            error = "invalid #else syntax";
            return false;
        }
        stack.back().elseSeen = true;
        stack.back().active = !stack.back().taken;
    }
    else if (tok.acceptToken("#endif"))
    {
        if (stack.empty())
        {
            error = "unexpected #endif";
            return false;
        }
        if (tok.hasToken())
        {
            error = "invalid #endif syntax";
            return false;
        }
        stack.pop_back();
    }
    return true;
}

// The list has to agree with the branches of runDirective, which answers true for a token it does
// not handle; such a line would be blanked without effect.
bool isDirective(const std::string& token)
{
    static const char* const kDirectives[] = {"#define", "#undef", "#ifdef", "#ifndef",
                                              "#if",     "#elif",  "#else",  "#endif"};
    for (const char* d : kDirectives)
        if (strcasecmp(token.c_str(), d) == 0)
            return true;
    return false;
}

} // namespace

bool runConditionals(std::string& text, std::string& error)
{
    // Starts empty on each call, so only #define lines in the text itself make a name defined. On
    // failure the lines handled so far are already blanked.
    std::vector<std::string> defines;
    std::vector<Conditional> stack;
    size_t pos = 0;
    const size_t n = text.size();
    while (pos < n)
    {
        while (pos < n && isLineBreak(text[pos]))
            ++pos;
        if (pos >= n)
            break;
        size_t end = pos;
        while (end < n && !isLineBreak(text[end]) && text[end] != '\0')
            ++end;
        std::string line = text.substr(pos, end - pos);
        EffectTokenizer tok(line.c_str(), 1, kPreprocessorDelimiters);
        bool blank = false;
        if (tok.hasToken() && isDirective(tok.token()))
        {
            if (!runDirective(tok, defines, stack, error))
                return false;
            blank = true;
        }
        else if (tok.hasToken())
        {
            // Other directives such as #version count as ordinary lines and stay unless some
            // enclosing block is inactive.
            blank = anyInactive(stack);
        }
        // Replaced by as many spaces, so end and n remain right while the loop goes on.
        if (blank)
            text.replace(pos, end - pos, end - pos, ' ');
        // A zero byte ends the processing and what follows it is left as it is, but blocks still
        // open are reported below.
        if (end < n && text[end] == '\0')
            break;
        pos = end;
    }
    if (!stack.empty())
    {
        error = "unexpected end of block";
        return false;
    }
    return true;
}

uint32_t flagBitFromName(const char* name)
{
    if (name == nullptr || std::strlen(name) <= 4)
        return 0;
    if (name[0] != '_' || name[1] != 'F' || !isDigit(name[2]) || !isDigit(name[3]) || name[4] != '_')
        return 0;
    unsigned number = unsigned(name[2] - '0') * 10 + unsigned(name[3] - '0');
    // Flag 1 is bit 0 and flag 32 is bit 31: for "_F03_", (3 + 31) % 32 = 2. Numbers outside 1 to
    // 32 wrap, so 33 shares bit 0 with 1, and 0 shares bit 31 with 32.
    return 1u << ((number + 31) % 32);
}

uint32_t flagMaskFromNames(const std::vector<std::string>& names)
{
    uint32_t mask = 0;
    for (const std::string& n : names)
        mask |= flagBitFromName(n.c_str());
    return mask;
}

std::string flagDefines(uint32_t mask)
{
    if (mask == 0)
        return std::string();
    // The leading line break puts the first #define on its own line even when the result is placed
    // behind other text. A mask of 5 gives lines for _F01_ and _F03_.
    std::string out = "\r\n";
    for (unsigned bit = 0; bit < 32; ++bit)
    {
        if ((mask & (1u << bit)) == 0)
            continue;
        unsigned number = bit + 1;
        out += "#define _F";
        out += char('0' + number / 10);
        out += char('0' + number % 10);
        out += "_\r\n";
    }
    return out;
}

// Shortens a flag name to its five-character prefix and returns how many source characters it
// covered, or 0 with out and mask untouched. "_F03_Skinned)" appends "_F03_", sets bit 2 and
// returns 12, leaving the parenthesis to the caller.
size_t cutFlagName(const std::string& text, size_t pos, std::string& out, uint32_t& mask)
{
    if (pos + 5 > text.size() || text.compare(pos, 2, "_F") != 0 || !isDigit(text[pos + 2]) ||
        !isDigit(text[pos + 3]) || text[pos + 4] != '_')
        return 0;
    mask |= flagBitFromName(text.substr(pos, 5).c_str());
    out.append(text, pos, 5);
    size_t end = pos + 5;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && !isLineBreak(text[end]) && text[end] != ')')
        ++end;
    return end - pos;
}

bool readCodeText(const char* data, size_t size, bool invariantWorkaround, CodeText& out, std::string& error)
{
    out = CodeText();
    // The copy ends at the first zero byte or at size, whichever comes first, so the data needs no
    // terminator.
    std::string text(data != nullptr ? data : "", data != nullptr ? strnlen(data, size) : 0);
    const size_t n = text.size();
    std::string& code = out.code;
    code.reserve(n);
    bool lineComment = false;
    bool blockComment = false;
    size_t i = 0;
    // Gives the position of the line break, not the one after it. The main loop then copies the
    // break, so removed text does not change the line count.
    auto restOfLine = [&](size_t from) {
        size_t end = from;
        while (end < n && !isLineBreak(text[end]))
            ++end;
        return end;
    };
    while (i < n)
    {
        char c = text[i];
        // Comments are copied unchanged, so an #include or a flag name inside one has no effect.
        if (lineComment)
        {
            if (isLineBreak(c))
                lineComment = false;
            code += c;
            ++i;
            continue;
        }
        if (blockComment)
        {
            if (c == '*' && i + 1 < n && text[i + 1] == '/')
            {
                code += "*/";
                i += 2;
                blockComment = false;
                continue;
            }
            code += c;
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && (text[i + 1] == '/' || text[i + 1] == '*'))
        {
            lineComment = text[i + 1] == '/';
            blockComment = !lineComment;
            code.append(text, i, 2);
            i += 2;
            continue;
        }
        if (text.compare(i, 8, "#include") == 0)
        {
            size_t end = restOfLine(i);
            size_t first = text.find('"', i);
            size_t last = text.rfind('"', end == 0 ? 0 : end - 1);
            // Needs two different quotes on this line; a first quote found at or beyond end
            // belongs to a later line.
            if (first == std::string::npos || first >= end || last == std::string::npos || last <= first)
            {
                error = "Invalid #include syntax";
                out = CodeText();
                return false;
            }
            // The position is an offset into the code produced so far, where the removed directive
            // stood, not into the source. It holds until something is inserted into the code
            // before it.
            out.includes.push_back({text.substr(first + 1, last - first - 1), code.size()});
            i = end;
            continue;
        }
        if (invariantWorkaround && text.compare(i, 9, "invariant") == 0)
        {
            // Drops the word and everything after it on the line.
            i = restOfLine(i);
            continue;
        }
        // cutFlagName has already appended the short name to code, so only the source position
        // moves on.
        if (size_t len = cutFlagName(text, i, code, out.flagMask))
        {
            i += len;
            continue;
        }
        code += c;
        ++i;
    }
    return true;
}

} // namespace Horde3D
