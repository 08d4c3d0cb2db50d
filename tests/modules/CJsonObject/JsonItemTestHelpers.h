#pragma once

// Helpers for the item tree tests: texts in buffers of their exact size (so
// that AddressSanitizer sees any read past the end), owned trees and
// printed texts.

#include "JsonItem.h"

#include <cstring>
#include <memory>
#include <string>

namespace jsonitemtest {

struct TreeDeleter
{
    void operator()(neb::JsonItem* item) const { neb::JsonDelete(item); }
};
using Tree = std::unique_ptr<neb::JsonItem, TreeDeleter>;

// A NUL-terminated copy of text in a heap block of exactly its size.
class ExactText
{
public:
    explicit ExactText(const std::string& text) : m_data(new char[text.size() + 1])
    {
        std::memcpy(m_data.get(), text.c_str(), text.size() + 1);
    }
    const char* get() const { return m_data.get(); }

private:
    std::unique_ptr<char[]> m_data;
};

inline Tree parse(const ExactText& text)
{
    return Tree(neb::JsonParse(text.get()));
}

// Printed text, or "<null>" when the printer returned none.
inline std::string take(char* text)
{
    if (text == nullptr) {
        return "<null>";
    }
    std::string result(text);
    neb::JsonFree(text);
    return result;
}

inline std::string compact(const neb::JsonItem* item)
{
    return take(neb::JsonPrintCompact(item));
}

inline std::string indented(const neb::JsonItem* item)
{
    return take(neb::JsonPrint(item));
}

} // namespace jsonitemtest
