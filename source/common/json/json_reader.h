#pragma once

#include "json_tokenizer.h"

namespace jsonxx {

class input_adapter;
class json_variant;

// Reads one JSON document into a value. Malformed text throws
// json_parse_error, which holds the byte offset of the fault. Arrays and
// objects may be nested at most max_depth levels, so hostile input cannot
// exhaust the stack.
//
// Accepted beyond strict JSON: a comma before the closing bracket or brace,
// a leading zero after a minus sign ("-01"), and anything after a NUL byte
// that follows the document. A repeated member name keeps its first value.
class json_reader
{
public:
    static constexpr int max_depth = 512;

    explicit json_reader(input_adapter& input);

    // Fills target in place: after a failure it holds the part read so far.
    // The text after the value may hold only blanks up to the end of input
    // or a NUL byte.
    void parse_document(json_variant& target);

private:
    void parse_value(json_variant& target, bool read_next, int depth);
    void parse_array(json_variant& target, int depth);
    void parse_object(json_variant& target, int depth);

    json_tokenizer m_tokenizer;
    json_token m_last = json_token::token_none;
};

} // namespace jsonxx
