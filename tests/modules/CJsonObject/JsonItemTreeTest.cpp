// The item tree: printing in both forms, round trips, linking, lookups by
// name, references, exhausted memory and trees too deep for the printer.
#include "JsonItemTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

using namespace jsonitemtest;
using neb::JsonItem;
using neb::JsonKind;

namespace {

// The buffer is destroyed on return while the tree lives on, so the tests that use this also
// depend on items not pointing into the parsed text. An error position must not be used after a
// failure here, as it would point into the released buffer.
Tree parseText(const std::string& text)
{
    const ExactText exact(text);
    return parse(exact);
}

TEST(JsonItemPrint, CompactAndIndentedForms)
{
    struct Case
    {
        std::string text;
        std::string compact;
        std::string indented;
    };
    // In the indented form members go on their own lines, while array elements stay on one line.
    // Arrays count towards the depth too: "b" sits inside object, array and object and gets three
    // tabs. An empty object still breaks the line before its closing brace, but an empty array
    // does not. Bytes such as 0x7f, the slash and UTF-8 sequences are written as they are.
    const Case cases[] = {
        {"{}", "{}", "{\n}"},
        {"[]", "[]", "[]"},
        {"{\"a\":1}", "{\"a\":1}", "{\n\t\"a\":\t1\n}"},
        {"{\"a\":[1,2,{\"b\":{}}],\"c\":null}", "{\"a\":[1,2,{\"b\":{}}],\"c\":null}",
         "{\n\t\"a\":\t[1, 2, {\n\t\t\t\"b\":\t{\n\t\t\t}\n\t\t}],\n\t\"c\":\tnull\n}"},
        {"[[],{},[true,false]]", "[[],{},[true,false]]", "[[], {\n\t}, [true, false]]"},
        {"\"\\u0001\xC3\xA9/\x7f\\\"\\\\\\b\\f\\n\\r\\t\"", "\"\\u0001\xC3\xA9/\x7f\\\"\\\\\\b\\f\\n\\r\\t\"",
         "\"\\u0001\xC3\xA9/\x7f\\\"\\\\\\b\\f\\n\\r\\t\""},
        {"{\"\\u001f\":\"x\"}", "{\"\\u001f\":\"x\"}", "{\n\t\"\\u001f\":\t\"x\"\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Tree tree = parseText(c.text);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(compact(tree.get()), c.compact);
        EXPECT_EQ(indented(tree.get()), c.indented);
    }
}

TEST(JsonItemPrint, CreatedNumbers)
{
    struct Case
    {
        Tree item;
        std::string printed;
    };
    // The sign decides how the 64 bits are read: all ones print as -1 with sign -1 and as
    // 18446744073709551615 with sign 1. Infinity and NaN have no JSON notation and become null.
    Case cases[] = {
        {Tree(neb::JsonCreateInt(0xFFFFFFFFFFFFFFFFULL, -1)), "-1"},
        {Tree(neb::JsonCreateInt(0xFFFFFFFFFFFFFFFFULL, 1)), "18446744073709551615"},
        {Tree(neb::JsonCreateInt(0x80000000ULL, 1)), "2147483648"},
        {Tree(neb::JsonCreateInt(static_cast<std::uint64_t>(-2147483648LL), -1)), "-2147483648"},
        {Tree(neb::JsonCreateDouble(-0.25, -1)), "-0.250000"},
        {Tree(neb::JsonCreateDouble(std::numeric_limits<double>::infinity(), -1)), "null"},
        {Tree(neb::JsonCreateDouble(std::numeric_limits<double>::quiet_NaN(), -1)), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compact(c.item.get()), c.printed);
    }
    // Creating a number fills both representations. The double -2.75 is cut towards zero, so the
    // integer bits read as signed give -2.
    const Tree minus(neb::JsonCreateInt(0xFFFFFFFFFFFFFFFFULL, -1));
    EXPECT_EQ(minus->doubleValue, -1.0);
    const Tree fraction(neb::JsonCreateDouble(-2.75, -1));
    EXPECT_EQ(static_cast<std::int64_t>(fraction->intValue), -2);
}

TEST(JsonItemPrint, MissingTextsPrintAsEmptyStrings)
{
    // A member appended without a name and a string without a text still
    // give text that reads back.
    Tree object(neb::JsonCreateObject());
    JsonItem* unnamed = neb::JsonCreateInt(1, 1);
    neb::JsonAppend(object.get(), unnamed);
    JsonItem* empty = neb::JsonCreateString("x");
    // The text is released with the library's own function and then set to null, so that deleting
    // the tree does not release it a second time.
    neb::JsonFree(empty->text);
    empty->text = nullptr;
    ASSERT_TRUE(neb::JsonAddMember(object.get(), "s", empty));
    EXPECT_EQ(compact(object.get()), "{\"\":1,\"s\":\"\"}");
    EXPECT_NE(parseText(compact(object.get())), nullptr);
}

TEST(JsonItemPrint, RoundTripsInBothForms)
{
    const std::string documents[] = {
        "{\"filenum\":2,\"path\":[\"a/b.txt\",\"c\\\\d\"],\"size\":18446744073709551615,\"neg\":-42}",
        "[0.5,1e-7,1.5e9,-0,true,false,null,\"\\u00e9\\ud83d\\ude00\",{\"x\":{\"y\":[[],{}]}}]",
        "{\"Name\":\"\\t\\n\\u0002\",\"name\":{},\"e\":[{\"a\":[1,{\"b\":[2]}]}]}",
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document);
        const Tree tree = parseText(document);
        ASSERT_NE(tree, nullptr);
        const std::string once = compact(tree.get());
        const Tree fromCompact = parseText(once);
        const Tree fromIndented = parseText(indented(tree.get()));
        ASSERT_NE(fromCompact, nullptr);
        ASSERT_NE(fromIndented, nullptr);
        EXPECT_EQ(compact(fromCompact.get()), once);
        EXPECT_EQ(compact(fromIndented.get()), once);
        EXPECT_EQ(indented(fromIndented.get()), indented(tree.get()));
    }
}

TEST(JsonItemTree, LookupIgnoresCaseAndTakesTheFirstMatch)
{
    Tree object = parseText("{\"Name\":1,\"name\":2,\"x\":3}");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(neb::JsonMember(object.get(), "NAME")->intValue, 1U);
    EXPECT_EQ(neb::JsonMember(object.get(), "X")->intValue, 3U);
    // A name must match in full: neither a shorter nor a longer one finds "name".
    EXPECT_EQ(neb::JsonMember(object.get(), "nam"), nullptr);
    EXPECT_EQ(neb::JsonMember(object.get(), "names"), nullptr);

    // The replacement takes the place of the first match and the spelling passed in, so "Name":1
    // becomes "NAME":9 and the later "name":2 stays.
    ASSERT_TRUE(neb::JsonReplaceMember(object.get(), "NAME", neb::JsonCreateInt(9, 1)));
    EXPECT_EQ(compact(object.get()), "{\"NAME\":9,\"name\":2,\"x\":3}");
    // One call removes one member, again the first match, which leaves "name":2 in place.
    neb::JsonDeleteMember(object.get(), "naME");
    EXPECT_EQ(compact(object.get()), "{\"name\":2,\"x\":3}");

    JsonItem* spare = neb::JsonCreateNull();
    EXPECT_FALSE(neb::JsonReplaceMember(object.get(), "missing", spare));
    neb::JsonDelete(spare); // still the caller's
}

TEST(JsonItemTree, LinkingKeepsBothDirections)
{
    // Each operation on [0,1,2]; the list must read the same forwards and
    // backwards afterwards.
    struct Case
    {
        const char* name;
        // A plain function pointer is enough since none of the lambdas captures anything.
        void (*apply)(JsonItem*);
        std::string expected;
    };
    // Detaching hands the item back, so the first case deletes it itself, whereas
    // JsonDeleteArrayItem does both. An index of 3 or -1 and a null item must leave the list as it
    // was.
    const Case cases[] = {
        {"detach first", [](JsonItem* a) { neb::JsonDelete(neb::JsonDetachArrayItem(a, 0)); }, "[1,2]"},
        {"detach middle", [](JsonItem* a) { neb::JsonDeleteArrayItem(a, 1); }, "[0,2]"},
        {"detach last", [](JsonItem* a) { neb::JsonDeleteArrayItem(a, 2); }, "[0,1]"},
        {"detach past end", [](JsonItem* a) { neb::JsonDeleteArrayItem(a, 3); }, "[0,1,2]"},
        {"detach negative", [](JsonItem* a) { neb::JsonDeleteArrayItem(a, -1); }, "[0,1,2]"},
        {"replace first", [](JsonItem* a) { neb::JsonReplaceArrayItem(a, 0, neb::JsonCreateNull()); }, "[null,1,2]"},
        {"replace last", [](JsonItem* a) { neb::JsonReplaceArrayItem(a, 2, neb::JsonCreateNull()); }, "[0,1,null]"},
        {"prepend", [](JsonItem* a) { neb::JsonPrepend(a, neb::JsonCreateTrue()); }, "[true,0,1,2]"},
        {"append", [](JsonItem* a) { neb::JsonAppend(a, neb::JsonCreateFalse()); }, "[0,1,2,false]"},
        {"append null", [](JsonItem* a) { neb::JsonAppend(a, nullptr); }, "[0,1,2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree array = parseText("[0,1,2]");
        c.apply(array.get());
        EXPECT_EQ(compact(array.get()), c.expected);
        const JsonItem* last = nullptr;
        std::int32_t count = 0;
        // Before each step last is the item visited previously, so prev has to equal it. It starts
        // as null, which also demands that the first child has no predecessor.
        for (const JsonItem* i = array->child; i != nullptr; i = i->next, ++count) {
            EXPECT_EQ(i->prev, last);
            last = i;
        }
        EXPECT_EQ(count, neb::JsonArraySize(array.get()));
    }
}

TEST(JsonItemTree, CreatedArraysAndReferences)
{
    const std::uint32_t numbers[] = {1, 4000000000U};
    const double doubles[] = {0.5, -2};
    const char* const texts[] = {"a", "b\"c"};
    // The elements are stored as doubles, hence 1.000000, and 4000000000 is large enough for
    // exponent notation. The temporary Tree lives until the end of the full expression, so the
    // pointer stays valid while it is printed.
    EXPECT_EQ(compact(Tree(neb::JsonCreateUint32Array(numbers, 1, 2)).get()), "[1.000000,4.000000e+09]");
    EXPECT_EQ(compact(Tree(neb::JsonCreateDoubleArray(doubles, 2)).get()), "[0.500000,-2.000000]");
    EXPECT_EQ(compact(Tree(neb::JsonCreateStringArray(texts, 2)).get()), "[\"a\",\"b\\\"c\"]");
    // A null source is accepted with a count of zero and gives an empty array; with a count of 3
    // the result is null.
    EXPECT_EQ(compact(Tree(neb::JsonCreateFloatArray(nullptr, 0)).get()), "[]");
    EXPECT_EQ(neb::JsonCreateDoubleArray(nullptr, 3), nullptr);

    // A reference prints like its item and releases only itself.
    Tree shared = parseText("{\"list\":[1,2]}");
    Tree holder(neb::JsonCreateObject());
    ASSERT_TRUE(neb::JsonAddMemberReference(holder.get(), "copy", shared.get()));
    // Appending to an object gives the member no name, so it prints under an empty one.
    ASSERT_TRUE(neb::JsonAppendReference(holder.get(), neb::JsonMember(shared.get(), "list")));
    EXPECT_EQ(compact(holder.get()), "{\"copy\":{\"list\":[1,2]},\"\":[1,2]}");
    // The holder goes first, while the shared tree is still alive. If a reference released the
    // children it shows, the print that follows would read freed items.
    holder.reset();
    EXPECT_EQ(compact(shared.get()), "{\"list\":[1,2]}");
}

TEST(JsonItemTree, DeepTreesAreReleasedAndRefusedByThePrinter)
{
    // Built item by item, far deeper than any text the reader accepts.
    const auto chain = [](int depth) {
        JsonItem* root = neb::JsonCreateArray();
        JsonItem* inner = root;
        for (int i = 1; i < depth; ++i) {
            JsonItem* next = neb::JsonCreateArray();
            neb::JsonAppend(inner, next);
            inner = next;
        }
        return Tree(root);
    };
    // The limit itself still prints and one level more gives no text at all, which the helper
    // shows as "<null>" to keep it apart from the JSON word null.
    EXPECT_NE(compact(chain(neb::kJsonMaxPrintNesting).get()), "<null>");
    EXPECT_EQ(compact(chain(neb::kJsonMaxPrintNesting + 1).get()), "<null>");
    EXPECT_EQ(indented(chain(neb::kJsonMaxPrintNesting + 1).get()), "<null>");
    // The unnamed Tree is destroyed at the end of this statement, so the release is the whole
    // check.
    chain(500000); // released without recursion
}

// An allocator pair that refuses every block after the first `budget`.
struct FailingAllocator
{
    // The allocator is a pair of plain functions without a context argument, so the count has to
    // be static. It counts blocks, not bytes, and releasing a block gives nothing back; each step
    // sets it anew.
    static inline int budget = 0;
    static void* allocate(std::size_t size)
    {
        if (budget <= 0) {
            return nullptr;
        }
        --budget;
        return std::malloc(size);
    }
    static void release(void* block) { std::free(block); }
};

// Installs the failing pair around each test. Trees local to a test body are gone before TearDown
// runs, so their blocks are released while the pair is still in place.
class JsonItemMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const neb::JsonAllocator pair{&FailingAllocator::allocate, &FailingAllocator::release};
        neb::JsonSetAllocator(&pair);
    }
    void TearDown() override { neb::JsonSetAllocator(nullptr); }
};

