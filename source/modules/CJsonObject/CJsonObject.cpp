/*
 * Wraps a tree of JsonItem nodes in an object that parses, prints, reads and edits JSON. A wrapper
 * either owns a tree through m_root or works on a node of another wrapper's tree through
 * m_borrowed, and focus() supplies the item in use. Content passes between wrappers as printed
 * text that is parsed again, so they share no nodes that way. Member and Element cache child
 * wrappers that borrow nodes, so Replace and Remove call forgetItem before a node is released.
 * Edits check the container first, then create the item, then link it.
 */
#include "CJsonObject.h"

#include "JsonItem.h"
#include "JsonItemDetail.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace neb {

namespace {

const char kParseError[] = "prase json string error at ";
const char kNoData[] = "json data is null!";
const char kNotObject[] = "not a json object! json array?";
const char kNotArray[] = "not a json array! json object?";
const char kKeyExists[] = "key exists!";

// Null counts as having no kind, so the result of a failed lookup can be passed straight in.
bool isKind(const JsonItem* item, int kind)
{
    return item != nullptr && detail::kindOf(item) == kind;
}

bool isNumber(const JsonItem* item)
{
    return isKind(item, JsonKind::Int) || isKind(item, JsonKind::Double);
}

// A printed text, released with the tree's allocator.
std::string takeText(char* text)
{
    // A null text becomes an empty string, so callers cannot tell a failed print from an empty
    // one.
    if (text == nullptr) {
        return std::string();
    }
    std::string result(text);
    JsonFree(text);
    return result;
}

// The sign field says how to read the 64 stored bits: all ones print as -1 when sign is -1 and as
// 18446744073709551615 otherwise. Both extremes need 20 characters, which the buffer holds.
// to_chars writes no terminator, so the end comes from result.ptr.
std::string integerText(const JsonItem* item)
{
    char buffer[24];
    const auto result = item->sign == -1
        ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(item->intValue))
        : std::to_chars(buffer, buffer + sizeof buffer, item->intValue);
    return std::string(buffer, result.ptr);
}

std::string doubleText(double value)
{
    char buffer[128];
    const double magnitude = std::fabs(value);
    // Six digits follow the point in either format: 2.5 gives 2.500000. Zero is below the lower
    // limit and therefore prints in scientific form, 0.000000e+00, while exactly 1.0e9 still
    // prints in fixed form.
    const auto format = (magnitude < 1.0e-6 || magnitude > 1.0e9) ? std::chars_format::scientific
                                                                     : std::chars_format::fixed;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, 6);
    return std::string(buffer, result.ptr);
}

std::string valueText(const JsonItem* item)
{
    if (item == nullptr) {
        return std::string();
    }
    switch (detail::kindOf(item)) {
    case JsonKind::False:
        return "false";
    case JsonKind::True:
        return "true";
    case JsonKind::String:
        return item->text != nullptr ? item->text : "";
    case JsonKind::Int:
        return integerText(item);
    case JsonKind::Double:
        return doubleText(item->doubleValue);
    // Null, arrays and objects give the same empty text as a missing item. IsNull tells a JSON
    // null apart from the others.
    default:
        return std::string();
    }
}

// Reading one item as a value of the caller's type; false for kinds that
// do not convert.
bool readItem(const JsonItem* item, std::int32_t& value)
{
    if (isKind(item, JsonKind::Int)) {
        // Only the low 32 bits are kept, so 4294967297 reads as 1 and 4294967295 as -1.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(item->intValue));
        return true;
    }
    if (isKind(item, JsonKind::Double)) {
        const double t = std::trunc(item->doubleValue);
        // The range is tested before the cast because converting a double that does not fit is
        // undefined. -2.9 gives -2, while NaN and values out of range give INT32_MIN.
        value = (t >= -2147483648.0 && t <= 2147483647.0) ? static_cast<std::int32_t>(t) : INT32_MIN;
        return true;
    }
    return false;
}

bool readItem(const JsonItem* item, std::uint32_t& value)
{
    if (isKind(item, JsonKind::Int)) {
        value = static_cast<std::uint32_t>(item->intValue);
        return true;
    }
    if (isKind(item, JsonKind::Double)) {
        // The double passes through a signed 64-bit value and then loses its upper 32 bits, so
        // there is no fixed result for values out of range as in the int32 overload.
        value = static_cast<std::uint32_t>(static_cast<std::uint64_t>(detail::truncateToInt64(item->doubleValue)));
        return true;
    }
    return false;
}

bool readItem(const JsonItem* item, std::int64_t& value)
{
    if (isKind(item, JsonKind::Int)) {
        // The bits are taken over whatever the sign field says, so a stored 18446744073709551615
        // reads as -1.
        value = static_cast<std::int64_t>(item->intValue);
        return true;
    }
    if (isKind(item, JsonKind::Double)) {
        value = detail::truncateToInt64(item->doubleValue);
        return true;
    }
    return false;
}

