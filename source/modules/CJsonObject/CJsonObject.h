#pragma once

// One JSON value, as a rule an object or an array, with typed operations:
// read from text or built by adding, read by member name or element
// position, changed, pruned, walked member by member and printed compact
// or indented. Nothing is reported by exception: operations answer with a
// boolean, a count or an empty value, and the failures a caller may want
// to explain leave a message (ErrorText).
//
// Wrappers for nested members and elements (Member, Element) are made on
// demand, cached and owned by their parent; a reference to one is void once
// the parent drops it (see the operations below). A wrapper for a member or
// element that exists changes the parent's document in place; one for a
// name or position that does not exist is an empty placeholder of its own.
// Names are compared with ASCII letter case ignored, the first match
// winning; the cache is keyed by the name exactly as passed.
//
// A wrapper, its document and its child wrappers are used by one thread at
// a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace neb {

struct JsonItem;

class CJsonObject
{
public:
    CJsonObject();
    explicit CJsonObject(const std::string& text);
    // Copies print the other document compact and read it back.
    CJsonObject(const CJsonObject& other);
    explicit CJsonObject(const CJsonObject* other);
    // Stands for item inside another wrapper's document (not owned).
    explicit CJsonObject(JsonItem* item);
    virtual ~CJsonObject();

    CJsonObject& operator=(const CJsonObject& other) { return Assign(other); }
    CJsonObject& Assign(const CJsonObject& other);
    // The two compact texts are equal byte for byte.
    bool Equals(const CJsonObject& other) const;

    bool Parse(const std::string& text);
    void Clear();
    bool IsEmpty() const;
    bool IsArray() const;
    std::string ToString() const;
    std::string ToIndentedString() const;
    // Message of the last failure; a success leaves it unchanged.
    const std::string& ErrorText() const { return m_errorText; }

    CJsonObject& Member(const std::string& key);
    CJsonObject& Element(std::uint32_t index);
    std::int32_t ArraySize() const;

    // A member's or element's value as text: numbers in decimal, strings
    // as they are; empty for null, arrays, objects and missing values.
    std::string ValueText(const std::string& key) const;
    std::string ValueText(std::int32_t index) const;
    bool IsNull(const std::string& key) const;
    bool IsNull(std::int32_t index) const;

    // The walk over member names: the names in order, then false once,
    // then the first name again.
    bool NextKey(std::string& key);
    void RestartKeys();

    // Getters; a false result leaves value untouched.
    bool Get(const std::string& key, CJsonObject& value) const;
    bool Get(const std::string& key, std::string& value) const;
    bool Get(const std::string& key, std::int32_t& value) const;
    bool Get(const std::string& key, std::uint32_t& value) const;
    bool Get(const std::string& key, std::int64_t& value) const;
    bool Get(const std::string& key, std::uint64_t& value) const;
    bool Get(const std::string& key, bool& value) const;
    bool Get(const std::string& key, float& value) const;
    bool Get(const std::string& key, double& value) const;
    bool Get(std::int32_t index, CJsonObject& value) const;
    bool Get(std::int32_t index, std::string& value) const;
    bool Get(std::int32_t index, std::int32_t& value) const;
    bool Get(std::int32_t index, std::uint32_t& value) const;
    bool Get(std::int32_t index, std::int64_t& value) const;
    bool Get(std::int32_t index, std::uint64_t& value) const;
    bool Get(std::int32_t index, bool& value) const;
    bool Get(std::int32_t index, float& value) const;
    bool Get(std::int32_t index, double& value) const;

    // Adding a member; an empty wrapper becomes an object. A member whose
    // name matches key already is refused ("key exists!").
    bool Add(const std::string& key, const CJsonObject& value);
    bool Add(const std::string& key, const std::string& value);
    bool Add(const std::string& key, const char* value) { return Add(key, std::string(value)); }
    bool Add(const std::string& key, std::int32_t value);
    bool Add(const std::string& key, std::uint32_t value);
    bool Add(const std::string& key, std::int64_t value);
    bool Add(const std::string& key, std::uint64_t value);
    bool Add(const std::string& key, bool value);
    bool Add(const std::string& key, float value);
    bool Add(const std::string& key, double value);
    bool AddNull(const std::string& key);
    bool AddEmptyObject(const std::string& key);
    bool AddEmptyArray(const std::string& key);

