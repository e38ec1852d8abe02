/*
 * Builds the BSON documents the game sends to the car database and turns returned car documents
 * into sContentEntry values. The makers return a fresh cBsonDoc and share no state. Records,
 * updates and the parser depend on the same field names and types: a new record starts its
 * counters at zero, the $inc updates raise them, and parseContentEntry derives the rating from
 * them. Ids travel through the game as 24 hex digits and are converted to ObjectIds before they
 * enter a document.
 */
#include "game/online/DbRecords.h"

#include <cmath>
#include <cstring>

namespace
{

void appendBinary(bson_t* document, const char* key, const uint8_t* bytes, uint32_t length)
{
    // With null bytes the field is still written, as binary of length zero; the static byte merely
    // gives libbson a valid pointer. A key length of -1 makes libbson measure the key itself.
    static const uint8_t kNothing = 0;
    bson_append_binary(document, key, -1, BSON_SUBTYPE_BINARY, bytes ? bytes : &kNothing, bytes ? length : 0);
}

// Escapes the text itself, so callers pass it raw; escaping it beforehand would double the
// backslashes and search for the wrong text.
void appendRegex(bson_t* document, const char* key, const std::string& text, const char* options)
{
    bson_append_regex(document, key, -1, escapeRegex(text).c_str(), options);
}

// A number of any numeric type as int32 (clamped); the fallback for anything else.
int32_t readInt(const bson_t* document, const char* key, int32_t fallback)
{
    bson_iter_t it;
    if (!bson_iter_init_find(&it, document, key))
        return fallback;
    // Wider types go through double so that one set of range checks serves both; an int64 loses
    // precision only far outside the int32 range.
    double value = 0.0;
    switch (bson_iter_type(&it))
    {
    case BSON_TYPE_INT32:
        return bson_iter_int32(&it);
    case BSON_TYPE_INT64:
        value = double(bson_iter_int64(&it));
        break;
    case BSON_TYPE_DOUBLE:
        value = bson_iter_double(&it);
        break;
    default:
        return fallback;
    }
    // NaN gives 0 and not the fallback, which matters for a field such as the category with its
    // fallback of -1.
    if (std::isnan(value))
        return 0;
    // Clamping has to come before the cast, as converting an out-of-range double to int32_t is
    // undefined. 5e9 gives INT32_MAX, and 3.9 is cut to 3.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

std::string readString(const bson_t* document, const char* key)
{
    bson_iter_t it;
    if (!bson_iter_init_find(&it, document, key) || !BSON_ITER_HOLDS_UTF8(&it))
        return std::string();
    uint32_t length = 0;
    const char* text = bson_iter_utf8(&it, &length);
    // Built with the stored length, so a text with an embedded NUL is kept whole.
    return std::string(text, length);
}

} // namespace

sContentEntry::sContentEntry(const char* carName_, const char* author_, const uint8_t* data_, int32_t category_,
                             int32_t downloads_, int64_t publishDate_, const char* link_, float rating_,
                             const char* id_, int32_t dataLength_)
    : carName(carName_ ? carName_ : ""), author(author_ ? author_ : ""), id(id_ ? id_ : ""), link(link_ ? link_ : ""),
      category(category_), rating(rating_), downloads(downloads_), publishDate(publishDate_),
      dataLength(data_ && dataLength_ > 0 ? dataLength_ : 0)
{
    // dataLength is already 0 for null data or a length that is not positive, so the copy sees
    // neither, and the length agrees with the vector's size.
    if (dataLength > 0)
        data.assign(data_, data_ + dataLength);
}

std::string upperCaseAscii(const std::string& text)
{
    std::string out = text;
    // Compares plain byte ranges and ignores the C locale, so the bytes of multi-byte UTF-8
    // characters pass through untouched.
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

std::string escapeRegex(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        // strchr also finds the NUL that ends the list, hence the second test: without it a zero
        // byte would gain a backslash. The text a.b(1) becomes a\.b\(1\).
        if (std::strchr("\\^$.|?*+()[]{}", c) && c != '\0')
            out += '\\';
        out += c;
    }
    return out;
}

bool objectIdFromHex(const std::string& hex, bson_oid_t& oid)
{
    // On failure oid is left as it was, so a caller must not use it without checking the result.
    if (hex.size() != 24 || !bson_oid_is_valid(hex.c_str(), hex.size()))
        return false;
    bson_oid_init_from_string(&oid, hex.c_str());
    return true;
}

cBsonDoc makeCarRecord(const std::string& carName, const uint8_t* preview, uint32_t previewLength,
                       const std::string& author, const std::string& link, int32_t category, int64_t publishDateMs)
{
    cBsonDoc record;
    bson_t* d = record.get();
    // Upper-cased because the name pattern in makeSearchQuery is case-sensitive; a name stored as
    // typed would be missed.
    BSON_APPEND_UTF8(d, "carName", upperCaseAscii(carName).c_str());
    appendBinary(d, "preview", preview, previewLength);
    BSON_APPEND_UTF8(d, "author", author.c_str());
    BSON_APPEND_UTF8(d, "dpLink", link.c_str());
    // The counters start with the types the $inc updates use: int32 for counts and points, double
    // for elo.
    BSON_APPEND_INT32(d, "downloads", 0);
    BSON_APPEND_INT32(d, "ratings", 0);
    BSON_APPEND_DOUBLE(d, "elo", 0.0);
    BSON_APPEND_INT32(d, "ratingPoints", 0);
    BSON_APPEND_INT32(d, "category", category);
    BSON_APPEND_DATE_TIME(d, "publishDate", publishDateMs);
    return record;
}

cBsonDoc makeReportRecord(int32_t reasons, int64_t reportDateMs, const std::string& carId)
{
    cBsonDoc record;
    bson_oid_t oid;
    // Checked before anything is appended, so a bad id leaves the document empty and not half
    // filled.
    if (!objectIdFromHex(carId, oid))
        return record;
    BSON_APPEND_INT32(record.get(), "reason", reasons);
    BSON_APPEND_DATE_TIME(record.get(), "repDate", reportDateMs);
    BSON_APPEND_OID(record.get(), "dbID", &oid);
    return record;
}

cBsonDoc makeIdSelector(const std::string& carId)
{
    // MongoDB takes an empty selector to match every document, so a caller must check for an empty
    // result before sending it.
    cBsonDoc selector;
    bson_oid_t oid;
    if (objectIdFromHex(carId, oid))
        BSON_APPEND_OID(selector.get(), "_id", &oid);
    return selector;
}

cBsonDoc makeLinkSelector(const std::string& link)
{
    cBsonDoc selector;
    BSON_APPEND_UTF8(selector.get(), "dpLink", link.c_str());
    return selector;
}

cBsonDoc makePreviewUpdate(const uint8_t* preview, uint32_t previewLength)
{
    cBsonDoc update;
    bson_t set;
    // $set replaces this one field and leaves the rest of the record alone. libbson builds the
    // nested document inside the parent's buffer, so the parent must not be touched until the
    // matching end call; the builders below keep to this too.
    BSON_APPEND_DOCUMENT_BEGIN(update.get(), "$set", &set);
    appendBinary(&set, "preview", preview, previewLength);
    bson_append_document_end(update.get(), &set);
    return update;
}

cBsonDoc makeEloReward()
{
    cBsonDoc update;
    bson_t inc;
    // $inc adds on the server, so updates arriving together add up instead of overwriting one
    // another.
    BSON_APPEND_DOCUMENT_BEGIN(update.get(), "$inc", &inc);
    BSON_APPEND_DOUBLE(&inc, "elo", 50.0);
    bson_append_document_end(update.get(), &inc);
    return update;
}

double ratingBonus(int32_t stars)
{
    static const double kBonus[] = {0.0, 1.0, 3.0, 6.0, 10.0};
    // The range check guards the table index: 4 stars read entry 3 and give 6.0, while 0 or 6
    // stars give 0.0.
    return stars >= 1 && stars <= 5 ? kBonus[stars - 1] : 0.0;
}

cBsonDoc makeRatingUpdate(int32_t stars)
{
    cBsonDoc update;
    bson_t inc;
    BSON_APPEND_DOCUMENT_BEGIN(update.get(), "$inc", &inc);
    // Count and sum are kept apart so that the average can be worked out on reading. A 4-star vote
    // adds 1 to ratings, 4 to ratingPoints and 6.0 to elo.
    BSON_APPEND_INT32(&inc, "ratings", 1);
    BSON_APPEND_INT32(&inc, "ratingPoints", stars);
    BSON_APPEND_DOUBLE(&inc, "elo", ratingBonus(stars));
    bson_append_document_end(update.get(), &inc);
    return update;
}

cBsonDoc makeDownloadUpdate()
{
    cBsonDoc update;
    bson_t inc;
    BSON_APPEND_DOCUMENT_BEGIN(update.get(), "$inc", &inc);
    // A download is worth one elo point, so fifty of them equal one makeEloReward.
    BSON_APPEND_INT32(&inc, "downloads", 1);
    BSON_APPEND_DOUBLE(&inc, "elo", 1.0);
    bson_append_document_end(update.get(), &inc);
    return update;
}

cBsonDoc makeListQuery(const char* orderField)
{
    cBsonDoc query;
    bson_t inner;
    // An empty filter selects the whole collection. The same bson_t can serve for the sort once
    // this nested document has been ended.
    BSON_APPEND_DOCUMENT_BEGIN(query.get(), "$query", &inner);
    bson_append_document_end(query.get(), &inner);
    BSON_APPEND_DOCUMENT_BEGIN(query.get(), "$orderby", &inner);
    BSON_APPEND_INT32(&inner, orderField, -1);
    bson_append_document_end(query.get(), &inner);
    return query;
}

cBsonDoc makeSearchQuery(const std::string& text)
{
    cBsonDoc query;
    bson_t filter;
    bson_t alternatives;
    bson_t alternative;
    BSON_APPEND_DOCUMENT_BEGIN(query.get(), "$query", &filter);
    // BSON arrays are documents keyed by index, hence "0" and "1". Nested parts must be ended from
    // the innermost outwards.
    BSON_APPEND_ARRAY_BEGIN(&filter, "$or", &alternatives);
    // Authors keep their case while the text arrives upper-cased: their match ignores case.
    BSON_APPEND_DOCUMENT_BEGIN(&alternatives, "0", &alternative);
    appendRegex(&alternative, "author", text, "im");
    bson_append_document_end(&alternatives, &alternative);
    BSON_APPEND_DOCUMENT_BEGIN(&alternatives, "1", &alternative);
    // Case counts here, so the caller has to supply upper-case text. The m option affects just ^
    // and $, which arrive escaped.
    appendRegex(&alternative, "carName", text, "m");
    bson_append_document_end(&alternatives, &alternative);
    bson_append_array_end(&filter, &alternatives);
    bson_append_document_end(query.get(), &filter);
    bson_t order;
    BSON_APPEND_DOCUMENT_BEGIN(query.get(), "$orderby", &order);
    BSON_APPEND_INT32(&order, "publishDate", -1);
    bson_append_document_end(query.get(), &order);
    return query;
}

cBsonDoc makeLinkLookupQuery(const std::string& link)
{
    cBsonDoc query;
    bson_t filter;
    BSON_APPEND_DOCUMENT_BEGIN(query.get(), "$query", &filter);
    // The exact link: a pattern would also find every car whose link merely contains this one.
    BSON_APPEND_UTF8(&filter, "dpLink", link.c_str());
    bson_append_document_end(query.get(), &filter);
    return query;
}

cBsonDoc makeIdOnlyFields()
{
    cBsonDoc fields;
    BSON_APPEND_INT32(fields.get(), "_id", 1);
    return fields;
}

std::string documentId(const bson_t* document)
{
    bson_iter_t it;
    if (!document || !bson_iter_init_find(&it, document, "_id") || !BSON_ITER_HOLDS_OID(&it))
        return std::string();
    // Room for 24 digits and the closing NUL.
    char hex[25];
    bson_oid_to_string(bson_iter_oid(&it), hex);
    return hex;
}

sContentEntry parseContentEntry(const bson_t* document)
{
    sContentEntry entry;
    if (!document)
        return entry;
    entry.id = documentId(document);
    entry.carName = readString(document, "carName");
    entry.author = readString(document, "author");
    entry.link = readString(document, "dpLink");
    bson_iter_t it;
    if (bson_iter_init_find(&it, document, "preview") && BSON_ITER_HOLDS_BINARY(&it))
    {
        bson_subtype_t subtype;
        uint32_t length = 0;
        const uint8_t* bytes = nullptr;
        bson_iter_binary(&it, &subtype, &length, &bytes);
        // An oversized preview is dropped whole, not cut, and dataLength stays 0.
        if (bytes && length > 0 && length <= kMaxPreviewBytes)
        {
            entry.data.assign(bytes, bytes + length);
            entry.dataLength = int32_t(length);
        }
    }
    entry.downloads = readInt(document, "downloads", 0);
    const int32_t ratings = readInt(document, "ratings", 0);
    const int32_t points = readInt(document, "ratingPoints", 0);
    // Dividing by at least 1 avoids a division by zero for an unrated car. 13 points from 3
    // ratings give about 4.33.
    entry.rating = float(points) / float(ratings > 0 ? ratings : 1);
    entry.category = readInt(document, "category", -1);
    if (bson_iter_init_find(&it, document, "publishDate") && BSON_ITER_HOLDS_DATE_TIME(&it))
        entry.publishDate = bson_iter_date_time(&it) / 1000;
    return entry;
}