bool readItem(const JsonItem* item, std::uint64_t& value)
{
    if (isKind(item, JsonKind::Int)) {
        value = item->intValue;
        return true;
    }
    if (isKind(item, JsonKind::Double)) {
        constexpr double kTwo63 = 9223372036854775808.0;
        constexpr double kTwo64 = 18446744073709551616.0;
        const double d = item->doubleValue;
        // Values from 2^63 to just below 2^64 fit the unsigned type but not the signed one, so
        // they are cast directly. Everything else, negative values and NaN included, goes through
        // the signed helper.
        if (d >= kTwo63 && d < kTwo64) {
            value = static_cast<std::uint64_t>(d);
        } else {
            value = static_cast<std::uint64_t>(detail::truncateToInt64(d));
        }
        return true;
    }
    return false;
}

bool readItem(const JsonItem* item, float& value)
{
    if (isNumber(item)) {
        // Int items are read through doubleValue too, so that field has to agree with intValue in
        // every Int item.
        value = static_cast<float>(item->doubleValue);
        return true;
    }
    return false;
}

bool readItem(const JsonItem* item, double& value)
{
    if (isNumber(item)) {
        value = item->doubleValue;
        return true;
    }
    return false;
}

bool readItem(const JsonItem* item, bool& value)
{
    // Numbers and strings do not convert to bool: only the True and False kinds are accepted, and
    // value keeps its old content otherwise.
    if (isKind(item, JsonKind::True) || isKind(item, JsonKind::False)) {
        value = isKind(item, JsonKind::True);
        return true;
    }
    return false;
}

bool readItem(const JsonItem* item, std::string& value)
{
    if (isKind(item, JsonKind::String)) {
        value = item->text != nullptr ? item->text : "";
        return true;
    }
    return false;
}

// Copies the subtree by printing and parsing it, which gives value a tree of its own. A null item
// returns before value is touched, but a failed parse leaves value cleared, with the error text
// set.
bool readItem(const JsonItem* item, CJsonObject& value)
{
    if (item == nullptr) {
        return false;
    }
    // The text is taken before value is cleared: value may hold the item.
    const std::string text = takeText(JsonPrint(item));
    return value.Parse(text);
}

// Items made from the caller's values.
JsonItem* makeItem(const std::string& value)
{
    return JsonCreateString(value.c_str());
}

JsonItem* makeItem(std::int32_t value)
{
    // A negative number is stored as its 64-bit two's complement pattern. The sign of -1 lets
    // integerText turn that pattern back, so -5 prints as -5.
    return JsonCreateInt(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)), -1);
}

JsonItem* makeItem(std::uint32_t value)
{
    return JsonCreateInt(value, 1);
}

JsonItem* makeItem(std::int64_t value)
{
    return JsonCreateInt(static_cast<std::uint64_t>(value), -1);
}

JsonItem* makeItem(std::uint64_t value)
{
    // Sign 1 makes integerText print the bits as unsigned, which values from 2^63 upwards depend
    // on.
    return JsonCreateInt(value, 1);
}

JsonItem* makeItem(float value)
{
    return JsonCreateDouble(static_cast<double>(value), -1);
}

JsonItem* makeItem(double value)
{
    return JsonCreateDouble(value, -1);
}

JsonItem* makeItem(bool value)
{
    return JsonCreateBool(value ? 1 : 0);
}

// Every item inside item (item included) that releasing item releases.
std::unordered_set<const JsonItem*> itemsWithin(const JsonItem* item)
{
    // The walk uses its own stack, so deep nesting does not use up the call stack. item must not
    // be null. Its siblings stay out because only child lists are followed, and the children of a
    // Reference item stay out because they are not released with it.
    std::unordered_set<const JsonItem*> items;
    std::vector<const JsonItem*> pending{item};
    while (!pending.empty()) {
        const JsonItem* current = pending.back();
        pending.pop_back();
        items.insert(current);
        if ((current->kind & JsonKind::Reference) == 0) {
            for (const JsonItem* c = current->child; c != nullptr; c = c->next) {
                pending.push_back(c);
            }
        }
    }
    return items;
}

} // namespace

CJsonObject::CJsonObject() = default;

// A constructor returns no result, so a text that does not parse shows only as an empty wrapper
// with its error text set.
CJsonObject::CJsonObject(const std::string& text)
{
    Parse(text);
}

// The item that other works on, even a borrowed one, becomes the root of a tree owned here. The
// parent link, error text and cached child wrappers of other are not taken over.
CJsonObject::CJsonObject(const CJsonObject& other)
{
    Parse(other.ToString());
}

