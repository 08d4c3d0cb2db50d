// Items: memory, creation, lookup, linking and deletion.

#include "JsonItem.h"
#include "JsonItemDetail.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace neb {

namespace {

// These two wrap std::malloc and std::free in plain functions of the program, so that they can
// serve as ordinary pointer values: the initial ones and the fallback in JsonSetAllocator.
void* defaultAllocate(std::size_t size)
{
    return std::malloc(size);
}

void defaultRelease(void* block)
{
    std::free(block);
}

// Each pointer is atomic by itself, but the two are loaded and stored separately. A block goes
// back through whichever release function is installed at that moment, not the one that was
// current when it was allocated.
std::atomic<void* (*)(std::size_t)> g_allocate{&defaultAllocate};
std::atomic<void (*)(void*)> g_release{&defaultRelease};

JsonItem* newKind(std::int32_t kind)
{
    JsonItem* item = detail::newItem();
    if (item != nullptr) {
        item->kind = kind;
    }
    return item;
}

// Links items one after the other below a new array; null (with all of
// them released) when one is missing.
template <typename Make>
JsonItem* makeArray(const void* values, std::int32_t count, Make make)
{
    // A null source is accepted when count is 0 or negative; the result is then an empty array.
    if (values == nullptr && count > 0) {
        return nullptr;
    }
    JsonItem* array = JsonCreateArray();
    if (array == nullptr) {
        return nullptr;
    }
    // Keeping the tail here avoids JsonAppend, which would walk the list from its head for every
    // element.
    JsonItem* last = nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        JsonItem* item = make(i);
        if (item == nullptr) {
            // The items made so far already hang below array, so this one call releases them as
            // well.
            JsonDelete(array);
            return nullptr;
        }
        if (last == nullptr) {
            array->child = item;
        } else {
            last->next = item;
            item->prev = last;
        }
        last = item;
    }
    return array;
}

// The child at index and the one before it (null for the first).
JsonItem* childAt(const JsonItem* container, std::int32_t index)
{
    if (container == nullptr || index < 0) {
        return nullptr;
    }
    JsonItem* c = container->child;
    // Stops at the end of the list too: index 5 in a list of three leaves c null, which callers
    // take as "no such item".
    while (c != nullptr && index > 0) {
        c = c->next;
        --index;
    }
    return c;
}

// Position of the first member whose name matches, or -1. Callers pass the -1 straight on to
// childAt, which turns it into null.
std::int32_t memberIndex(const JsonItem* object, const char* name)
{
    if (object == nullptr || name == nullptr) {
        return -1;
    }
    std::int32_t index = 0;
    for (const JsonItem* c = object->child; c != nullptr; c = c->next, ++index) {
        if (detail::sameName(c->name, name)) {
            return index;
        }
    }
    return -1;
}

// A shallow copy that shares text and child with the original, which therefore has to outlive it.
// The Reference bit tells JsonDelete to leave both alone.
JsonItem* makeReference(const JsonItem* item)
{
    JsonItem* ref = detail::newItem();
    if (ref == nullptr) {
        return nullptr;
    }
    *ref = *item;
    ref->kind |= JsonKind::Reference;
    ref->next = nullptr;
    ref->prev = nullptr;
    // The copied pointer still belongs to the original. JsonDelete releases the name of a
    // reference too, so keeping it would free the same block twice.
    ref->name = nullptr;
    return ref;
}

} // namespace

