#pragma once

#include "json_exception.h"
#include "json_kind.h"
#include "write_options.h"

#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace jsonxx {

class json_variant;
class input_adapter;
class output_adapter;
class json_reader;
class json_writer;
template <typename Owner> class json_iterator;

// Stores program objects into values and loads them back. Specialise it for
// a program type with two static functions:
//   static void store(json_variant& target, const T& source);
//   static void load(const json_variant& source, T& target);
// The library binds double, std::string, std::vector of a bound type and
// std::map<std::string, std::string> (value_binding.h).
template <typename T> struct value_binding;

namespace detail {
template <typename T, typename = void>
struct has_value_binding : std::false_type
{
};
template <typename T>
struct has_value_binding<T, std::void_t<decltype(value_binding<T>::store(
                                std::declval<json_variant&>(), std::declval<const T&>()))>>
    : std::true_type
{
};
} // namespace detail

// One JSON value: a kind and its payload. Inline kinds (integer, floating,
// boolean, null) allocate nothing; a string, array or object owns one heap
// object. Copies are deep, moves are constant time and leave null behind.
// Object members are ordered by name (byte-wise); a name occurs once.
//
// Copying and destroying do not recurse per nesting level, so a value nested
// arbitrarily deep by program code is safe to copy, write and destroy. Text
// nested deeper than json_reader::max_depth is refused when read.
//
// A value is not synchronised: concurrent readers must use const operations.
class json_variant
{
public:
    using array_type = std::vector<json_variant>;
    using object_type = std::map<std::string, json_variant>;
    using iterator = json_iterator<json_variant>;
    using const_iterator = json_iterator<const json_variant>;

    // --- construction and assignment ---------------------------------------
    json_variant() noexcept;
    // The empty or zero value of the kind.
    explicit json_variant(json_kind kind);
    json_variant(bool value) noexcept;
    json_variant(int value) noexcept;
    json_variant(float value) noexcept;
    json_variant(double value) noexcept;
    json_variant(const char* value); // a null pointer gives an empty string
    json_variant(std::string value);
    // A list of two-element arrays whose first elements are strings (or an
    // empty list) makes an object, anything else an array, unless kind asks
    // for array or object. A repeated name keeps its first value.
    json_variant(std::initializer_list<json_variant> init, json_kind kind = json_kind::null);
    // From a program type through its value_binding<T>::store.
    template <typename T, typename = std::enable_if_t<detail::has_value_binding<T>::value>>
    json_variant(const T& value) : json_variant()
    {
        value_binding<T>::store(*this, value);
    }

    json_variant(const json_variant& other);
    json_variant(json_variant&& other) noexcept;
    ~json_variant();

    json_variant& operator=(const json_variant& other);
    json_variant& operator=(json_variant&& other) noexcept;
    // From a program type (double, std::string, bound types). Other plain
    // types go through the constructors above.
    template <typename T, typename = std::enable_if_t<detail::has_value_binding<T>::value>>
    json_variant& operator=(const T& value)
    {
        json_variant built;
        value_binding<T>::store(built, value);
        swap(built);
        return *this;
    }

    void swap(json_variant& other) noexcept;

    // --- kind ----------------------------------------------------------------
    json_kind kind() const noexcept { return m_kind; }
    bool is_null() const noexcept { return m_kind == json_kind::null; }
    bool is_boolean() const noexcept { return m_kind == json_kind::boolean; }
    bool is_integer() const noexcept { return m_kind == json_kind::integer; }
    bool is_floating() const noexcept { return m_kind == json_kind::floating; }
    bool is_number() const noexcept { return is_integer() || is_floating(); }
    bool is_string() const noexcept { return m_kind == json_kind::string; }
    bool is_array() const noexcept { return m_kind == json_kind::array; }
    bool is_object() const noexcept { return m_kind == json_kind::object; }

    // --- accessors (json_type_error on another kind) --------------------------
    bool get_boolean() const;
    // integer, or floating truncated toward zero; a floating value outside
    // the 32-bit range (or NaN) throws instead of giving a wrong number.
    int get_integer() const;
    double get_float() const; // floating, or integer widened
    const std::string& get_string() const;
    std::string& get_string();
    const array_type& get_array() const;
    array_type& get_array();

    // --- typed conversion -----------------------------------------------------
    void convert_to(double& target) const; // integer or floating
    void convert_to(float& target) const;  // integer or floating
    void convert_to(std::string& target) const;
    // Any bound program type, through value_binding<T>::load.
    template <typename T>
    void convert_to(T& target) const
    {
        value_binding<T>::load(*this, target);
    }
    template <typename T>
    T convert_to() const
    {
        T target{};
        convert_to(target);
        return target;
    }

    // --- element access -------------------------------------------------------
    // Non-const: a null value becomes an empty object / array first; a missing
    // member is inserted as null, a missing index grows the array with nulls.
    // Const: a missing member or index throws std::out_of_range.
    json_variant& operator[](const std::string& name);
    const json_variant& operator[](const std::string& name) const;
    json_variant& operator[](std::size_t index);
    const json_variant& operator[](std::size_t index) const;

    // Appends to an array; a null value becomes an empty array first.
    void push_back(json_variant value);
    // Elements of an array, members of an object, 0 for null, else 1.
    std::size_t size() const noexcept;

    iterator find(const std::string& name);
    const_iterator find(const std::string& name) const;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    // --- text (json_reader.cpp, json_writer.cpp) ------------------------------
    // Throw json_parse_error on malformed text.
    static json_variant from_text(const std::string& text);
    static json_variant from_input(input_adapter& input);
    static json_variant from_input(input_adapter&& input);

    std::string to_text(const write_options& options = write_options()) const;
    // The default precision: the shortest digits that read back exactly.
    std::string to_text(int indent, char indent_char = ' ', bool escape_unicode = false) const;
    void write_to(output_adapter& output, const write_options& options) const;

private:
    friend class json_reader;
    friend class json_writer;
    template <typename Owner> friend class json_iterator;

    union payload {
        int integer;
        double floating;
        bool boolean;
        std::string* string;
        array_type* array;
        object_type* object;
    };

    void release() noexcept;
    void destroy_container() noexcept;
    void copy_tree(const json_variant& source);
    static bool is_filled_container(const json_variant& value) noexcept;

    json_kind m_kind;
    payload m_payload;
};

inline void swap(json_variant& a, json_variant& b) noexcept
{
    a.swap(b);
}

// Reads one whole document into value, in place (after a failure the value
// holds the part read so far). The stream's fail and bad flags are cleared
// afterwards; end-of-file stays.
std::istream& operator>>(std::istream& in, json_variant& value);
// Precision from out.precision(), indent from out.width(), indent_char from
// out.fill(); resets the width to 0. No other flag or locale of the stream
// changes the text.
std::ostream& operator<<(std::ostream& out, const json_variant& value);

} // namespace jsonxx

#include "json_iterator.h"
#include "value_binding.h"