CJsonObject::CJsonObject(const CJsonObject* other)
{
    if (other != nullptr) {
        Parse(other->ToString());
    }
}

// The item stays the property of its tree and must outlive this wrapper, since Clear does not
// delete a borrowed item. A key cursor that equals the focus means that no key has been read yet.
CJsonObject::CJsonObject(JsonItem* item) : m_borrowed(item), m_keyCursor(item) {}

CJsonObject::~CJsonObject()
{
    Clear();
}

CJsonObject& CJsonObject::Assign(const CJsonObject& other)
{
    // The text is taken first because other may be this object or one of its cached children,
    // which the Clear inside Parse destroys.
    const std::string text = other.ToString();
    Parse(text);
    return *this;
}

bool CJsonObject::Equals(const CJsonObject& other) const
{
    // Two wrappers are equal when their compact texts match character for character, so both trees
    // are printed in full for each comparison.
    return ToString() == other.ToString();
}

// The old content goes first, so a failed parse leaves the wrapper empty instead of restoring it.
// The text is handed over as a C string, so nothing after an embedded null character is read. On a
// child wrapper the new tree belongs to the child, and the parent's tree stays as it was.
bool CJsonObject::Parse(const std::string& text)
{
    Clear();
    m_root = JsonParse(text.c_str());
    m_keyCursor = m_root;
    if (m_root == nullptr) {
        setParseError();
        return false;
    }
    return true;
}

// Destroys the cached child wrappers too, which ends references handed out by Member and Element.
// A borrowed item is merely let go, and m_errorText keeps its last message.
void CJsonObject::Clear()
{
    m_borrowed = nullptr;
    m_keyCursor = nullptr;
    JsonDelete(m_root);
    m_root = nullptr;
    m_elementWrappers.clear();
    m_memberWrappers.clear();
}

bool CJsonObject::IsEmpty() const
{
    return focus() == nullptr;
}

bool CJsonObject::IsArray() const
{
    return isKind(focus(), JsonKind::Array);
}

std::string CJsonObject::ToString() const
{
    return takeText(JsonPrintCompact(focus()));
}

std::string CJsonObject::ToIndentedString() const
{
    return takeText(JsonPrint(focus()));
}

// A null item gives an empty placeholder. Adding to a placeholder builds a tree of its own that is
// not linked into the parent's. The parent pointer is what lets forgetItem climb to the owner of
// the document.
std::unique_ptr<CJsonObject> CJsonObject::makeChild(JsonItem* item)
{
    auto child = item != nullptr ? std::make_unique<CJsonObject>(item) : std::make_unique<CJsonObject>();
    child->m_parent = this;
    return child;
}

// The first access for a key creates the wrapper and later ones return the same object, also when
// the key was missing and the wrapper is a placeholder. The map holds pointers, so a reference
// stays good while other keys are added, until this wrapper is dropped or the object is cleared.
CJsonObject& CJsonObject::Member(const std::string& key)
{
    auto found = m_memberWrappers.find(key);
    if (found == m_memberWrappers.end()) {
        found = m_memberWrappers.emplace(key, makeChild(memberItem(key))).first;
    }
    return *found->second;
}

CJsonObject& CJsonObject::Element(std::uint32_t index)
{
    auto found = m_elementWrappers.find(index);
    if (found == m_elementWrappers.end()) {
        // JsonArrayItem is called with a signed index, so larger values skip the lookup and get a
        // placeholder instead of turning negative.
        JsonItem* item = index <= static_cast<std::uint32_t>(INT32_MAX)
            ? elementItem(static_cast<std::int32_t>(index))
            : nullptr;
        found = m_elementWrappers.emplace(index, makeChild(item)).first;
    }
    return *found->second;
}

std::int32_t CJsonObject::ArraySize() const
{
    return IsArray() ? JsonArraySize(focus()) : 0;
}

JsonItem* CJsonObject::memberItem(const std::string& key) const
{
    JsonItem* f = focus();
    // The kind is checked before the lookup, so an empty wrapper, an array or a plain value
    // behaves like an object without the key.
    return isKind(f, JsonKind::Object) ? JsonMember(f, key.c_str()) : nullptr;
}

JsonItem* CJsonObject::elementItem(std::int32_t index) const
{
    JsonItem* f = focus();
    return isKind(f, JsonKind::Array) ? JsonArrayItem(f, index) : nullptr;
}

std::string CJsonObject::ValueText(const std::string& key) const
{
    return valueText(memberItem(key));
}

std::string CJsonObject::ValueText(std::int32_t index) const
{
    return valueText(elementItem(index));
}

bool CJsonObject::IsNull(const std::string& key) const
{
    // A missing key gives false as well, so false does not prove that the member exists.
    return isKind(memberItem(key), JsonKind::Null);
}

