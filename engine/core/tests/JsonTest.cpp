/*
 * Feeds short texts to parseJson and checks the tree, the reported error text, offset and line,
 * and the allocator used for the nodes. Parse is the shared route: it copies a text into its own
 * buffer, parses that buffer and keeps the root and the error outputs for the test to read. The
 * error position points into the buffer, so results are read while the Parse object is alive.
 * Tables of inputs are walked by one loop, with the input streamed into the failure message to
 * identify the row.
 */
#include "engine/core/cJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using Tesk::cJsonAllocator;
using Tesk::sJsonNode;

namespace
{

// Parses a copy of the text (as the file of that content: length = size) and keeps the outcome.
struct Parse
{
    // Writable because parseJson takes a non-const pointer and decodes escapes in place. errorPos
    // points into this buffer, so a copied Parse would still refer to the original's bytes; the
    // tests construct each Parse in place instead.
    std::vector<char> buffer;
    // Handed to parseJson for the tree, so it has to live as long as root is used.
    cJsonAllocator allocator;
    sJsonNode* root = nullptr;
    char* errorPos = nullptr;
    const char* errorText = nullptr;
    int errorLine = 0;

    // The members get their defaults before the body runs, so an output the parser leaves alone
    // reads as null or 0. No terminator is added: "[12" reaches the parser as exactly three bytes.
    explicit Parse(const std::string& text) : buffer(text.begin(), text.end())
    {
        allocator.init(1024);
        root = Tesk::parseJson(buffer.data(), buffer.size(), &errorPos, &errorText, &errorLine, allocator);
    }
    std::string error() const { return errorText ? errorText : ""; }
    // Counts bytes from the start of the buffer, beginning at 0; -1 means that no position was
    // reported.
    long errorOffset() const { return errorPos ? long(errorPos - buffer.data()) : -1; }
};

// Follows the next links from firstChild, so the types come out in document order. A node without
// children gives an empty vector; a null node is not allowed, as it is dereferenced at once.
std::vector<int32_t> childTypes(const sJsonNode* node)
{
    std::vector<int32_t> out;
    for (const sJsonNode* c = node->firstChild; c; c = c->next)
        out.push_back(c->type);
    return out;
}

} // namespace

TEST(Json, RelaxedSyntaxBuildsTheTree)
{
    // Mixes both separators, '=' and ':', with unquoted names, and ends in a newline after the
    // root.
    Parse p("{ name = \"a\", list: [1, 2.5, -3e2, true, null] }\n");
    ASSERT_NE(p.root, nullptr) << p.error();
    EXPECT_EQ(p.root->type, sJsonNode::kObject);
    EXPECT_EQ(p.root->name, nullptr);
    sJsonNode* name = sJsonNode::findChild(p.root, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->type, sJsonNode::kString);
    EXPECT_STREQ(name->value, "a");
    sJsonNode* list = p.root->findChild("list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->type, sJsonNode::kArray);
    // The spelling decides the number type: -3e2 is a whole number, yet its exponent makes it
    // kFloat.
    EXPECT_EQ(childTypes(list), (std::vector<int32_t>{sJsonNode::kInt, sJsonNode::kFloat, sJsonNode::kFloat,
                                                      sJsonNode::kBool, sJsonNode::kNull}));
    // Values stay as source text, so -3e2 is expected back as "-3e2" and not as "-300". Building a
    // std::string needs a non-null value, which holds for the scalars in this list.
    std::vector<std::string> texts;
    for (const sJsonNode* c = list->firstChild; c; c = c->next)
    {
        texts.push_back(c->value);
        EXPECT_EQ(c->parent, list);
        EXPECT_EQ(c->name, nullptr);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "2.5", "-3e2", "true", "null"}));
    EXPECT_EQ(list->lastChild->type, sJsonNode::kNull);
    // The static form takes the node as an argument and so can accept null, letting lookups be
    // chained without a check.
    EXPECT_EQ(sJsonNode::findChild(nullptr, "x"), nullptr);
}

TEST(Json, AcceptedForms)
{
    struct Case
    {
        const char* text;
        const char* child; // a child of the root to look up
        int32_t type;      // its type
        const char* value; // its text
    } cases[] = {
        {"{\"a\" 1}", "a", sJsonNode::kInt, "1"}, // no separator
        {"{\"a\":1}", "a", sJsonNode::kInt, "1"}, // last byte is the root's '}'
        {"{a=\"x\"}", "a", sJsonNode::kString, "x"},
        {"{_b9 :false}", "_b9", sJsonNode::kBool, "false"},
        {"{ /* c */ a: // line\n 2 }\n", "a", sJsonNode::kInt, "2"},
        {"{s: @\"C:\\path \"quoted\"\nline\"@}", "s", sJsonNode::kString, "C:\\path \"quoted\"\nline"},
        {"{e: \"\\u00e9\\u20ac\\\"\\/\\\\\\b\\f\\n\\r\\t\"}\n", "e", sJsonNode::kString,
         "\xc3\xa9\xe2\x82\xac\"/\\\b\f\n\r\t"},
        {"{o:{}, a:[] , n: 1e5}\n", "n", sJsonNode::kFloat, "1e5"},
        {"{ \"k\": 1, k2 = -0 }", "k2", sJsonNode::kInt, "-0"},
        {"[ ]@\n", nullptr, 0, nullptr}, // a '@' not before a quote is skipped
    };
    for (const Case& c : cases)
    {
        Parse p(c.text);
        ASSERT_NE(p.root, nullptr) << c.text << ": " << p.error() << " at " << p.errorOffset();
        // A null child marks a row that only has to parse; its type and value columns are not
        // read.
        if (!c.child)
            continue;
        sJsonNode* n = p.root->findChild(c.child);
        ASSERT_NE(n, nullptr) << c.text;
        EXPECT_EQ(n->type, c.type) << c.text;
        EXPECT_STREQ(n->value, c.value) << c.text;
    }
}

