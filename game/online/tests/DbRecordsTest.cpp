/*
 * Pins the exact BSON that the record, selector, update and query builders produce, by comparing
 * canonical extended JSON with literal text. That form spells out each number's type and keeps the
 * field order, so swapping two fields or turning an int into a double fails a test. The last test
 * goes the other way: it builds documents by hand, well-formed and malformed, and checks what
 * parseContentEntry makes of them. A malformed id yields the empty document "{}", not a partial
 * one.
 */
#include "game/online/DbRecords.h"

#include <gtest/gtest.h>

namespace
{

// Canonical extended JSON without the spaces libbson puts between tokens.
std::string json(const cBsonDoc& document)
{
    const std::string text = document.toCanonicalJson();
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Inside a string a backslash and the character after it are copied as a pair, so an
        // escaped quote does not flip inString. Valid JSON never ends on a backslash, so the extra
        // step of i stays in range.
        const char c = text[i];
        if (inString && c == '\\')
        {
            out += c;
            out += text[++i];
            continue;
        }
        // The flag flips before the space test, which decides only about spaces, so both quotes
        // are kept. The space in "Ann Lee" survives because inString is still set there.
        if (c == '"')
            inString = !inString;
        if (inString || c != ' ')
            out += c;
    }
    return out;
}

// An ObjectId is 12 bytes, hence 24 hex digits; the refused ids below differ from this one by a
// missing digit or by non-hex letters.
const std::string kId = "65a1b2c3d4e5f60718293a4b";

TEST(DbRecordsTest, RecordsHaveTheFieldsInOrderWithTheirTypes)
{
    // Three bytes fill one base64 group exactly, so 1, 2, 3 becomes AQID without padding.
    const uint8_t preview[] = {1, 2, 3};
    // The name is stored in upper case, but only its ASCII letters change: the two UTF-8 bytes c3
    // a4 stay as they are. That line of the expectation is an ordinary literal because a raw one
    // would not turn \xc3 into a byte. The date goes in and comes out in milliseconds.
    EXPECT_EQ(json(makeCarRecord("Red one\xc3\xa4!", preview, 3, "Ann Lee", "https://www.dropbox.com/s/x/p?dl=0", 7,
                                 1700000000123)),
              "{\"carName\":\"RED ONE\xc3\xa4!\","
              R"("preview":{"$binary":{"base64":"AQID","subType":"00"}},)"
              R"("author":"Ann Lee","dpLink":"https://www.dropbox.com/s/x/p?dl=0","downloads":{"$numberInt":"0"},)"
              R"("ratings":{"$numberInt":"0"},"elo":{"$numberDouble":"0.0"},"ratingPoints":{"$numberInt":"0"},)"
              R"("category":{"$numberInt":"7"},"publishDate":{"$date":{"$numberLong":"1700000000123"}}})");
    EXPECT_EQ(json(makeReportRecord(5, 1700000000000, kId)),
              R"({"reason":{"$numberInt":"5"},"repDate":{"$date":{"$numberLong":"1700000000000"}},)"
              R"("dbID":{"$oid":"65a1b2c3d4e5f60718293a4b"}})");
    // A bad id empties the whole report; the reason and the date are not written without it.
    EXPECT_EQ(json(makeReportRecord(1, 0, "not-an-id")), "{}");
}

