/*
 * Builds a json_variant tree from tokens by recursive descent and defines the entry points that
 * parse text, an input adapter or a stream. parse_value handles one value and hands containers to
 * parse_array and parse_object, which call it again for their contents. They share m_last, the
 * token read most recently, so each method must know whether the next token has already been
 * fetched.
 */
#include "json_reader.h"

#include "input_adapter.h"
#include "json_variant.h"

#include <istream>

namespace jsonxx {

json_reader::json_reader(input_adapter& input) : m_tokenizer(input) {}

void json_reader::parse_document(json_variant& target)
{
    parse_value(target, true, 0);
    m_last = m_tokenizer.next_token();
    if (m_last != json_token::token_end) {
        throw json_parse_error("unexpected token, expect end", m_tokenizer.token_offset());
    }
}

void json_reader::parse_value(json_variant& target, bool read_next, int depth)
{
    if (read_next) {
        m_last = m_tokenizer.next_token();
    }
    // The null case below only breaks, so the target must be null already. This matters for
    // operator>>, where the caller's value may hold something.
    if (!target.is_null()) {
        target.release();
    }
    json_variant::payload& payload = target.m_payload;
    switch (m_last) {
    case json_token::token_true:
    case json_token::token_false:
        payload.boolean = m_last == json_token::token_true;
        target.m_kind = json_kind::boolean;
        break;
    case json_token::token_null:
        break;
    case json_token::token_string: {
        const std::string_view text = m_tokenizer.string_value();
        // The kind is set only after the allocation succeeds. If new throws, the target is still
        // null and its destructor deletes nothing; the array and object cases keep the same order.
        payload.string = new std::string(text.data(), text.size());
        target.m_kind = json_kind::string;
        break;
    }
    case json_token::token_integer:
        payload.integer = m_tokenizer.integer_value();
        target.m_kind = json_kind::integer;
        break;
    case json_token::token_float:
        payload.floating = m_tokenizer.float_value();
        target.m_kind = json_kind::floating;
        break;
    case json_token::token_array_begin:
        // The outermost container is read at depth 0, so 512 nested brackets are accepted and the
        // 513th throws before anything is allocated for it.
        if (depth >= max_depth) {
            throw json_parse_error("maximum nesting depth exceeded", m_tokenizer.token_offset());
        }
        payload.array = new json_variant::array_type();
        target.m_kind = json_kind::array;
        parse_array(target, depth + 1);
        break;
    case json_token::token_object_begin:
        if (depth >= max_depth) {
            throw json_parse_error("maximum nesting depth exceeded", m_tokenizer.token_offset());
        }
        payload.object = new json_variant::object_type();
        target.m_kind = json_kind::object;
        parse_object(target, depth + 1);
        break;
    default:
        throw json_parse_error("unexpected token", m_tokenizer.token_offset());
    }
}

void json_reader::parse_array(json_variant& target, int depth)
{
    json_variant::array_type& elements = *target.m_payload.array;
    m_last = m_tokenizer.next_token();
    if (m_last == json_token::token_array_end) {
        return;
    }
    for (;;) {
        elements.emplace_back();
        // parse_array has already fetched the first token of the element to look for a closing
        // bracket, hence false. The reference to the back element holds during the call, since
        // this vector grows again only after the element is complete.
        parse_value(elements.back(), false, depth);
        m_last = m_tokenizer.next_token();
        if (m_last != json_token::token_comma) {
            break;
        }
        m_last = m_tokenizer.next_token();
        if (m_last == json_token::token_array_end) {
            break;
        }
    }
    if (m_last != json_token::token_array_end) {
        throw json_parse_error("unexpected token in array", m_tokenizer.token_offset());
    }
}

void json_reader::parse_object(json_variant& target, int depth)
{
    json_variant::object_type& members = *target.m_payload.object;
    for (;;) {
        // A closing brace here ends an empty object or one with a comma after its last member; the
        // check after the loop accepts it.
        m_last = m_tokenizer.next_token();
        if (m_last != json_token::token_string) {
            break;
        }
        // The name is copied because the tokenizer's view of it is valid only until the next token
        // is read.
        std::string name(m_tokenizer.string_value());
        m_last = m_tokenizer.next_token();
        if (m_last != json_token::token_colon) {
            // A name without a value ({"a"}) is refused, not dropped.
            throw json_parse_error("unexpected token in object", m_tokenizer.token_offset());
        }
        const std::size_t before = members.size();
        // The end hint makes insertion cheap when names arrive in sorted order. An unchanged size
        // tells that the name was there before.
        auto it = members.try_emplace(members.end(), std::move(name));
        if (members.size() != before) {
            parse_value(it->second, true, depth);
        } else {
            json_variant repeated; // a repeated name keeps its first value
            // The value of a repeated name must still be parsed, both to consume its tokens and to
            // refuse it when malformed.
            parse_value(repeated, true, depth);
        }
        m_last = m_tokenizer.next_token();
        if (m_last != json_token::token_comma) {
            break;
        }
    }
    if (m_last != json_token::token_object_end) {
        throw json_parse_error("unexpected token in object", m_tokenizer.token_offset());
    }
}

// --- entry points ------------------------------------------------------------

json_variant json_variant::from_text(const std::string& text)
{
    string_input_adapter input(text);
    json_variant value;
    json_reader(input).parse_document(value);
    return value;
}

json_variant json_variant::from_input(input_adapter& input)
{
    json_variant value;
    json_reader(input).parse_document(value);
    return value;
}

json_variant json_variant::from_input(input_adapter&& input)
{
    // A named rvalue reference is an lvalue, so this calls the overload above and not itself.
    return from_input(input);
}

std::istream& operator>>(std::istream& in, json_variant& value)
{
    stream_input_adapter input(in);
    // The stream must hold a single document: a second value after the first throws, and value
    // then keeps the first.
    json_reader(input).parse_document(value);
    return in;
}

} // namespace jsonxx
