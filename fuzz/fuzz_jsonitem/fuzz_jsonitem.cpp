// The JSON item tree's reader and printer on arbitrary bytes. The reader
// must return a tree or fail with an error position inside the text, never
// read past the text's end nor crash. A tree it returns must print in both
// forms, and both texts must read back as the same structure: the same
// kinds (an infinite double comes back as null, its written form), the same
// strings and names, the same integers up to 2^53; the two texts read back
// must print the same compact text. The object wrapper must read the bytes
// as the item tree does and walk every member name of an object.

#include "CJsonObject.h"
#include "JsonItem.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using neb::JsonItem;
using neb::JsonKind;

struct TreeDeleter
{
    void operator()(JsonItem* item) const { neb::JsonDelete(item); }
};
using Tree = std::unique_ptr<JsonItem, TreeDeleter>;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::string print(const JsonItem* item, bool indented)
{
    char* text = indented ? neb::JsonPrint(item) : neb::JsonPrintCompact(item);
    check(text != nullptr);
    std::string result(text);
    neb::JsonFree(text);
    return result;
}

bool sameText(const char* a, const char* b)
{
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// Whether back, read from original's printed text, has its structure.
bool sameStructure(const JsonItem* original, const JsonItem* back)
{
    const int kind = original->kind & 0xFF;
    if (kind == JsonKind::Double && !std::isfinite(original->doubleValue)) {
        return (back->kind & 0xFF) == JsonKind::Null;
    }
    if (kind != (back->kind & 0xFF)) {
        return false;
    }
    switch (kind) {
    case JsonKind::Int: {
        const auto value = static_cast<std::int64_t>(original->intValue);
        const bool exact = original->sign == -1 ? value >= -(INT64_C(1) << 53) : original->intValue <= (UINT64_C(1) << 53);
        return !exact || original->intValue == back->intValue;
    }
    case JsonKind::String:
        return sameText(original->text, back->text);
    case JsonKind::Array:
    case JsonKind::Object: {
        const JsonItem* a = original->child;
        const JsonItem* b = back->child;
        for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
            if ((kind == JsonKind::Object && !sameText(a->name, b->name)) || !sameStructure(a, b)) {
                return false;
            }
        }
        return a == nullptr && b == nullptr;
    }
    default:
        return true;
    }
}

Tree parse(const std::string& text)
{
    // A block of the text's exact size, so that a read past its end shows.
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);
    Tree tree(neb::JsonParse(exact.get()));
    check(tree != nullptr);
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = std::make_unique<char[]>(size + 1);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    const std::size_t length = std::strlen(text.get());

    const Tree tree(neb::JsonParse(text.get()));
    const char* position = neb::JsonParseErrorPosition();
    neb::CJsonObject wrapper(std::string(text.get(), length));
    if (tree == nullptr) {
        check(position != nullptr && position >= text.get() && position <= text.get() + length);
        check(wrapper.IsEmpty() && wrapper.ErrorText() == "prase json string error at " + std::string(position));
        return 0;
    }

    const std::string compact = print(tree.get(), false);
    const std::string indented = print(tree.get(), true);
    const Tree fromCompact = parse(compact);
    const Tree fromIndented = parse(indented);
    check(sameStructure(tree.get(), fromCompact.get()));
    check(sameStructure(tree.get(), fromIndented.get()));
    check(print(fromCompact.get(), false) == print(fromIndented.get(), false));

    check(wrapper.ToString() == compact);
    if ((tree->kind & 0xFF) == JsonKind::Object) {
        std::string key;
        std::int32_t names = 0;
        while (wrapper.NextKey(key)) {
            ++names;
        }
        check(names == neb::JsonArraySize(tree.get()));
    }
    return 0;
}