TEST(DbRecordsTest, SelectorsAndOperators)
{
    EXPECT_EQ(json(makeIdSelector(kId)), R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"}})");
    // The empty document marks a bad id. As a MongoDB filter it would match every record, so it
    // must not be sent as one.
    EXPECT_EQ(json(makeIdSelector("65a1b2c3d4e5f60718293a4")), "{}") << "23 digits";
    EXPECT_EQ(json(makeIdSelector("zza1b2c3d4e5f60718293a4b")), "{}");
    EXPECT_EQ(json(makeLinkSelector("a.b")), R"({"dpLink":"a.b"})");
    // A single byte needs padding: 0xFF gives the six-bit groups 63 and 48, which are "/" and "w",
    // then "==".
    const uint8_t preview[] = {0xFF};
    EXPECT_EQ(json(makePreviewUpdate(preview, 1)),
              R"({"$set":{"preview":{"$binary":{"base64":"/w==","subType":"00"}}}})");
    EXPECT_EQ(json(makeEloReward()), R"({"$inc":{"elo":{"$numberDouble":"50.0"}}})");
    EXPECT_EQ(json(makeDownloadUpdate()), R"({"$inc":{"downloads":{"$numberInt":"1"},"elo":{"$numberDouble":"1.0"}}})");
    // Four stars add 1 to the number of ratings, 4 to the points and ratingBonus(4) = 6 to elo,
    // all in one $inc.
    EXPECT_EQ(
        json(makeRatingUpdate(4)),
        R"({"$inc":{"ratings":{"$numberInt":"1"},"ratingPoints":{"$numberInt":"4"},"elo":{"$numberDouble":"6.0"}}})");
    // Indexed by stars. One star earns nothing, and neither do 0 and 6, the values just outside
    // the range.
    const double bonus[] = {0, 0, 1, 3, 6, 10, 0};
    for (int stars = 0; stars <= 6; ++stars)
        EXPECT_EQ(ratingBonus(stars), bonus[stars]) << stars;
    // Only the bonus depends on the range: six stars add nothing to elo but still count as 6
    // points.
    EXPECT_EQ(
        json(makeRatingUpdate(6)),
        R"({"$inc":{"ratings":{"$numberInt":"1"},"ratingPoints":{"$numberInt":"6"},"elo":{"$numberDouble":"0.0"}}})");
}

