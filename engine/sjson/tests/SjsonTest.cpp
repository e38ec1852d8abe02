/*
 * Checks the relaxed JSON reader from the bit layout of its values up to whole documents, errors
 * and memory blocks. Most parse tests build a Parsed, which owns text, document and root together,
 * then walk the members through nodes() or jsonFindMember. Tables of cases stream the text into
 * the failure message, so a broken row identifies itself. ASSERT is used where later lines would
 * index or follow a result that isn't there, EXPECT elsewhere. The in-place and allocator tests
 * handle JsonDocument directly, because they look at the buffer or at raw addresses.
 */
#include "engine/sjson/sjson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Horde3D;

namespace
{

// Parses the text followed by a line feed, so the parse works in place and error positions are
// offsets into the buffer; the buffer lives as long as the document.
struct Parsed
{
    explicit Parsed(const std::string& text) : buffer(text.begin(), text.end())
    {
        // Must come before data() is taken, since push_back may move the storage that the parse
        // will point into.
        buffer.push_back('\n');
        root = doc.parse(buffer.data(), int32_t(buffer.size()));
    }
    // Declared before doc, so it is destroyed after it; keys and string values in the nodes point
    // into these characters.
    std::vector<char> buffer;
    JsonDocument doc;
    JsonValue root;
};

// Gives an empty vector for an empty container and also for a non-container, because toNode
// answers null for both. Check the tag first where the difference matters.
std::vector<JsonNode*> nodes(JsonValue container)
{
    std::vector<JsonNode*> out;
    for (JsonNode* n = toNode(container); n != nullptr; n = n->next)
        out.push_back(n);
    return out;
}

} // namespace

TEST(SjsonValue, BoxedWordsAndNumbersFollowTheNanBoxingLayout)
{
    EXPECT_EQ(JsonValue().word(), 0x7FFF800000000000ull);
    // The tag sits at bit 47 above the NaN bits: 1 << 47 is 0x0000800000000000, which turns
    // 0x7FF8000000000000 into the word expected here. The null payload leaves the low 47 bits
    // zero.
    EXPECT_EQ(JsonValue(JSON_STRING, nullptr).word(), 0x7FF8800000000000ull);
    EXPECT_EQ(JsonValue(JSON_ARRAY, nullptr).word(), 0x7FF9000000000000ull);
    EXPECT_EQ(JsonValue(JSON_OBJECT, nullptr).word(), 0x7FF9800000000000ull);
    EXPECT_EQ(JsonValue(JSON_TRUE, nullptr).word(), 0x7FFA000000000000ull);
    EXPECT_EQ(JsonValue(JSON_FALSE, nullptr).word(), 0x7FFA800000000000ull);
    // The edges of the signed comparison in isDouble: negative numbers have the top bit set and so
    // compare as negative integers, and +infinity, 0x7FF0000000000000, still lies below the NaN
    // mask.
    for (double d : {0.0, -1.5, double(INFINITY), -double(INFINITY), 1e308})
    {
        JsonValue v(d);
        EXPECT_TRUE(v.isDouble());
        EXPECT_EQ(v.getTag(), JSON_NUMBER);
        EXPECT_EQ(toNumber(v), d);
    }
}

TEST(SjsonValue, WrongKindsGiveNeutralAnswersInsteadOfAborting)
{
    JsonValue str(JSON_STRING, "x");
    EXPECT_EQ(toNode(str), nullptr);
    EXPECT_EQ(toNode(JsonValue(3.0)), nullptr);
    // A NaN compares unequal even to itself, so isnan is the test and EXPECT_EQ would fail.
    EXPECT_TRUE(std::isnan(toNumber(str)));
    EXPECT_TRUE(std::isnan(toNumber(JsonValue())));
    EXPECT_STREQ(JsonValue(2.0).toString("dflt"), "dflt");
    EXPECT_TRUE(jsonFindMember(str, "x").isNull());
}