bool CJsonObject::IsNull(std::int32_t index) const
{
    return isKind(elementItem(index), JsonKind::Null);
}

// The cursor has three states: equal to the focus before the first key, on a child that comes
// next, or null after the last one. The call that finds null returns false and rewinds, so
// {"a":1,"b":2} gives a, b, false and then a again. An empty object gives false each time, and so
// does an array.
bool CJsonObject::NextKey(std::string& key)
{
    JsonItem* f = focus();
    if (isKind(f, JsonKind::Array)) {
        return false;
    }
    if (m_keyCursor == nullptr) {
        m_keyCursor = f;
        return false;
    }
    const JsonItem* current = m_keyCursor == f ? f->child : m_keyCursor;
    if (current == nullptr) {
        return false;
    }
    key = current->name != nullptr ? current->name : "";
    m_keyCursor = current->next;
    return true;
}

void CJsonObject::RestartKeys()
{
    // Needed when a loop over the keys stops early, because NextKey would otherwise go on from
    // where it stood.
    m_keyCursor = focus();
}

// Getters.

bool CJsonObject::Get(const std::string& key, CJsonObject& value) const
{
    // Each getter looks the item up and leaves the conversion to the readItem overload for the
    // type of value. A missing key gives false and leaves value as it was. For the plain types a
    // kind that does not convert does the same, so a default set beforehand survives.
    return readItem(memberItem(key), value);
}

bool CJsonObject::Get(const std::string& key, std::string& value) const
{
    return readItem(memberItem(key), value);
}

bool CJsonObject::Get(const std::string& key, std::int32_t& value) const
{
    return readItem(memberItem(key), value);
}

bool CJsonObject::Get(const std::string& key, std::uint32_t& value) const
{
    return readItem(memberItem(key), value);
}

bool CJsonObject::Get(const std::string& key, std::int64_t& value) const
{
    return readItem(memberItem(key), value);
}

bool CJsonObject::Get(const std::string& key, std::uint64_t& value) const
{
    return readItem(memberItem(key), value);
}

bool CJsonObject::Get(const std::string& key, bool& value) const
{
    return readItem(memberItem(key), value);
}

bool CJsonObject::Get(const std::string& key, float& value) const
{
    return readItem(memberItem(key), value);
}

bool CJsonObject::Get(const std::string& key, double& value) const
{
    return readItem(memberItem(key), value);
}

bool CJsonObject::Get(std::int32_t index, CJsonObject& value) const
{
    // The index getters differ from the key getters only in the lookup: on anything but an array
    // they find no item and return false.
    return readItem(elementItem(index), value);
}

bool CJsonObject::Get(std::int32_t index, std::string& value) const
{
    return readItem(elementItem(index), value);
}

bool CJsonObject::Get(std::int32_t index, std::int32_t& value) const
{
    return readItem(elementItem(index), value);
}

bool CJsonObject::Get(std::int32_t index, std::uint32_t& value) const
{
    return readItem(elementItem(index), value);
}

bool CJsonObject::Get(std::int32_t index, std::int64_t& value) const
{
    return readItem(elementItem(index), value);
}

bool CJsonObject::Get(std::int32_t index, std::uint64_t& value) const
{
    return readItem(elementItem(index), value);
}

bool CJsonObject::Get(std::int32_t index, bool& value) const
{
    return readItem(elementItem(index), value);
}

bool CJsonObject::Get(std::int32_t index, float& value) const
{
    return readItem(elementItem(index), value);
}

bool CJsonObject::Get(std::int32_t index, double& value) const
{
    return readItem(elementItem(index), value);
}

// Copies and messages.

// Right after a failed parse on this thread: the message with the rest of
// the text from where reading stopped (nothing after a failure for want of
// memory).
void CJsonObject::setParseError()
{
    m_errorText = kParseError;
    const char* position = JsonParseErrorPosition();
    if (position != nullptr) {
        m_errorText += position;
    }
}

// The caller owns the returned item until it is linked into a tree. On null the message is already
// in m_errorText.
JsonItem* CJsonObject::parseCopy(const std::string& text)
{
    JsonItem* item = JsonParse(text.c_str());
    if (item == nullptr) {
        setParseError();
    }
    return item;
}

// Adding members.

bool CJsonObject::canAddMember(const std::string& key)
{
    // An empty wrapper turns into an object here, so the first add decides the kind: after a keyed
    // add, adding elements fails with kNotArray. The new object stays even if the add fails later.
    if (focus() == nullptr) {
        m_root = JsonCreateObject();
        m_keyCursor = m_root;
        if (m_root == nullptr) {
            m_errorText = kNoData;
            return false;
        }
    }
    if (!isKind(focus(), JsonKind::Object)) {
        m_errorText = kNotObject;
        return false;
    }
    // Add refuses a key that is already present. Changing its value is the job of Replace.
    if (JsonMember(focus(), key.c_str()) != nullptr) {
        m_errorText = kKeyExists;
        return false;
    }
    return true;
}