TEST(DbRecordsTest, TheFiveQueries)
{
    // An order of -1 sorts descending, so the highest elo or the latest date comes first.
    EXPECT_EQ(json(makeListQuery("elo")), R"({"$query":{},"$orderby":{"elo":{"$numberInt":"-1"}}})");
    EXPECT_EQ(json(makeListQuery("publishDate")), R"({"$query":{},"$orderby":{"publishDate":{"$numberInt":"-1"}}})");
    // The author is matched with "i", ignoring case; the car name is not, which works for
    // upper-case text because makeCarRecord stores names in upper case. The dot is escaped so that
    // it matches only a dot, and JSON doubles that backslash.
    EXPECT_EQ(json(makeSearchQuery("A.B")),
              R"({"$query":{"$or":[{"author":{"$regularExpression":{"pattern":"A\\.B","options":"im"}}},)"
              R"({"carName":{"$regularExpression":{"pattern":"A\\.B","options":"m"}}}]},)"
              R"("$orderby":{"publishDate":{"$numberInt":"-1"}}})");
    // A link is compared for equality, not as a pattern, so its dots and question mark stay
    // unescaped.
    EXPECT_EQ(json(makeLinkLookupQuery("https://x.com/s/a?dl=0")), R"({"$query":{"dpLink":"https://x.com/s/a?dl=0"}})");
    EXPECT_EQ(json(makeIdOnlyFields()), R"({"_id":{"$numberInt":"1"}})");
}

TEST(DbRecordsTest, EveryMetacharacterIsEscaped)
{
    // Each character is escaped on its own, without regard to its neighbours, as the last row
    // shows. A hyphen and a space stay plain, since with the brackets escaped no character class
    // can open.
    const struct
    {
        const char* text;
        const char* pattern;
    } cases[] = {{"\\", "\\\\"}, {"^", "\\^"}, {"$", "\\$"},       {".", "\\."},
                 {"|", "\\|"},   {"?", "\\?"}, {"*", "\\*"},       {"+", "\\+"},
                 {"(", "\\("},   {")", "\\)"}, {"[", "\\["},       {"]", "\\]"},
                 {"{", "\\{"},   {"}", "\\}"}, {"A-B C", "A-B C"}, {"(1+1)?", "\\(1\\+1\\)\\?"}};
    for (const auto& c : cases)
        EXPECT_EQ(escapeRegex(c.text), c.pattern) << c.text;
    EXPECT_EQ(upperCaseAscii("abz AZ 09 \xc3\xa4"), "ABZ AZ 09 \xc3\xa4");
}

TEST(DbRecordsTest, EntriesFromHostileDocuments)
{
    // A well-formed record with numbers of every numeric type.
    bson_oid_t oid;
    ASSERT_TRUE(objectIdFromHex(kId, oid));
    cBsonDoc good;
    BSON_APPEND_OID(good.get(), "_id", &oid);
    BSON_APPEND_UTF8(good.get(), "carName", "CAR");
    const uint8_t jpeg[] = {9, 8, 7};
    bson_append_binary(good.get(), "preview", -1, BSON_SUBTYPE_BINARY, jpeg, 3);
    BSON_APPEND_UTF8(good.get(), "author", "ann");
    BSON_APPEND_UTF8(good.get(), "dpLink", "link");
    // The three counters use three different numeric types on purpose; the parser has to accept
    // each of them.
    BSON_APPEND_INT64(good.get(), "downloads", 12);
    BSON_APPEND_DOUBLE(good.get(), "ratings", 4.0);
    BSON_APPEND_INT32(good.get(), "ratingPoints", 14);
    BSON_APPEND_INT32(good.get(), "category", 3);
    BSON_APPEND_DATE_TIME(good.get(), "publishDate", 1700000000999);
    const sContentEntry entry = parseContentEntry(good.get());
    EXPECT_EQ(entry.id, kId);
    EXPECT_EQ(entry.carName, "CAR");
    EXPECT_EQ(entry.author, "ann");
    EXPECT_EQ(entry.link, "link");
    EXPECT_EQ(entry.downloads, 12);
    // The rating is points divided by ratings: 14 / 4 = 3.5.
    EXPECT_FLOAT_EQ(entry.rating, 3.5f);
    EXPECT_EQ(entry.category, 3);
    // BSON dates count milliseconds and the entry holds whole seconds, so the trailing 999 is
    // dropped, not rounded up.
    EXPECT_EQ(entry.publishDate, 1700000000);
    EXPECT_EQ(entry.data, std::vector<uint8_t>(jpeg, jpeg + 3));
    EXPECT_EQ(entry.dataLength, 3);

    // Wrong types read as missing; an unrated car's rating is its points.
    cBsonDoc bad;
    // The text is a valid id, but its BSON type is a string, so it is not taken.
    BSON_APPEND_UTF8(bad.get(), "_id", kId.c_str());
    BSON_APPEND_UTF8(bad.get(), "preview", "not binary");
    BSON_APPEND_INT32(bad.get(), "carName", 5);
    BSON_APPEND_UTF8(bad.get(), "category", "3");
    BSON_APPEND_INT32(bad.get(), "ratings", 0);
    BSON_APPEND_INT32(bad.get(), "ratingPoints", 2);
    // Too large for int32_t, where a plain cast would be undefined; the value is clamped to
    // INT32_MAX instead.
    BSON_APPEND_DOUBLE(bad.get(), "downloads", 1e300);
    BSON_APPEND_INT64(bad.get(), "publishDate", 5);
    const sContentEntry hostile = parseContentEntry(bad.get());
    EXPECT_EQ(hostile.id, "");
    EXPECT_TRUE(hostile.data.empty());
    EXPECT_EQ(hostile.dataLength, 0);
    EXPECT_EQ(hostile.carName, "");
    EXPECT_EQ(hostile.category, -1);
    EXPECT_FLOAT_EQ(hostile.rating, 2.0f);
    EXPECT_EQ(hostile.downloads, INT32_MAX);
    EXPECT_EQ(hostile.publishDate, 0);

    // A preview larger than any the game stores is not taken.
    cBsonDoc huge;
    // One byte over the limit, the smallest size that has to be dropped.
    std::vector<uint8_t> big(kMaxPreviewBytes + 1, 1);
    bson_append_binary(huge.get(), "preview", -1, BSON_SUBTYPE_BINARY, big.data(), uint32_t(big.size()));
    EXPECT_TRUE(parseContentEntry(huge.get()).data.empty());
    EXPECT_EQ(documentId(huge.get()), "");
}

} // namespace