TEST(SjsonParse, AcceptedTextsGiveTheirMembers)
{
    // An empty key list means that the parse succeeds with an empty root object, which is
    // different from the null value of a failure.
    struct Case
    {
        const char* text;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"", {}},
        {"  \n\t// only a comment\n /* and a block */ ", {}},
        {"a = 1 b = 2", {"a", "b"}},
        {"a = 1, b = 2,", {"a", "b"}},
        {"name = 1 name \"first\" = 2 name first { a = 2 } name first 1", {"name", "name", "name", "name"}},
        {"x = [1 2 3,]", {"x"}},
        {"k = {} l = []", {"k", "l"}},
    };
    for (const Case& c : cases)
    {
        Parsed p(c.text);
        // Has to stop the test on failure: a null root would give no nodes, and the rows that
        // expect no keys would then pass.
        ASSERT_EQ(p.root.getTag(), JSON_OBJECT) << c.text << ": " << (p.doc.errorText() ? p.doc.errorText() : "");
        std::vector<std::string> keys;
        for (JsonNode* n : nodes(p.root))
            keys.push_back(n->key);
        EXPECT_EQ(keys, c.keys) << c.text;
        EXPECT_EQ(p.doc.errorText(), nullptr);
        EXPECT_EQ(p.doc.errorLine(), 0);
    }
}

TEST(SjsonParse, MembersCarryIdsAndValuesOfEveryKind)
{
    // Covers the four member forms: key, key with quoted id, and key with bare id before a brace
    // or a number without '='. The value trueColor begins like a literal but must stay a string,
    // while a bare true inside brackets becomes JSON_TRUE.
    Parsed p("name = 1 name \"first\" = 2 name first { a = 2 } name first 1 s = trueColor t = [true] "
             "u = null v = false w = @\"C:\\path\nline\" e = \"x\\u00e9y\\u20ac\\n\\\"\" empty = \"\"");
    auto n = nodes(p.root);
    ASSERT_EQ(n.size(), 11u);
    EXPECT_EQ(n[0]->id, nullptr);
    EXPECT_EQ(toNumber(n[0]->value), 1.0);
    EXPECT_STREQ(n[1]->id, "first");
    EXPECT_EQ(toNumber(n[1]->value), 2.0);
    EXPECT_STREQ(n[2]->id, "first");
    EXPECT_EQ(toNumber(jsonFindMember(n[2]->value, "a")), 2.0);
    EXPECT_STREQ(n[3]->id, "first");
    EXPECT_STREQ(n[4]->value.toString(), "trueColor");
    auto arr = nodes(n[5]->value);
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr[0]->value.getTag(), JSON_TRUE);
    EXPECT_EQ(arr[0]->key, nullptr);
    EXPECT_EQ(n[6]->value.getTag(), JSON_NULL);
    EXPECT_EQ(n[7]->value.getTag(), JSON_FALSE);
    // Verbatim text keeps its backslash and its raw line feed, where an ordinary string would
    // treat the backslash as the start of an escape.
    EXPECT_STREQ(n[8]->value.toString(), "C:\\path\nline");
    // Unicode escapes come out as UTF-8: 00e9 takes two bytes, C3 A9, and 20ac takes three, E2 82
    // AC.
    EXPECT_STREQ(n[9]->value.toString(), "x\xC3\xA9y\xE2\x82\xAC\n\"");
    EXPECT_STREQ(n[10]->value.toString(), "");
}

TEST(SjsonParse, IdentifiersEndWithoutADelimiterAndAreTerminatedLater)
{
    // An identifier directly followed by a bracket, a quote or a minus sign.
    Parsed p("a[b\"c\" d-1] e{f=g}");
    // In "a[b" the byte after the key is the bracket itself, which the parser still has to read
    // before a NUL may replace it. Writing the terminator too early would lose the bracket, and
    // never writing it would make the key read "a[b".
    auto n = nodes(p.root);
    ASSERT_EQ(n.size(), 2u) << (p.doc.errorText() ? p.doc.errorText() : "");
    EXPECT_STREQ(n[0]->key, "a");
    auto arr = nodes(n[0]->value);
    ASSERT_EQ(arr.size(), 4u);
    EXPECT_STREQ(arr[0]->value.toString(), "b");
    EXPECT_STREQ(arr[1]->value.toString(), "c");
    EXPECT_STREQ(arr[2]->value.toString(), "d");
    EXPECT_EQ(toNumber(arr[3]->value), -1.0);
    EXPECT_STREQ(n[1]->key, "e");
    EXPECT_STREQ(jsonFindMember(n[1]->value, "f").toString(), "g");
}

