#pragma once

#include "json_exception.h"
#include "json_kind.h"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace jsonxx {

class json_variant;

// Iterator over a json_variant: the elements of an array in index order, the
// members of an object in name order, nothing for null, and the value itself
// once for every other kind. json_variant::iterator and
// json_variant::const_iterator are the two forms; the first converts to the
// second. Changing the owner's kind or its container invalidates iterators.
template <typename Owner>
class json_iterator
{
    using variant = std::remove_const_t<Owner>;
    static constexpr bool is_const = std::is_const_v<Owner>;
    using array_pos = std::conditional_t<is_const, typename variant::array_type::const_iterator,
                                         typename variant::array_type::iterator>;
    using object_pos = std::conditional_t<is_const, typename variant::object_type::const_iterator,
                                          typename variant::object_type::iterator>;

public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = variant;
    using difference_type = std::ptrdiff_t;
    using pointer = Owner*;
    using reference = Owner&;

    // An iterator without an owner: every use throws json_invalid_iterator.
    json_iterator() noexcept = default;

    template <typename Other,
              typename = std::enable_if_t<is_const && std::is_same_v<Other, variant>>>
    json_iterator(const json_iterator<Other>& other) noexcept
        : m_owner(other.m_owner), m_array(other.m_array), m_object(other.m_object),
          m_counter(other.m_counter)
    {
    }

    // Member name; json_invalid_iterator under a non-object owner.
    const std::string& key() const
    {
        check_owner();
        if (m_owner->m_kind != json_kind::object) {
            throw json_invalid_iterator("cannot use key() with non-object type");
        }
        if (m_object == m_owner->m_payload.object->end()) {
            throw std::out_of_range("iterator out of range");
        }
        return m_object->first;
    }

    // Element, member value, or the owner itself for scalar kinds.
    reference value() const
    {
        check_owner();
        switch (m_owner->m_kind) {
        case json_kind::array:
            if (m_array != m_owner->m_payload.array->end()) {
                return *m_array;
            }
            break;
        case json_kind::object:
            if (m_object != m_owner->m_payload.object->end()) {
                return m_object->second;
            }
            break;
        case json_kind::null:
            break;
        default:
            if (m_counter == 0) {
                return *m_owner;
            }
            break;
        }
        throw std::out_of_range("iterator out of range");
    }

    reference operator*() const { return value(); }
    pointer operator->() const { return &value(); }

    json_iterator& operator++()
    {
        check_owner();
        switch (m_owner->m_kind) {
        case json_kind::array:
            if (m_array == m_owner->m_payload.array->end()) {
                throw std::out_of_range("iterator out of range");
            }
            ++m_array;
            break;
        case json_kind::object:
            if (m_object == m_owner->m_payload.object->end()) {
                throw std::out_of_range("iterator out of range");
            }
            ++m_object;
            break;
        default:
            if (m_counter != 0) {
                throw std::out_of_range("iterator out of range");
            }
            m_counter = 1;
            break;
        }
        return *this;
    }

    json_iterator operator++(int)
    {
        json_iterator before = *this;
        ++*this;
        return before;
    }

    // Equal when both have the same owner and the same position; iterators
    // without an owner are unequal to every iterator.
    friend bool operator==(const json_iterator& a, const json_iterator& b) noexcept
    {
        if (a.m_owner == nullptr || a.m_owner != b.m_owner) {
            return false;
        }
        switch (a.m_owner->kind()) {
        case json_kind::array:
            return a.m_array == b.m_array;
        case json_kind::object:
            return a.m_object == b.m_object;
        default:
            return a.m_counter == b.m_counter;
        }
    }
    friend bool operator!=(const json_iterator& a, const json_iterator& b) noexcept
    {
        return !(a == b);
    }

private:
    friend class json_variant;
    template <typename Other> friend class json_iterator;

    explicit json_iterator(Owner* owner) noexcept : m_owner(owner) {}

    void check_owner() const
    {
        if (m_owner == nullptr) {
            throw json_invalid_iterator("iterator contains an empty object");
        }
    }

    void set_begin()
    {
        check_owner();
        switch (m_owner->m_kind) {
        case json_kind::array:
            m_array = m_owner->m_payload.array->begin();
            break;
        case json_kind::object:
            m_object = m_owner->m_payload.object->begin();
            break;
        case json_kind::null:
            m_counter = 1;
            break;
        default:
            m_counter = 0;
            break;
        }
    }

    void set_end()
    {
        check_owner();
        switch (m_owner->m_kind) {
        case json_kind::array:
            m_array = m_owner->m_payload.array->end();
            break;
        case json_kind::object:
            m_object = m_owner->m_payload.object->end();
            break;
        default:
            m_counter = 1;
            break;
        }
    }

    Owner* m_owner = nullptr;
    array_pos m_array{};
    object_pos m_object{};
    std::size_t m_counter = 0;
};

} // namespace jsonxx

// The iterator is complete here, so the value type (which includes this
// header at its end) can follow.
#include "json_variant.h"
