#pragma once

// The JSON item tree under neb::CJsonObject: one plain record per value,
// linked into sibling lists, with a parser and a printer that work on plain
// texts. An integer is a kind of its own with a 64-bit value and a sign
// flag beside a double copy, so that counts, sizes and identifiers print as
// plain decimal integers; a number with a fraction or an exponent is a
// double.
//
// Limits that keep the stack safe on hostile input: the parser refuses
// arrays and objects nested more than kJsonMaxNesting deep, the printer
// refuses trees nested more than kJsonMaxPrintNesting deep (only a tree
// built item by item can be), and deletion does not recurse at all.

#include <cstddef>
#include <cstdint>

namespace neb {

// Low byte of JsonItem::kind; Reference is a flag added to one of the codes.
struct JsonKind
{
    enum : std::int32_t {
        False = 0,
        True = 1,
        Null = 2,
        Int = 3,
        Double = 4,
        String = 5,
        Array = 6,
        Object = 7,
        Reference = 0x100,
    };
};

// Arrays and objects open at one time that the parser accepts.
constexpr int kJsonMaxNesting = 64;
// Arrays and objects open at one time that the printer accepts.
constexpr int kJsonMaxPrintNesting = 1024;

struct JsonItem
{
    JsonItem* next;      // next sibling; null for the last
    JsonItem* prev;      // previous sibling; null for the first
    JsonItem* child;     // first element or member; null when empty
    std::int32_t kind;   // JsonKind code in the low byte, JsonKind::Reference flag
    char* text;          // value of a string item
    std::uint64_t intValue; // signed two's complement when sign is -1, else unsigned
    double doubleValue;  // numeric value as a double
    std::int32_t sign;   // 1 or -1
    char* name;          // member name inside an object
};

// The pair every item, text and printed text is allocated with.
struct JsonAllocator
{
    void* (*allocate)(std::size_t size);
    void (*release)(void* block);
};

// Installs pair (process-wide); a missing pair or function stands for
// malloc or free.
void JsonSetAllocator(const JsonAllocator* pair);
// Releases a block from the installed pair, a printed text above all.
void JsonFree(void* block);

// Creators; each returns null when memory runs out.
JsonItem* JsonCreateNull();
JsonItem* JsonCreateTrue();
JsonItem* JsonCreateFalse();
JsonItem* JsonCreateBool(int value);
JsonItem* JsonCreateInt(std::uint64_t value, std::int32_t sign);
JsonItem* JsonCreateDouble(double value, std::int32_t sign);
// A null value makes an empty string.
JsonItem* JsonCreateString(const char* value);
JsonItem* JsonCreateArray();
JsonItem* JsonCreateObject();
// Arrays of count items; null when one of them cannot be made or values is
// null with a positive count. A negative count is an empty array.
JsonItem* JsonCreateUint32Array(const std::uint32_t* values, std::int32_t sign, std::int32_t count);
JsonItem* JsonCreateFloatArray(const float* values, std::int32_t count);
JsonItem* JsonCreateDoubleArray(const double* values, std::int32_t count);
JsonItem* JsonCreateStringArray(const char* const* values, std::int32_t count);

// Number of children of an array or object.
std::int32_t JsonArraySize(const JsonItem* container);
// Child at index from 0; null past the end and for a negative index.
JsonItem* JsonArrayItem(const JsonItem* container, std::int32_t index);
// First member whose name matches name, ASCII letter case ignored.
JsonItem* JsonMember(const JsonItem* object, const char* name);

// Links a detached item after the last child / before the first child; a
// null item or container does nothing.
void JsonAppend(JsonItem* container, JsonItem* item);
void JsonPrepend(JsonItem* container, JsonItem* item);
// Gives item a copy of name and appends it; no test for a member of the
// same name. False (item stays with the caller) when the name cannot be
// copied or an argument is null.
bool JsonAddMember(JsonItem* object, const char* name, JsonItem* item);
// Appends a new reference item that shares item's text and children.
bool JsonAppendReference(JsonItem* container, const JsonItem* item);
bool JsonAddMemberReference(JsonItem* object, const char* name, const JsonItem* item);

// Unlinks the child at index / the first member matching name and returns
// it detached (next and prev null); null when there is none.
JsonItem* JsonDetachArrayItem(JsonItem* container, std::int32_t index);
JsonItem* JsonDetachMember(JsonItem* object, const char* name);
void JsonDeleteArrayItem(JsonItem* container, std::int32_t index);
void JsonDeleteMember(JsonItem* object, const char* name);
// item takes the place of the child at index / of the first member matching
// name (taking name exactly as passed) and the old one is deleted. False
// when there is none: nothing changes and item stays with the caller.
bool JsonReplaceArrayItem(JsonItem* container, std::int32_t index, JsonItem* item);
bool JsonReplaceMember(JsonItem* object, const char* name, JsonItem* item);

// Releases item and every item after it along next, with their children
// (of a reference only the record and its name).
void JsonDelete(JsonItem* item);

// Root of a new tree read from text (up to its first NUL), or null.
// Whatever follows the first complete value is ignored.
JsonItem* JsonParse(const char* text);
// Where in the text the calling thread's last failed parse stopped; null
// after a success and after a failure for want of memory.
const char* JsonParseErrorPosition();

// Indented / compact text of item, to be released with JsonFree; null when
// memory runs out, for a null item and for a tree nested too deep.
char* JsonPrint(const JsonItem* item);
char* JsonPrintCompact(const JsonItem* item);

} // namespace neb