TEST(SjsonParse, NumbersAreComputedDigitByDigit)
{
    struct Case
    {
        const char* text;
        double value;
    };
    double pointThree = 0.0 + 0.1 * 3; // the accumulation, not the correctly rounded 0.3
    // Builds 0.01 by the same multiplications as the parser, 0.1 * 0.1, which in doubles is
    // slightly more than the literal 0.01. Writing the literal in the table would make the exact
    // comparison fail.
    double tenth = 1.0, hundredth;
    tenth *= 0.1;
    hundredth = tenth * tenth;
    const Case cases[] = {
        {"a = 0.3", pointThree},
        {"a = -.5", -0.5},
        {"a = 1.", 1.0},
        {"a = 007", 7.0},
        {"a = 1e2", 100.0},
        {"a = 2E+3", 2000.0},
        {"a = 1e-2", hundredth},
        {"a = 5e", 5.0},
        {"a = 5e-", 5.0},
        {"a = 1e400", INFINITY},
        {"a = -1e400", -INFINITY},
        {"a = 1e-400", 0.0},
        // Exponents past 32 bits saturate rather than wrapping around to small values.
        {"a = 1e4294967297", INFINITY},
        {"a = 1e-99999999999999999999", 0.0},
    };
    for (const Case& c : cases)
    {
        Parsed p(c.text);
        ASSERT_FALSE(p.root.isNull()) << c.text;
        // Compares exactly, without a tolerance, so a change in the order of the parser's
        // arithmetic shows up here. The row with exponent 4294967297 is 2^32 + 1, which would wrap
        // to 1 and give 10 instead of infinity.
        EXPECT_EQ(toNumber(jsonFindMember(p.root, "a")), c.value) << c.text;
    }
    // Proves that the first row can tell the two ways of computing 0.3 apart.
    EXPECT_NE(pointThree, 0.3);
}

TEST(SjsonParse, ErrorsNameTheirKindAndPosition)
{
    struct Case
    {
        const char* text;
        const char* error;
        int offset; // of the error position in the text, -1 to skip
    };
    // Offsets count from 0 and name the offending character or the start of the rejected token: in
    // "a 1 2" the 1 at offset 2 is blamed, as it stands where an id belongs. In "a = {" offset 5
    // is the line feed added by Parsed, where the text runs out.
    const Case cases[] = {
        {", a = 1", "unexpected character", 0},
        {"a = [,1]", "unexpected character", 5},
        {"key: 1", "unexpected character", 3},
        {"\"a\": 1", "bad string", 3},
        {"a = \"x\\qy\"", "bad string", 7},
        {"a = \"x\\u12g4\"", "bad string", 10},
        {"a = \"tab\there\"", "bad string", 8},
        {"a = @x", "bad string", 5},
        {"a = @\"v\"x", "bad string", 8},
        {"a = true]", "mismatch bracket", 8},
        {"a = -x", "bad number", 4},
        {"a = 1x", "bad number", 5},
        {"a = .5", "unexpected character", 4},
        {"}", "stack underflow", 0},
        {"]", "mismatch bracket", 0},
        {"a = [}", "mismatch bracket", 5},
        {"a = {", "breaking bad", 5},
        {"a = {b}", "unexpected character", 6},
        {"a = / b", "unexpected character", 4},
        {"1 = 2", "invalid key", 0},
        {"a 1 2", "invalid id", 2},
        {"a = 1 2", "invalid key", 6},
        {"a [1] = 2", "unexpected character", 6},
        {"= 1", "unexpected character", 0},
        {"a = = 1", "unexpected character", 4},
        {"a , = 1", "unexpected character", 2},
        {"a = \xC3\xA9", "unexpected character", 4},
    };
    for (const Case& c : cases)
    {
        Parsed p(c.text);
        EXPECT_TRUE(p.root.isNull()) << c.text;
        ASSERT_NE(p.doc.errorText(), nullptr) << c.text;
        EXPECT_STREQ(p.doc.errorText(), c.error) << c.text;
        EXPECT_EQ(p.doc.errorLine(), 1) << c.text;
        if (c.offset >= 0)
        {
            EXPECT_EQ(p.doc.errorPosition() - p.buffer.data(), c.offset) << c.text;
        }
    }
}

