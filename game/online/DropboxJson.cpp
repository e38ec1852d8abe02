/*
 * Turns Dropbox's JSON answers into plain structs and strings, and quotes text for JSON. Each
 * answer parser loads the bytes into a local cAnswer, looks up its fields and copies them out
 * before that object dies. A missing or mistyped required field gives false, while optional ones
 * keep the struct's defaults. Quoting decodes the input one code point at a time, so invalid UTF-8
 * becomes U+FFFD and cannot spoil the output.
 */
#include "game/online/DropboxJson.h"

#include "engine/core/cJson.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// A parsed answer: the text copied with a closing NUL (the parser works in place).
class cAnswer
{
public:
    cAnswer(const uint8_t* bytes, size_t length)
    {
        if (!bytes || length == 0)
            return;
        mText.assign(bytes, bytes + length);
        mText.push_back('\0');
        mAllocator.init(4096);
        mRoot = Tesk::parseJson(mText.data(), mText.size(), nullptr, nullptr, nullptr, mAllocator);
        // An array or bare value at the top is treated like a failed parse, so both end in a null
        // root.
        if (mRoot && mRoot->type != Tesk::sJsonNode::kObject)
            mRoot = nullptr;
    }
    const Tesk::sJsonNode* root() const { return mRoot; }

private:
    // Must stay unchanged while the nodes are in use, since parsing in place leaves them pointing
    // into this text.
    std::vector<char> mText;
    Tesk::cJsonAllocator mAllocator;
    Tesk::sJsonNode* mRoot = nullptr;
};

const char* stringOf(const Tesk::sJsonNode* parent, const char* name)
{
    const Tesk::sJsonNode* node = Tesk::sJsonNode::findChild(parent, name);
    // Null covers a missing field, another type and a string without a value. An empty string is
    // returned as such, so callers that need text also test its first character.
    return node && node->type == Tesk::sJsonNode::kString && node->value ? node->value : nullptr;
}

// The next code point of UTF-8 text, or -1 (one byte used) for an invalid sequence.
int32_t nextCodePoint(const std::string& text, size_t& i)
{
    // Positions past the end yield 0, which is no continuation byte, so a sequence cut off by the
    // end of the text fails like other malformed ones.
    const auto byte = [&](size_t k) { return k < text.size() ? uint8_t(text[k]) : uint8_t(0); };
    const uint8_t c = byte(i);
    int count = 0;
    int32_t code = 0;
    if (c < 0x80)
    {
        ++i;
        return c;
    }
    // The lead byte tells how many continuation bytes follow and supplies the top bits. C3 A9 has
    // one: 3 << 6 | 0x29 gives 0xE9.
    if ((c & 0xE0) == 0xC0)
        count = 1, code = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        count = 2, code = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        count = 3, code = c & 0x07;
    else
    {
        ++i;
        return -1;
    }
    for (int k = 1; k <= count; ++k)
    {
        if ((byte(i + k) & 0xC0) != 0x80)
        {
            // Just one byte is skipped, so a valid character right after a broken start is still
            // found. Because i advances even on failure, the loop in jsonQuote ends.
            ++i;
            return -1;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest value that needs each length, indexed by the number of continuation bytes. It
    // rules out overlong forms: C0 AF decodes to 0x2F, below 0x80.
    const int32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[count] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    {
        ++i;
        return -1;
    }
    i += size_t(count) + 1;
    return code;
}

void appendEscape(std::string& out, uint32_t unit)
{
    // Holds six characters and a NUL, so unit must fit in 16 bits; larger code points have to be
    // split first.
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "\\u%04x", unsigned(unit));
    out += buffer;
}

} // namespace

std::string jsonQuote(const std::string& text, bool asciiOnly)
{
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size())
    {
        int32_t code = nextCodePoint(text, i);
        if (code < 0)
            code = 0xFFFD;
        if (code == '"' || code == '\\')
        {
            out += '\\';
            out += char(code);
        }
        else if (code < 0x20 || code == 0x7F)
            appendEscape(out, uint32_t(code));
        else if (code < 0x80)
            out += char(code);
        else if (asciiOnly)
        {
            if (code >= 0x10000)
            {
                // JSON escapes need a surrogate pair above 0xFFFF. For 0x1F600, v is 0xF600, which
                // gives d83d and de00.
                const uint32_t v = uint32_t(code) - 0x10000;
                appendEscape(out, 0xD800 + (v >> 10));
                appendEscape(out, 0xDC00 + (v & 0x3FF));
            }
            else
                appendEscape(out, uint32_t(code));
        }
        else
        {
            // Re-encode: the input may have held an invalid sequence that became U+FFFD.
            char buffer[4];
            int n = 0;
            // The branches write the lead byte and any middle bytes; the last byte has the same
            // form for all and follows below. 0xFFFD becomes EF BF BD.
            if (code < 0x800)
            {
                buffer[n++] = char(0xC0 | (code >> 6));
            }
            else if (code < 0x10000)
            {
                buffer[n++] = char(0xE0 | (code >> 12));
                buffer[n++] = char(0x80 | ((code >> 6) & 0x3F));
            }
            else
            {
                buffer[n++] = char(0xF0 | (code >> 18));
                buffer[n++] = char(0x80 | ((code >> 12) & 0x3F));
                buffer[n++] = char(0x80 | ((code >> 6) & 0x3F));
            }
            buffer[n++] = char(0x80 | (code & 0x3F));
            out.append(buffer, size_t(n));
        }
    }
    out += '"';
    return out;
}

