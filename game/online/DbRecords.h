#pragma once

#include "game/online/cContentDbClient.h"

#include <cstdint>
#include <string>
#include <vector>

// The documents, selectors, operators and queries the game sends to the community database, with
// their field order and BSON types, and the reading of the car records it gets back.

// Namespaces of the database "Pexaro".
constexpr const char* kCarsNs = "Pexaro.Cars";
constexpr const char* kReportsNs = "Pexaro.Reports";
constexpr const char* kTopRatedNs = "Pexaro.Top200";
constexpr const char* kTopNewNs = "Pexaro.Top_New200";
constexpr const char* kRecentNs = "Pexaro.Recently_500";
// Updates change one document, never insert one.
constexpr int32_t kUpdateOneFlags = 4;
// The largest preview stored with a car record.
constexpr uint32_t kMaxPreviewBytes = 32000;

// Report reason bits.
struct eReportReason
{
    enum Enum : int32_t
    {
        BrokenLink = 1,
        MatureContent = 2,
        PropertyRights = 4,
        Other = 8,
    };
};

// One car of a result list.
struct sContentEntry
{
    sContentEntry() = default;
    // A null text becomes ""; the data is copied.
    sContentEntry(const char* carName, const char* author, const uint8_t* data, int32_t category, int32_t downloads,
                  int64_t publishDate, const char* link, float rating, const char* id, int32_t dataLength);

    std::string carName;
    std::string author;
    std::string id;   // 24 lower-case hex digits of the record's ObjectId; "" for own uploads
    std::string link; // the shared link; for own uploads the file's name
    int32_t category = -1;
    float rating = 0.0f;
    int32_t downloads = 0;
    int64_t publishDate = 0; // Unix seconds
    int32_t dataLength = 0;
    std::vector<uint8_t> data; // the preview JPEG, or the whole car-data file of an own upload
};

// Every ASCII lower-case letter upper-cased; other bytes unchanged.
std::string upperCaseAscii(const std::string& text);
// The text with every regular-expression metacharacter (\ ^ $ . | ? * + ( ) [ ] { }) escaped.
std::string escapeRegex(const std::string& text);
// An ObjectId from exactly 24 hexadecimal digits; false for anything else.
bool objectIdFromHex(const std::string& hex, bson_oid_t& oid);

// Records.
cBsonDoc makeCarRecord(const std::string& carName, const uint8_t* preview, uint32_t previewLength,
                       const std::string& author, const std::string& link, int32_t category, int64_t publishDateMs);
// Empty (no fields) when the id is not an ObjectId.
cBsonDoc makeReportRecord(int32_t reasons, int64_t reportDateMs, const std::string& carId);

// Selectors (empty when the id is not an ObjectId).
cBsonDoc makeIdSelector(const std::string& carId);
cBsonDoc makeLinkSelector(const std::string& link);

// Operator documents.
cBsonDoc makePreviewUpdate(const uint8_t* preview, uint32_t previewLength);
cBsonDoc makeEloReward();
// The elo bonus of a rating: 0, 1, 3, 6, 10 for 1 to 5 stars, 0 for anything else.
double ratingBonus(int32_t stars);
cBsonDoc makeRatingUpdate(int32_t stars);
cBsonDoc makeDownloadUpdate();

// Queries (legacy form: the filter in $query, the sort in $orderby).
cBsonDoc makeListQuery(const char* orderField);
// Cars whose author (any case) or name contains the text, newest first.
cBsonDoc makeSearchQuery(const std::string& text);
// The car whose link is exactly the given one, and the field selection {_id: 1}.
cBsonDoc makeLinkLookupQuery(const std::string& link);
cBsonDoc makeIdOnlyFields();

// A returned document as an entry. Fields of unexpected types read as missing: an `_id` that is no
// ObjectId gives "", a preview that is no binary or is larger than kMaxPreviewBytes gives none.
sContentEntry parseContentEntry(const bson_t* document);
// The `_id` of a document as hex, "" when it has none or it is no ObjectId.
std::string documentId(const bson_t* document);