    // Appending to (Add) or putting in front of (AddFirst) an array; an
    // empty wrapper becomes an array. The boolean forms take an ignored
    // number first.
    bool Add(const CJsonObject& value);
    bool Add(const std::string& value);
    bool Add(const char* value) { return Add(std::string(value)); }
    bool Add(std::int32_t value);
    bool Add(std::uint32_t value);
    bool Add(std::int64_t value);
    bool Add(std::uint64_t value);
    bool Add(std::int32_t ignored, bool value);
    bool Add(float value);
    bool Add(double value);
    bool AddNull();
    bool AddFirst(const CJsonObject& value);
    bool AddFirst(const std::string& value);
    bool AddFirst(const char* value) { return AddFirst(std::string(value)); }
    bool AddFirst(std::int32_t value);
    bool AddFirst(std::uint32_t value);
    bool AddFirst(std::int64_t value);
    bool AddFirst(std::uint64_t value);
    bool AddFirst(std::int32_t ignored, bool value);
    bool AddFirst(float value);
    bool AddFirst(double value);
    bool AddNullFirst();

    // Replacing the first member matching key (which then takes key as
    // passed) or the element at index; false, changing nothing, when there
    // is none.
    bool Replace(const std::string& key, const CJsonObject& value);
    bool Replace(const std::string& key, const std::string& value);
    bool Replace(const std::string& key, const char* value) { return Replace(key, std::string(value)); }
    bool Replace(const std::string& key, std::int32_t value);
    bool Replace(const std::string& key, std::uint32_t value);
    bool Replace(const std::string& key, std::int64_t value);
    bool Replace(const std::string& key, std::uint64_t value);
    bool Replace(const std::string& key, bool value);
    bool Replace(const std::string& key, float value);
    bool Replace(const std::string& key, double value);
    bool SetNull(const std::string& key);
    bool Replace(std::uint32_t index, const CJsonObject& value);
    bool Replace(std::uint32_t index, const std::string& value);
    bool Replace(std::uint32_t index, const char* value) { return Replace(index, std::string(value)); }
    bool Replace(std::uint32_t index, std::int32_t value);
    bool Replace(std::uint32_t index, std::uint32_t value);
    bool Replace(std::uint32_t index, std::int64_t value);
    bool Replace(std::uint32_t index, std::uint64_t value);
    bool Replace(std::uint32_t index, bool value);
    bool Replace(std::uint32_t index, float value);
    bool Replace(std::uint32_t index, double value);
    bool SetNull(std::uint32_t index);

    // Removing the first member matching key (true also when none does) or
    // the element at index.
    bool Remove(const std::string& key);
    bool Remove(std::uint32_t index);

private:
    JsonItem* focus() const { return m_root != nullptr ? m_root : m_borrowed; }
    JsonItem* memberItem(const std::string& key) const;
    JsonItem* elementItem(std::int32_t index) const;

    // A new item read from text; null, with the parse message, when the
    // text does not parse.
    JsonItem* parseCopy(const std::string& text);
    void setParseError();

    // The checks before adding a member (the focus, made an object when
    // there is none, and a free name) and before adding an element.
    bool canAddMember(const std::string& key);
    bool canAddElement();
    bool linkMember(const std::string& key, JsonItem* item, bool lookUp);
    bool linkElement(JsonItem* item, bool first);
    bool addElementCopy(const CJsonObject& value, bool first);
    // The focus when it is an object (array); null with the message else.
    JsonItem* objectToChange();
    JsonItem* arrayToChange();
    bool replaceMember(const std::string& key, JsonItem* item, bool copied);
    bool replaceElement(std::uint32_t index, JsonItem* item, bool copied);

    // Before item is released: every wrapper of this document that stands
    // for item or for anything inside it is dropped, and a walk over names
    // that stands at item moves to replacement (or starts again).
    void forgetItem(const JsonItem* item, JsonItem* replacement);
    void dropMemberWrapper(const std::string& key);
    void dropElementWrappersFrom(std::uint32_t index);
    // A new child wrapper for item, or an empty placeholder for null.
    std::unique_ptr<CJsonObject> makeChild(JsonItem* item);

    CJsonObject* m_parent = nullptr; // the wrapper that handed this one out
    JsonItem* m_root = nullptr;
    JsonItem* m_borrowed = nullptr;
    JsonItem* m_keyCursor = nullptr;
    std::string m_errorText;
    std::map<std::uint32_t, std::unique_ptr<CJsonObject>> m_elementWrappers;
    std::map<std::string, std::unique_ptr<CJsonObject>> m_memberWrappers;
};

} // namespace neb