bool parseDropboxToken(const uint8_t* bytes, size_t length, sDropboxToken& token)
{
    cAnswer answer(bytes, length);
    const char* access = stringOf(answer.root(), "access_token");
    if (!access || !*access)
        return false;
    // Reset only once the required field is found, so a failed answer leaves the old token alone.
    // An answer without refresh_token clears the old one, which a caller must save beforehand to
    // keep.
    token = sDropboxToken();
    token.accessToken = access;
    if (const char* refresh = stringOf(answer.root(), "refresh_token"))
        token.refreshToken = refresh;
    const Tesk::sJsonNode* expires = Tesk::sJsonNode::findChild(answer.root(), "expires_in");
    if (expires && expires->type == Tesk::sJsonNode::kInt && expires->value)
    {
        const long long seconds = std::strtoll(expires->value, nullptr, 10);
        // Lifetimes that are not positive, or reach a hundred years (3153600000 seconds), become
        // 0; 14400 passes unchanged.
        token.expiresIn = seconds > 0 && seconds < 100LL * 365 * 86400 ? seconds : 0;
    }
    return true;
}

bool parseDropboxAccountName(const uint8_t* bytes, size_t length, std::string& name)
{
    cAnswer answer(bytes, length);
    // The display name sits inside a nested object, hence two lookups. An empty one still counts
    // as success.
    const char* display = stringOf(Tesk::sJsonNode::findChild(answer.root(), "name"), "display_name");
    if (!display)
        return false;
    name = display;
    return true;
}

bool parseDropboxListPage(const uint8_t* bytes, size_t length, sDropboxListPage& page)
{
    cAnswer answer(bytes, length);
    const Tesk::sJsonNode* entries = Tesk::sJsonNode::findChild(answer.root(), "entries");
    if (!entries || entries->type != Tesk::sJsonNode::kArray)
        return false;
    // Replaced before the cursor test at the end, so a false result can come with page already
    // changed.
    page = sDropboxListPage();
    for (const Tesk::sJsonNode* entry = entries->firstChild; entry; entry = entry->next)
    {
        const char* tag = stringOf(entry, ".tag");
        const char* path = stringOf(entry, "path_display");
        // Entries with other tags, such as folders, are passed over, so a good page may hold no
        // paths and still have more to follow.
        if (tag && path && std::strcmp(tag, "file") == 0)
            page.paths.emplace_back(path);
    }
    if (const char* cursor = stringOf(answer.root(), "cursor"))
        page.cursor = cursor;
    const Tesk::sJsonNode* more = Tesk::sJsonNode::findChild(answer.root(), "has_more");
    page.hasMore = more && more->type == Tesk::sJsonNode::kBool && more->value && std::strcmp(more->value, "true") == 0;
    // A page that says more follow without a cursor to continue with cannot be continued.
    if (page.hasMore && page.cursor.empty())
        return false;
    return true;
}

bool parseDropboxMetadata(const uint8_t* bytes, size_t length, sDropboxMetadata& metadata)
{
    cAnswer answer(bytes, length);
    const char* name = stringOf(answer.root(), "name");
    if (!name)
        return false;
    metadata = sDropboxMetadata();
    metadata.name = name;
    // The time is optional: parseIsoTime writes only on success, so a missing or malformed value
    // leaves the default and the result is still true.
    if (const char* modified = stringOf(answer.root(), "server_modified"))
        parseIsoTime(modified, metadata.serverModified);
    return true;
}

bool parseDropboxSharedLinks(const uint8_t* bytes, size_t length, std::string& url)
{
    cAnswer answer(bytes, length);
    const Tesk::sJsonNode* links = Tesk::sJsonNode::findChild(answer.root(), "links");
    // An empty list also gives false, as there is no link to return. Of several links the first is
    // taken.
    if (!links || links->type != Tesk::sJsonNode::kArray || !links->firstChild)
        return false;
    const char* first = stringOf(links->firstChild, "url");
    if (!first || !*first)
        return false;
    url = first;
    return true;
}

bool parseDropboxCreatedLink(const uint8_t* bytes, size_t length, std::string& url)
{
    cAnswer answer(bytes, length);
    const char* created = stringOf(answer.root(), "url");
    if (!created || !*created)
        return false;
    url = created;
    return true;
}

bool parseIsoTime(const char* text, int64_t& seconds)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char zone = 0;
    int used = 0;
    // %n is not among the seven counted conversions and is stored last, so used may index the text
    // only after the count has been checked. Trailing characters are refused.
    if (!text ||
        std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &year, &month, &day, &hour, &minute, &second, &zone, &used) !=
            7 ||
        zone != 'Z' || text[used] != '\0')
        return false;
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60)
        return false;
    // Days from the civil date (proleptic Gregorian), without the C library's time zone.
    const int y = year - (month <= 2);
    // Years are counted from March, which puts the leap day last and gives January and February to
    // the previous year. An era is 400 years, or 146097 days.
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 2024-03-01, era 5 and doe
    // 8766 give 730485 + 8766 - 719468 = 19783.
    const int64_t days = int64_t(era) * 146097 + doe - 719468;
    // days is 64-bit, so the product does not overflow for dates after January 2038.
    seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}