// Takes over item: it ends up in the tree or is deleted when JsonAddMember refuses it. A null item
// means that creating it failed, and gives false. With lookUp set, the key must also be found
// again afterwards for the call to succeed.
bool CJsonObject::linkMember(const std::string& key, JsonItem* item, bool lookUp)
{
    if (item == nullptr) {
        return false;
    }
    if (!JsonAddMember(focus(), key.c_str(), item)) {
        JsonDelete(item);
        return false;
    }
    if (lookUp && JsonMember(focus(), key.c_str()) == nullptr) {
        // No delete here, because the item already belongs to the tree at this point.
        return false;
    }
    // Every successful add restarts the key walk, so a NextKey loop that adds members begins again
    // at the first key.
    m_keyCursor = focus();
    return true;
}

bool CJsonObject::Add(const std::string& key, const CJsonObject& value)
{
    // Printed before canAddMember, which may turn this wrapper into an object. If value is this
    // same object, the copy shows its state before the call.
    const std::string text = value.ToString();
    if (!canAddMember(key)) {
        return false;
    }
    JsonItem* item = parseCopy(text);
    if (item == nullptr || !linkMember(key, item, true)) {
        return false;
    }
    // Member may have cached a placeholder while the key was missing. Without this the next Member
    // call would return that placeholder instead of the new item.
    dropMemberWrapper(key);
    return true;
}

bool CJsonObject::Add(const std::string& key, const std::string& value)
{
    // The check runs first, so no item is created when the key cannot be added. From there
    // linkMember is responsible for the item. The other overloads for plain values follow the same
    // pattern and differ only in the makeItem they select.
    return canAddMember(key) && linkMember(key, makeItem(value), true);
}

bool CJsonObject::Add(const std::string& key, std::int32_t value)
{
    return canAddMember(key) && linkMember(key, makeItem(value), true);
}

bool CJsonObject::Add(const std::string& key, std::uint32_t value)
{
    return canAddMember(key) && linkMember(key, makeItem(value), true);
}

bool CJsonObject::Add(const std::string& key, std::int64_t value)
{
    return canAddMember(key) && linkMember(key, makeItem(value), true);
}

bool CJsonObject::Add(const std::string& key, std::uint64_t value)
{
    return canAddMember(key) && linkMember(key, makeItem(value), true);
}

bool CJsonObject::Add(const std::string& key, bool value)
{
    return canAddMember(key) && linkMember(key, makeItem(value), true);
}

bool CJsonObject::Add(const std::string& key, float value)
{
    return canAddMember(key) && linkMember(key, makeItem(value), true);
}

bool CJsonObject::Add(const std::string& key, double value)
{
    return canAddMember(key) && linkMember(key, makeItem(value), true);
}

bool CJsonObject::AddNull(const std::string& key)
{
    return canAddMember(key) && linkMember(key, JsonCreateNull(), true);
}

bool CJsonObject::AddEmptyObject(const std::string& key)
{
    if (!canAddMember(key)) {
        return false;
    }
    JsonItem* item = JsonCreateObject();
    if (item == nullptr) {
        m_errorText = "create sub empty object error!";
        return false;
    }
    // No second lookup is asked for here, so the result rests on JsonAddMember alone.
    return linkMember(key, item, false);
}

bool CJsonObject::AddEmptyArray(const std::string& key)
{
    if (!canAddMember(key)) {
        return false;
    }
    JsonItem* item = JsonCreateArray();
    if (item == nullptr) {
        m_errorText = "create sub empty array error!";
        return false;
    }
    return linkMember(key, item, false);
}

// Adding elements.

bool CJsonObject::canAddElement()
{
    // The counterpart of canAddMember for arrays: an empty wrapper becomes an array. The key
    // cursor is left alone because NextKey refuses arrays before it looks at the cursor.
    if (focus() == nullptr) {
        m_root = JsonCreateArray();
        if (m_root == nullptr) {
            m_errorText = kNoData;
            return false;
        }
    }
    if (!isKind(focus(), JsonKind::Array)) {
        m_errorText = kNotArray;
        return false;
    }
    return true;
}

bool CJsonObject::linkElement(JsonItem* item, bool first)
{
    if (item == nullptr) {
        return false;
    }
    const std::int32_t before = JsonArraySize(focus());
    if (first) {
        JsonPrepend(focus(), item);
    } else {
        JsonAppend(focus(), item);
    }
    // Success is judged by the array having grown, which is why the size is taken before linking.
    return JsonArraySize(focus()) > before;
}