TEST(SjsonParse, NestingStopsAtThirtyTwoLevels)
{
    // The root object takes one of the kMaxLevels = 32 levels, so 31 brackets just fit and 32 need
    // a 33rd level.
    std::string ok = "a = " + std::string(31, '[') + std::string(31, ']');
    Parsed good(ok);
    EXPECT_FALSE(good.root.isNull()) << (good.doc.errorText() ? good.doc.errorText() : "");
    std::string deep = "a = " + std::string(32, '[') + std::string(32, ']');
    Parsed bad(deep);
    EXPECT_STREQ(bad.doc.errorText(), "stack overflow");
}

TEST(SjsonParse, ErrorLineCountsLinesOfTheOriginalText)
{
    // Identifiers at line ends get their terminator over the line feed later; the line stays right.
    Parsed p("a = b\nc = d\ne = \"x\\qy\"");
    EXPECT_STREQ(p.doc.errorText(), "bad string");
    EXPECT_EQ(p.doc.errorLine(), 3);
    Parsed q("/* one\ntwo */ a = @\"x\ny\" b = 1\nc = {\n");
    EXPECT_STREQ(q.doc.errorText(), "breaking bad");
    EXPECT_EQ(q.doc.errorLine(), 5);
}

TEST(SjsonParse, WorksInPlaceOnlyWhenTheTextEndsInWhiteSpaceOrNul)
{
    std::string text = "a = \"x\"";
    std::vector<char> buf(text.begin(), text.end());
    {
        // This scope ends the document before the buffer is compared, so neither the parse nor the
        // cleanup may have changed the caller's text.
        JsonDocument doc;
        JsonValue root = doc.parse(buf.data(), int32_t(buf.size()));
        EXPECT_TRUE(doc.madeCopy());
        EXPECT_STREQ(jsonFindMember(root, "a").toString(), "x");
    }
    EXPECT_EQ(std::string(buf.begin(), buf.end()), text);

    std::vector<char> inPlace = {'a', ' ', '=', ' ', 'b', '\n'};
    JsonDocument doc;
    JsonValue root = doc.parse(inPlace.data(), int32_t(inPlace.size()));
    EXPECT_FALSE(doc.madeCopy());
    EXPECT_EQ(inPlace[5], '\0');
    EXPECT_EQ(inPlace[1], '\0'); // the key's terminator
    EXPECT_STREQ(jsonFindMember(root, "a").toString(), "b");
    // After a success the position is the end of the text, here the final byte that was turned
    // into NUL.
    EXPECT_EQ(doc.errorPosition(), inPlace.data() + 5);
}

TEST(SjsonFind, FirstMemberWinsAndArraysNeverMatch)
{
    Parsed p("a = 1 a = 2 list = [a b]");
    EXPECT_EQ(toNumber(jsonFindMember(p.root, "a")), 1.0);
    // The list does hold a string "a", but as an element's value; its key is null, so the search
    // by name passes over it.
    EXPECT_TRUE(jsonFindMember(jsonFindMember(p.root, "list"), "a").isNull());
    EXPECT_TRUE(jsonFindMember(p.root, "A").isNull());
}

TEST(SjsonAllocator, SmallRequestsShareBlocksAndLargeOnesGoBehind)
{
    JsonDocument doc;
    auto* a = static_cast<char*>(doc.allocate(3));
    auto* b = static_cast<char*>(doc.allocate(8));
    EXPECT_EQ(b - a, 8); // rounded up to 8
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    auto* big = static_cast<char*>(doc.allocate(10000));
    auto* c = static_cast<char*>(doc.allocate(8));
    EXPECT_EQ(c - b, 8); // the current block keeps serving small requests
    std::memset(big, 0x5A, 10000);
    // Filling the rest of the first block then moves on to a new one.
    void* d = doc.allocate(4096 - 16 - 24);
    EXPECT_EQ(static_cast<char*>(d) - c, 8);
    void* e = doc.allocate(8);
    // With the block full, the next address may not simply follow d.
    EXPECT_NE(static_cast<char*>(e) - static_cast<char*>(d), 4096 - 16 - 24);
}