TEST_F(JsonItemMemory, ExhaustionGivesNullAndLeaksNothing)
{
    // Every allocation in turn fails once; leaks would show in the leak
    // check at exit.
    const ExactText text("{\"a\":[1,\"xy\",{\"b\":null}],\"c\":\"\\u00e9\",\"d\":{}}");
    bool parsed = false;
    // With a budget of n the first n blocks succeed and the next one fails, so each round breaks
    // off one allocation later until the parse gets through. The bound of 200 ends the loop if it
    // never does.
    for (int budget = 0; budget < 200 && !parsed; ++budget) {
        FailingAllocator::budget = budget;
        Tree tree = parse(text);
        parsed = tree != nullptr;
        if (!parsed) {
            // Running out of memory is not a syntax error, so a null tree without an error
            // position tells the two apart.
            EXPECT_EQ(neb::JsonParseErrorPosition(), nullptr);
        }
    }
    ASSERT_TRUE(parsed);

    // Enough for the whole parse, because the printing rounds below need a complete tree.
    FailingAllocator::budget = 1000;
    const Tree tree = parse(text);
    bool printed = false;
    for (int budget = 0; budget < 200 && !printed; ++budget) {
        FailingAllocator::budget = budget;
        char* out = neb::JsonPrint(tree.get());
        printed = out != nullptr;
        neb::JsonFree(out);
    }
    EXPECT_TRUE(printed);
    FailingAllocator::budget = 0;
    EXPECT_EQ(neb::JsonCreateString("x"), nullptr);
    // Three blocks cannot cover an array item and its three elements, so creation fails part way
    // and must release what it already made.
    FailingAllocator::budget = 3;
    const std::uint32_t numbers[] = {1, 2, 3};
    EXPECT_EQ(neb::JsonCreateUint32Array(numbers, 1, 3), nullptr);
}

} // namespace
