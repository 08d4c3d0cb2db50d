#pragma once

#include "jsonxx.h"

#include <exception>
#include <string>
#include <typeinfo>

namespace jsontest {

// What f() threw as E, or a marker when it threw something else or nothing.
template <typename E, typename F>
std::string messageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (...) {
        try {
            throw;
        } catch (const std::exception& e) {
            return std::string("<other ") + typeid(e).name() + ": " + e.what() + ">";
        } catch (...) {
            return "<other exception>";
        }
    }
    return "<no exception>";
}

// Compact text with enough digits to tell any two doubles apart.
inline std::string exact(const jsonxx::json_variant& v)
{
    jsonxx::write_options options;
    options.precision = 17;
    return v.to_text(options);
}

// Empty when equal, else the first difference with some context: large
// texts are not printed whole.
inline std::string difference(const std::string& got, const std::string& expected)
{
    if (got == expected) {
        return {};
    }
    std::size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i]) {
        ++i;
    }
    const std::size_t from = i > 40 ? i - 40 : 0;
    return "at " + std::to_string(i) + " of " + std::to_string(got.size()) + "/"
           + std::to_string(expected.size()) + ": got ..." + got.substr(from, 80)
           + "... expected ..." + expected.substr(from, 80) + "...";
}

} // namespace jsontest