namespace detail {

void* jsonAllocate(std::size_t size)
{
    return g_allocate.load(std::memory_order_acquire)(size);
}

// Null is filtered out here, so an installed release function never receives it and callers can
// pass unset name or text pointers.
void jsonRelease(void* block)
{
    if (block != nullptr) {
        g_release.load(std::memory_order_acquire)(block);
    }
}

JsonItem* newItem()
{
    auto* item = static_cast<JsonItem*>(jsonAllocate(sizeof(JsonItem)));
    if (item != nullptr) {
        // Zeroed links, name and text let an item be linked or deleted at any stage of its
        // construction.
        std::memset(item, 0, sizeof(JsonItem));
    }
    return item;
}

char* copyText(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(jsonAllocate(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

} // namespace detail

// Each half falls back on its own: a pair with only allocate set still releases through std::free.
// Blocks that are alive during a switch will go to the new release function, so it must be able to
// take them.
void JsonSetAllocator(const JsonAllocator* pair)
{
    g_allocate.store(pair != nullptr && pair->allocate != nullptr ? pair->allocate : &defaultAllocate,
                     std::memory_order_release);
    g_release.store(pair != nullptr && pair->release != nullptr ? pair->release : &defaultRelease,
                    std::memory_order_release);
}

void JsonFree(void* block)
{
    detail::jsonRelease(block);
}

JsonItem* JsonCreateNull()
{
    return newKind(JsonKind::Null);
}

JsonItem* JsonCreateTrue()
{
    return newKind(JsonKind::True);
}

JsonItem* JsonCreateFalse()
{
    return newKind(JsonKind::False);
}

JsonItem* JsonCreateBool(int value)
{
    return newKind(value != 0 ? JsonKind::True : JsonKind::False);
}

JsonItem* JsonCreateInt(std::uint64_t value, std::int32_t sign)
{
    JsonItem* item = newKind(JsonKind::Int);
    if (item != nullptr) {
        item->intValue = value;
        item->sign = sign;
        // The same 64 bits read differently by sign: with all bits set, sign -1 gives -1.0, while
        // any other sign gives about 1.8e19.
        item->doubleValue = sign == -1 ? static_cast<double>(static_cast<std::int64_t>(value))
                                       : static_cast<double>(value);
    }
    return item;
}

JsonItem* JsonCreateDouble(double value, std::int32_t sign)
{
    JsonItem* item = newKind(JsonKind::Double);
    if (item != nullptr) {
        item->doubleValue = value;
        // The integer view is kept beside the double; a negative result is stored as its two's
        // complement bits, so -2 becomes 2^64 - 2.
        item->intValue = static_cast<std::uint64_t>(detail::truncateToInt64(value));
        item->sign = sign;
    }
    return item;
}

JsonItem* JsonCreateString(const char* value)
{
    JsonItem* item = newKind(JsonKind::String);
    if (item == nullptr) {
        return nullptr;
    }
    // A null value becomes an empty string item, so a successful result has non-null text.
    item->text = detail::copyText(value != nullptr ? value : "");
    if (item->text == nullptr) {
        detail::jsonRelease(item);
        return nullptr;
    }
    return item;
}

JsonItem* JsonCreateArray()
{
    return newKind(JsonKind::Array);
}

JsonItem* JsonCreateObject()
{
    return newKind(JsonKind::Object);
}

JsonItem* JsonCreateUint32Array(const std::uint32_t* values, std::int32_t sign, std::int32_t count)
{
    // Elements are stored as doubles, which hold every 32-bit unsigned value exactly; sign is
    // handed to each of them unchanged.
    return makeArray(values, count, [&](std::int32_t i) { return JsonCreateDouble(values[i], sign); });
}

JsonItem* JsonCreateFloatArray(const float* values, std::int32_t count)
{
    return makeArray(values, count, [&](std::int32_t i) { return JsonCreateDouble(values[i], -1); });
}

JsonItem* JsonCreateDoubleArray(const double* values, std::int32_t count)
{
    return makeArray(values, count, [&](std::int32_t i) { return JsonCreateDouble(values[i], -1); });
}

JsonItem* JsonCreateStringArray(const char* const* values, std::int32_t count)
{
    return makeArray(values, count, [&](std::int32_t i) { return JsonCreateString(values[i]); });
}

std::int32_t JsonArraySize(const JsonItem* container)
{
    std::int32_t size = 0;
    if (container != nullptr) {
        for (const JsonItem* c = container->child; c != nullptr; c = c->next) {
            ++size;
        }
    }
    return size;
}

JsonItem* JsonArrayItem(const JsonItem* container, std::int32_t index)
{
    return childAt(container, index);
}

JsonItem* JsonMember(const JsonItem* object, const char* name)
{
    // A missing name gives index -1 and so null. A hit walks the list twice, once for the position
    // and once for the item.
    return childAt(object, memberIndex(object, name));
}

// Takes over item, which must not be linked anywhere: its own next is not cleared, and a leftover
// one would pull foreign items into this list. The cost grows with the length of the list.
void JsonAppend(JsonItem* container, JsonItem* item)
{
    if (container == nullptr || item == nullptr) {
        return;
    }
    JsonItem* c = container->child;
    if (c == nullptr) {
        container->child = item;
        return;
    }
    while (c->next != nullptr) {
        c = c->next;
    }
    c->next = item;
    item->prev = c;
}

void JsonPrepend(JsonItem* container, JsonItem* item)
{
    if (container == nullptr || item == nullptr) {
        return;
    }
    item->prev = nullptr;
    item->next = container->child;
    if (container->child != nullptr) {
        container->child->prev = item;
    }
    container->child = item;
}

bool JsonAddMember(JsonItem* object, const char* name, JsonItem* item)
{
    if (object == nullptr || name == nullptr || item == nullptr) {
        return false;
    }
    // The name is copied before anything changes, so on failure item is untouched and still
    // belongs to the caller. It also allows name to point at the item's own current name.
    char* copy = detail::copyText(name);
    if (copy == nullptr) {
        return false;
    }
    detail::jsonRelease(item->name);
    item->name = copy;
    JsonAppend(object, item);
    return true;
}

bool JsonAppendReference(JsonItem* container, const JsonItem* item)
{
    if (container == nullptr || item == nullptr) {
        return false;
    }
    JsonItem* ref = makeReference(item);
    if (ref == nullptr) {
        return false;
    }
    JsonAppend(container, ref);
    return true;
}

bool JsonAddMemberReference(JsonItem* object, const char* name, const JsonItem* item)
{
    if (object == nullptr || name == nullptr || item == nullptr) {
        return false;
    }
    JsonItem* ref = makeReference(item);
    if (ref == nullptr) {
        return false;
    }
    if (!JsonAddMember(object, name, ref)) {
        // Releasing the bare item is enough, since its name is still null and its text and
        // children belong to the original.
        detail::jsonRelease(ref);
        return false;
    }
    return true;
}

JsonItem* JsonDetachArrayItem(JsonItem* container, std::int32_t index)
{
    JsonItem* c = childAt(container, index);
    if (c == nullptr) {
        return nullptr;
    }
    if (c->prev != nullptr) {
        c->prev->next = c->next;
    }
    if (c->next != nullptr) {
        c->next->prev = c->prev;
    }
    if (c == container->child) {
        container->child = c->next;
    }
    // With its links cleared the item can be deleted or added elsewhere; a next left in place
    // would make JsonDelete release the following siblings too. The item keeps its name and now
    // belongs to the caller.
    c->next = nullptr;
    c->prev = nullptr;
    return c;
}

JsonItem* JsonDetachMember(JsonItem* object, const char* name)
{
    return JsonDetachArrayItem(object, memberIndex(object, name));
}

void JsonDeleteArrayItem(JsonItem* container, std::int32_t index)
{
    // An index out of range detaches null, which JsonDelete ignores.
    JsonDelete(JsonDetachArrayItem(container, index));
}

void JsonDeleteMember(JsonItem* object, const char* name)
{
    JsonDelete(JsonDetachMember(object, name));
}

// On success the container owns item and the old one is deleted; on false item stays with the
// caller.
bool JsonReplaceArrayItem(JsonItem* container, std::int32_t index, JsonItem* item)
{
    JsonItem* c = childAt(container, index);
    if (c == nullptr || item == nullptr) {
        return false;
    }
    item->next = c->next;
    item->prev = c->prev;
    if (item->next != nullptr) {
        item->next->prev = item;
    }
    if (c == container->child) {
        container->child = item;
    } else {
        // The old item was not the first child, so prev is set here.
        item->prev->next = item;
    }
    // JsonDelete follows next, so the old item must be cut off first or the rest of the container
    // would be released with it.
    c->next = nullptr;
    c->prev = nullptr;
    JsonDelete(c);
    return true;
}

bool JsonReplaceMember(JsonItem* object, const char* name, JsonItem* item)
{
    const std::int32_t index = memberIndex(object, name);
    if (index < 0 || item == nullptr) {
        return false;
    }
    // Copying first also covers a name that points into the member about to be deleted.
    char* copy = detail::copyText(name);
    if (copy == nullptr) {
        return false;
    }
    detail::jsonRelease(item->name);
    item->name = copy;
    return JsonReplaceArrayItem(object, index, item);
}

void JsonDelete(JsonItem* item)
{
    // Without recursion: an item's children are spliced in front of the
    // rest of the list, so that a tree of any depth is released in a loop.
    while (item != nullptr) {
        // Read before the item is released. Because the loop goes on through next, the item passed
        // in must be detached from its siblings.
        JsonItem* rest = item->next;
        const bool reference = (item->kind & JsonKind::Reference) != 0;
        if (!reference && item->child != nullptr) {
            JsonItem* last = item->child;
            while (last->next != nullptr) {
                last = last->next;
            }
            // For [1,[2,3],4], reaching the inner array links 3 to 4 and continues at 2, so the
            // order is 2, 3, 4. Each child list is searched for its end only once, which keeps the
            // total work linear.
            last->next = rest;
            rest = item->child;
        }
        if (!reference) {
            detail::jsonRelease(item->text);
        }
        // Released for references as well, since a reference gets its own copy of the name when it
        // is added as a member.
        detail::jsonRelease(item->name);
        detail::jsonRelease(item);
        item = rest;
    }
}

} // namespace neb