TEST(Json, RepeatedKeysAreWalkedInOrder)
{
    Parse p("{item: 1, other: 0, item: 2, item: {x: 3}}\n");
    ASSERT_NE(p.root, nullptr);
    std::vector<int32_t> types;
    // Each search resumes after the current match, so "other" is skipped and the walk ends when
    // null comes back.
    for (sJsonNode* n = p.root->findChild("item"); n; n = n->findNextSibling("item"))
        types.push_back(n->type);
    EXPECT_EQ(types, (std::vector<int32_t>{sJsonNode::kInt, sJsonNode::kInt, sJsonNode::kObject}));
    EXPECT_EQ(sJsonNode::findNextSibling(nullptr, "item"), nullptr);
}

TEST(Json, ErrorsTellWhatAndWhere)
{
    // Offsets start at 0 and lines at 1. The position is not always the offending byte: a second
    // root is reported just past its '[' (7, not 6), and a control character at the start of the
    // string's content. Input that ends too early is reported at its last byte, so "[12" gives 2.
    struct Case
    {
        const char* text;
        const char* error;
        long offset; // of the error position
        int line;
    } cases[] = {
        {"{1}", "int/float value cannot be a 'name' inside an object", 1, 1},
        {"[1,2]\n[3]\n", "Second root. Only one root allowed", 7, 2},
        {"{\"a\":1]\n", "Mismatch closing brace/bracket", 6, 1},
        {"}\n", "Mismatch closing brace/bracket", 0, 1},
        {"[tru]\n", "Unknown identifier", 1, 1},
        {"[abc]\n", "Unexpected character", 1, 1},
        {"\"top\"\n", "Unexpected character", 0, 1},
        {"5\n", "Unexpected character", 0, 1},
        {"[1]\n,\n", "Unexpected character", 4, 2},
        {"[:]\n", "Unexpected character", 1, 1},
        {"{a}\n", "Unexpected character at the end of name", 2, 1},
        {"[\"\\q\"]\n", "Unrecognized escape sequence", 2, 1},
        {"[\n\"ab\\u12g4\"]\n", "Bad unicode codepoint", 5, 2},
        {"[\"a\tb\"]\n", "Control characters not allowed in strings", 2, 1},
        {"[\"open]\n", "Control characters not allowed in strings", 2, 1},
        {"[/x]\n", "Invalid comment?", 1, 1},
        {"[@\"never closed]\n", "Verbatim string not closed", 3, 1},
        {"[12", "Not all objects/arrays have been properly closed", 2, 1},
        {"{a:[1}\n", "Mismatch closing brace/bracket", 5, 1},
        {"[[1]\n", "Not all objects/arrays have been properly closed", 4, 1}, // the last byte is no line
        // "\n" escapes turn into newline bytes in place; they do not count as lines.
        {"[\"a\\nb\\nc\",\n\"\\u000a\", x]\n", "Unexpected character", 22, 2},
        {"[@\"1\n2\n3\"@, x]\n", "Unexpected character", 12, 3},
    };
    for (const Case& c : cases)
    {
        Parse p(c.text);
        EXPECT_EQ(p.root, nullptr) << c.text;
        EXPECT_EQ(p.error(), c.error) << c.text;
        EXPECT_EQ(p.errorOffset(), c.offset) << c.text;
        EXPECT_EQ(p.errorLine, c.line) << c.text;
    }
}

TEST(Json, EmptyInputsGiveNoRootAndNoError)
{
    // A null root alone does not mean failure: only errorText tells an empty document from a
    // broken one.
    for (const char* text : {"", "\n", "   \n\t", "// only a comment\n", "/* block */ "})
    {
        Parse p(text);
        EXPECT_EQ(p.root, nullptr) << '"' << text << '"';
        EXPECT_EQ(p.errorText, nullptr) << '"' << text << '"';
        EXPECT_EQ(p.errorLine, 0) << '"' << text << '"';
    }
    // Without init() and with null for all three error outputs, empty input must still be
    // accepted.
    cJsonAllocator allocator;
    EXPECT_EQ(Tesk::parseJson(nullptr, 0, nullptr, nullptr, nullptr, allocator), nullptr);
}

TEST(Json, AllocatorBlocks)
{
    cJsonAllocator allocator;
    allocator.init(1024);
    // Requests share the newest block while it has room; a larger one gets a block of its own, and
    // the older block's free space is not revisited.
    auto* a = static_cast<char*>(allocator.alloc(100));
    auto* b = static_cast<char*>(allocator.alloc(100));
    auto* c = static_cast<char*>(allocator.alloc(4000));
    auto* d = static_cast<char*>(allocator.alloc(8));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b, a + 104) << "sizes are rounded up to 8 bytes";
    ASSERT_NE(c, nullptr);
    EXPECT_NE(d, b + 104);
    // Writes every byte requested, so a block that is too small shows up under a memory checker.
    std::memset(c, 1, 4000);
    std::memset(d, 1, 8);
    allocator.freeAll();
    allocator.freeAll();

    // A tree larger than one block.
    std::string big = "[";
    // The text ends in "499,]": the trailing comma is accepted and must not add a child, hence
    // exactly 500.
    for (int i = 0; i < 500; ++i)
        big += std::to_string(i) + ",";
    big += "]";
    Parse p(big);
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(childTypes(p.root).size(), 500u);
    EXPECT_STREQ(p.root->lastChild->value, "499");
}