bool CJsonObject::addElementCopy(const CJsonObject& value, bool first)
{
    // The text is fixed before the array changes, so an array can be added to itself: [1,2]
    // becomes [1,2,[1,2]].
    const std::string text = value.ToString();
    if (!canAddElement()) {
        return false;
    }
    JsonItem* item = parseCopy(text);
    if (item == nullptr || !linkElement(item, first)) {
        return false;
    }
    if (first) {
        // An insert at the front moves every element up by one, so each cached wrapper would sit
        // under the wrong index. References from earlier Element calls end here.
        m_elementWrappers.clear();
    } else {
        // An empty placeholder handed out earlier for the new last position
        // must not hide the new element.
        dropElementWrappersFrom(static_cast<std::uint32_t>(JsonArraySize(focus()) - 1));
    }
    return true;
}

bool CJsonObject::Add(const CJsonObject& value)
{
    return addElementCopy(value, false);
}

bool CJsonObject::Add(const std::string& value)
{
    return canAddElement() && linkElement(makeItem(value), false);
}

bool CJsonObject::Add(std::int32_t value)
{
    return canAddElement() && linkElement(makeItem(value), false);
}

bool CJsonObject::Add(std::uint32_t value)
{
    return canAddElement() && linkElement(makeItem(value), false);
}

bool CJsonObject::Add(std::int64_t value)
{
    return canAddElement() && linkElement(makeItem(value), false);
}

bool CJsonObject::Add(std::uint64_t value)
{
    return canAddElement() && linkElement(makeItem(value), false);
}

bool CJsonObject::Add(std::int32_t /*ignored*/, bool value)
{
    // Only the bool is stored. The leading integer does not choose a position; the value goes to
    // the end.
    return canAddElement() && linkElement(makeItem(value), false);
}

bool CJsonObject::Add(float value)
{
    return canAddElement() && linkElement(makeItem(value), false);
}

bool CJsonObject::Add(double value)
{
    return canAddElement() && linkElement(makeItem(value), false);
}

bool CJsonObject::AddNull()
{
    return canAddElement() && linkElement(JsonCreateNull(), false);
}

bool CJsonObject::AddFirst(const CJsonObject& value)
{
    return addElementCopy(value, true);
}

bool CJsonObject::AddFirst(const std::string& value)
{
    // The AddFirst overloads differ from Add only in the last argument, which makes linkElement
    // prepend.
    return canAddElement() && linkElement(makeItem(value), true);
}

bool CJsonObject::AddFirst(std::int32_t value)
{
    return canAddElement() && linkElement(makeItem(value), true);
}

bool CJsonObject::AddFirst(std::uint32_t value)
{
    return canAddElement() && linkElement(makeItem(value), true);
}

bool CJsonObject::AddFirst(std::int64_t value)
{
    return canAddElement() && linkElement(makeItem(value), true);
}

bool CJsonObject::AddFirst(std::uint64_t value)
{
    return canAddElement() && linkElement(makeItem(value), true);
}

bool CJsonObject::AddFirst(std::int32_t /*ignored*/, bool value)
{
    return canAddElement() && linkElement(makeItem(value), true);
}

bool CJsonObject::AddFirst(float value)
{
    return canAddElement() && linkElement(makeItem(value), true);
}

bool CJsonObject::AddFirst(double value)
{
    return canAddElement() && linkElement(makeItem(value), true);
}

bool CJsonObject::AddNullFirst()
{
    return canAddElement() && linkElement(JsonCreateNull(), true);
}

// Replacing and removing.

JsonItem* CJsonObject::objectToChange()
{
    // Unlike canAddMember, this does not create an object: Replace and Remove on an empty wrapper
    // fail with kNoData. The check changes nothing but the error text.
    JsonItem* f = focus();
    if (f == nullptr) {
        m_errorText = kNoData;
        return nullptr;
    }
    if (!isKind(f, JsonKind::Object)) {
        m_errorText = kNotObject;
        return nullptr;
    }
    return f;
}

JsonItem* CJsonObject::arrayToChange()
{
    // The array form of the same check, with kNotArray for any other kind.
    JsonItem* f = focus();
    if (f == nullptr) {
        m_errorText = kNoData;
        return nullptr;
    }
    if (!isKind(f, JsonKind::Array)) {
        m_errorText = kNotArray;
        return nullptr;
    }
    return f;
}

// Takes over item and deletes it when the key is missing or the replacement fails. The copied flag
// sets when the cached wrapper of the key goes: for plain values at once, even if the key turns
// out to be missing, and for copied documents only after the replacement has worked.
bool CJsonObject::replaceMember(const std::string& key, JsonItem* item, bool copied)
{
    if (item == nullptr) {
        return false;
    }
    if (!copied) {
        dropMemberWrapper(key);
    }
    JsonItem* object = focus();
    JsonItem* old = JsonMember(object, key.c_str());
    if (old == nullptr) {
        JsonDelete(item);
        return false;
    }
    // Has to run while old still exists, because it walks the subtree of old to find the wrappers
    // and cursors that point into it.
    forgetItem(old, item);
    if (!JsonReplaceMember(object, key.c_str(), item)) {
        JsonDelete(item);
        return false;
    }
    if (copied) {
        dropMemberWrapper(key);
    }
    return JsonMember(object, key.c_str()) != nullptr;
}

bool CJsonObject::replaceElement(std::uint32_t index, JsonItem* item, bool copied)
{
    if (item == nullptr) {
        return false;
    }
    if (!copied) {
        m_elementWrappers.erase(index);
    }
    JsonItem* array = focus();
    JsonItem* old = index <= static_cast<std::uint32_t>(INT32_MAX)
        ? JsonArrayItem(array, static_cast<std::int32_t>(index))
        : nullptr;
    // Replacing does not extend the array: an index past the end deletes the new item and returns
    // false.
    if (old == nullptr) {
        JsonDelete(item);
        return false;
    }
    forgetItem(old, item);
    // The cast cannot overflow, since old is only found for an index up to INT32_MAX.
    JsonReplaceArrayItem(array, static_cast<std::int32_t>(index), item);
    if (copied) {
        m_elementWrappers.erase(index);
    }
    return true;
}

bool CJsonObject::Replace(const std::string& key, const CJsonObject& value)
{
    // value may be the cached wrapper of the very member being replaced, which forgetItem
    // destroys, so its text is taken before anything changes.
    const std::string text = value.ToString();
    if (objectToChange() == nullptr) {
        return false;
    }
    // When the parse fails, parseCopy has set the message and replaceMember returns false on the
    // null item, leaving the old member in place.
    return replaceMember(key, parseCopy(text), true);
}

bool CJsonObject::Replace(const std::string& key, const std::string& value)
{
    // The container check comes first here too, so an item is made only when replaceMember will
    // take it over. The other overloads for plain values do the same.
    return objectToChange() != nullptr && replaceMember(key, makeItem(value), false);
}

bool CJsonObject::Replace(const std::string& key, std::int32_t value)
{
    return objectToChange() != nullptr && replaceMember(key, makeItem(value), false);
}

bool CJsonObject::Replace(const std::string& key, std::uint32_t value)
{
    return objectToChange() != nullptr && replaceMember(key, makeItem(value), false);
}

bool CJsonObject::Replace(const std::string& key, std::int64_t value)
{
    return objectToChange() != nullptr && replaceMember(key, makeItem(value), false);
}

bool CJsonObject::Replace(const std::string& key, std::uint64_t value)
{
    return objectToChange() != nullptr && replaceMember(key, makeItem(value), false);
}

bool CJsonObject::Replace(const std::string& key, bool value)
{
    return objectToChange() != nullptr && replaceMember(key, makeItem(value), false);
}

bool CJsonObject::Replace(const std::string& key, float value)
{
    return objectToChange() != nullptr && replaceMember(key, makeItem(value), false);
}

bool CJsonObject::Replace(const std::string& key, double value)
{
    return objectToChange() != nullptr && replaceMember(key, makeItem(value), false);
}

bool CJsonObject::SetNull(const std::string& key)
{
    // Works on an existing member only. A missing key gives false and is not added; AddNull is the
    // call for that.
    return objectToChange() != nullptr && replaceMember(key, JsonCreateNull(), false);
}

bool CJsonObject::Replace(std::uint32_t index, const CJsonObject& value)
{
    // As with members, value may wrap the element that is about to be released.
    const std::string text = value.ToString();
    if (arrayToChange() == nullptr) {
        return false;
    }
    return replaceElement(index, parseCopy(text), true);
}

bool CJsonObject::Replace(std::uint32_t index, const std::string& value)
{
    return arrayToChange() != nullptr && replaceElement(index, makeItem(value), false);
}

bool CJsonObject::Replace(std::uint32_t index, std::int32_t value)
{
    return arrayToChange() != nullptr && replaceElement(index, makeItem(value), false);
}

bool CJsonObject::Replace(std::uint32_t index, std::uint32_t value)
{
    return arrayToChange() != nullptr && replaceElement(index, makeItem(value), false);
}

bool CJsonObject::Replace(std::uint32_t index, std::int64_t value)
{
    return arrayToChange() != nullptr && replaceElement(index, makeItem(value), false);
}

bool CJsonObject::Replace(std::uint32_t index, std::uint64_t value)
{
    return arrayToChange() != nullptr && replaceElement(index, makeItem(value), false);
}

bool CJsonObject::Replace(std::uint32_t index, bool value)
{
    return arrayToChange() != nullptr && replaceElement(index, makeItem(value), false);
}

bool CJsonObject::Replace(std::uint32_t index, float value)
{
    return arrayToChange() != nullptr && replaceElement(index, makeItem(value), false);
}

bool CJsonObject::Replace(std::uint32_t index, double value)
{
    return arrayToChange() != nullptr && replaceElement(index, makeItem(value), false);
}

bool CJsonObject::SetNull(std::uint32_t index)
{
    return arrayToChange() != nullptr && replaceElement(index, JsonCreateNull(), false);
}

// Returns true for a missing key as well, so the result says that the key is absent afterwards,
// not that something was removed. False means that this wrapper does not hold an object.
bool CJsonObject::Remove(const std::string& key)
{
    JsonItem* object = objectToChange();
    if (object == nullptr) {
        return false;
    }
    JsonItem* old = JsonMember(object, key.c_str());
    if (old != nullptr) {
        // Wrappers and cursors let go of the item before it is detached and deleted. In the
        // reverse order they would point at released memory.
        forgetItem(old, nullptr);
        JsonDelete(JsonDetachMember(object, key.c_str()));
    }
    dropMemberWrapper(key);
    // The key walk starts over after a removal, even if the key was not there.
    m_keyCursor = object;
    return true;
}

bool CJsonObject::Remove(std::uint32_t index)
{
    JsonItem* array = arrayToChange();
    if (array == nullptr) {
        return false;
    }
    if (index <= static_cast<std::uint32_t>(INT32_MAX)) {
        JsonItem* old = JsonArrayItem(array, static_cast<std::int32_t>(index));
        if (old != nullptr) {
            forgetItem(old, nullptr);
            JsonDelete(JsonDetachArrayItem(array, static_cast<std::int32_t>(index)));
        }
    }
    // The elements behind the removed one move down, so their cached wrappers no longer match:
    // removing index 1 from [10,20,30] puts 30 at 1, and the wrappers for 1 and 2 go while the one
    // for 0 stays. An index past the end still returns true.
    dropElementWrappersFrom(index);
    return true;
}

// Child wrappers.

void CJsonObject::dropMemberWrapper(const std::string& key)
{
    m_memberWrappers.erase(key);
}

void CJsonObject::dropElementWrappersFrom(std::uint32_t index)
{
    // Relies on the map being ordered by index, so that one range covers this position and all
    // higher ones.
    m_elementWrappers.erase(m_elementWrappers.lower_bound(index), m_elementWrappers.end());
}

void CJsonObject::forgetItem(const JsonItem* item, JsonItem* replacement)
{
    // The wrappers that share this document hang below the one that owns
    // it (or below the topmost wrapper when none here owns it); a wrapper
    // with a document of its own starts another document.
    CJsonObject* top = this;
    while (top->m_root == nullptr && top->m_parent != nullptr) {
        top = top->m_parent;
    }
    // With no child wrappers around, this cursor is the only one to correct. It rests on the focus
    // or one of its direct children, so comparing it with item alone is enough.
    if (top->m_elementWrappers.empty() && top->m_memberWrappers.empty()) {
        if (m_keyCursor == item) {
            m_keyCursor = replacement != nullptr ? replacement : focus();
        }
        return;
    }
    // Collected once up front, so each wrapper below needs just a set lookup instead of another
    // walk through the tree.
    const auto released = itemsWithin(item);
    std::vector<CJsonObject*> pending{top};
    while (!pending.empty()) {
        CJsonObject* wrapper = pending.back();
        pending.pop_back();
        if (wrapper->m_keyCursor != nullptr && released.count(wrapper->m_keyCursor) != 0) {
            // A cursor on the old item moves to its replacement, so the key walk goes on from
            // there. After a removal it goes back to the focus, which means the start.
            wrapper->m_keyCursor = replacement != nullptr ? replacement : wrapper->focus();
        }
        auto visit = [&](auto& wrappers) {
            for (auto it = wrappers.begin(); it != wrappers.end();) {
                CJsonObject* child = it->second.get();
                if (child->m_root == nullptr && child->m_borrowed != nullptr
                    && released.count(child->m_borrowed) != 0) {
                    // Erasing a wrapper destroys the wrappers cached inside it as well, so they
                    // need no visit. The wrapper being edited survives, since its focus is the
                    // container of item and lies outside the released set.
                    it = wrappers.erase(it);
                    continue;
                }
                // A child with a root of its own holds a separate document, so neither it nor
                // anything below it can point into the released items.
                if (child->m_root == nullptr) {
                    pending.push_back(child);
                }
                ++it;
            }
        };
        visit(wrapper->m_elementWrappers);
        visit(wrapper->m_memberWrappers);
    }
}

} // namespace neb
