/*
 * Implements a JSON value as a kind code plus a payload, in which strings, arrays and objects are
 * heap pointers that the value owns. m_kind decides which payload member may be read and what
 * release deletes, so the two must change together. Copies are built aside and swapped in, and a
 * move leaves its source null. copy_tree and destroy_container handle deep nesting with work lists
 * instead of recursion. Typed accessors throw on a wrong kind, while non-const element access
 * turns a null into the container it needs.
 */
#include "json_variant.h"

#include <cmath>
#include <limits>
#include <new>

namespace jsonxx {

namespace {

// Containers nested up to this depth are destroyed by plain recursion;
// deeper ones are taken apart with a work list so the stack stays flat.
constexpr unsigned recursive_destroy_depth = 64;

} // namespace

// --- construction ------------------------------------------------------------

json_variant::json_variant() noexcept : m_kind(json_kind::null)
{
    m_payload.object = nullptr;
}

// Starts as null through the default constructor and then allocates what the kind needs, so every
// string, array or object has a non-null pointer behind it, even when empty.
json_variant::json_variant(json_kind kind) : json_variant()
{
    switch (kind) {
    case json_kind::integer:
        m_payload.integer = 0;
        break;
    case json_kind::floating:
        m_payload.floating = 0.0;
        break;
    case json_kind::string:
        m_payload.string = new std::string();
        break;
    case json_kind::array:
        m_payload.array = new array_type();
        break;
    case json_kind::object:
        m_payload.object = new object_type();
        break;
    case json_kind::boolean:
        m_payload.boolean = false;
        break;
    case json_kind::null:
        return;
    default:
        throw json_type_error("unknown json kind");
    }
    // Set last on purpose. The delegated constructor has finished, so a throw above runs the
    // destructor, which must still see null and delete nothing.
    m_kind = kind;
}

json_variant::json_variant(bool value) noexcept : m_kind(json_kind::boolean)
{
    m_payload.object = nullptr;
    m_payload.boolean = value;
}

json_variant::json_variant(int value) noexcept : m_kind(json_kind::integer)
{
    m_payload.object = nullptr;
    m_payload.integer = value;
}

json_variant::json_variant(float value) noexcept : json_variant(static_cast<double>(value)) {}

json_variant::json_variant(double value) noexcept : m_kind(json_kind::floating)
{
    m_payload.floating = value;
}

json_variant::json_variant(const char* value) : json_variant()
{
    // A null pointer gives an empty string value, not a JSON null.
    m_payload.string = value ? new std::string(value) : new std::string();
    m_kind = json_kind::string;
}

json_variant::json_variant(std::string value) : json_variant()
{
    m_payload.string = new std::string(std::move(value));
    m_kind = json_kind::string;
}

json_variant::json_variant(std::initializer_list<json_variant> init, json_kind kind)
    : json_variant()
{
    // A list is taken for an object when each element is an array of two whose first is a string:
    // {{"a", 1}, {"b", 2}} is an object and {1, 2} an array. An empty list keeps true and becomes
    // an object unless kind asks for an array.
    bool makes_object = true;
    for (const json_variant& element : init) {
        if (!element.is_array() || element.m_payload.array->size() != 2
            || !(*element.m_payload.array)[0].is_string()) {
            makes_object = false;
            break;
        }
    }
    // An array or object kind overrides the guess; any other kind leaves it as it is.
    if (kind == json_kind::array) {
        makes_object = false;
    } else if (kind == json_kind::object) {
        makes_object = true;
    }

    // Built aside, so that a throw while copying elements frees the partial result and leaves
    // nothing half made in this value.
    json_variant built(makes_object ? json_kind::object : json_kind::array);
    if (makes_object) {
        object_type& members = *built.m_payload.object;
        for (const json_variant& element : init) {
            // When kind forces an object, the elements were not all checked: element[0] throws on
            // one that is not an array or is empty, and get_string throws on a name that is not a
            // string.
            const std::string& name = element[0].get_string();
            // A repeated name keeps its first value, as it does in json_reader.
            if (members.find(name) == members.end()) {
                members.emplace(name, element[1]);
            }
        }
    } else {
        array_type& elements = *built.m_payload.array;
        elements.reserve(init.size());
        for (const json_variant& element : init) {
            elements.push_back(element);
        }
    }
    swap(built);
}

json_variant::json_variant(const json_variant& other) : json_variant()
{
    switch (other.m_kind) {
    case json_kind::string:
        m_payload.string = new std::string(*other.m_payload.string);
        m_kind = json_kind::string;
        break;
    case json_kind::array:
    case json_kind::object:
        // An empty container has nothing to descend into and is created directly. copy_tree
        // depends on this, since it assigns empty children through this constructor.
        if (is_filled_container(other)) {
            copy_tree(other);
        } else {
            json_variant empty(other.m_kind);
            swap(empty);
        }
        break;
    default:
        // Numbers, booleans and null own no memory, so copying the payload is enough.
        m_payload = other.m_payload;
        m_kind = other.m_kind;
        break;
    }
}

json_variant::json_variant(json_variant&& other) noexcept
    : m_kind(other.m_kind), m_payload(other.m_payload)
{
    // The source gives up ownership; if it kept its kind, both destructors would delete the same
    // pointer.
    other.m_kind = json_kind::null;
    other.m_payload.object = nullptr;
}

json_variant::~json_variant()
{
    release();
}

json_variant& json_variant::operator=(const json_variant& other)
{
    if (this != &other) {
        // The copy is complete before this value changes, so a failed allocation leaves it
        // untouched, and other may even be an element of this value. The old payload is freed with
        // copy.
        json_variant copy(other);
        swap(copy);
    }
    return *this;
}

json_variant& json_variant::operator=(json_variant&& other) noexcept
{
    // Take the source first: it may live inside the payload released here.
    json_variant taken(std::move(other));
    // The old payload is now in taken and is freed when this function returns.
    swap(taken);
    return *this;
}

void json_variant::swap(json_variant& other) noexcept
{
    std::swap(m_kind, other.m_kind);
    std::swap(m_payload, other.m_payload);
}

// --- copying and destruction without deep recursion ---------------------------

bool json_variant::is_filled_container(const json_variant& value) noexcept
{
    return (value.m_kind == json_kind::array && !value.m_payload.array->empty())
           || (value.m_kind == json_kind::object && !value.m_payload.object->empty());
}

// Copies a container level by level: every element that is itself a filled
// container is created empty and queued, so the stack depth does not grow
// with the nesting depth. Containers are sized before their elements are
// queued, so the queued addresses stay valid.
void json_variant::copy_tree(const json_variant& source)
{
    struct job
    {
        const json_variant* from;
        json_variant* to;
    };
    std::vector<job> jobs;

    // Owns everything copied so far, so a failed allocation frees the partial tree and this value
    // stays null.
    json_variant built;
    jobs.push_back({&source, &built});
    while (!jobs.empty()) {
        // Taken by copy, because the entry is popped and later pushes may move the list's storage.
        const job current = jobs.back();
        jobs.pop_back();
        const json_variant& from = *current.from;
        json_variant& to = *current.to;
        if (from.m_kind == json_kind::array) {
            to = json_variant(json_kind::array);
            array_type& elements = *to.m_payload.array;
            const array_type& source_elements = *from.m_payload.array;
            elements.resize(source_elements.size());
            for (std::size_t i = 0; i < source_elements.size(); ++i) {
                if (is_filled_container(source_elements[i])) {
                    jobs.push_back({&source_elements[i], &elements[i]});
                } else {
                    // Only strings, plain values and empty containers get here, so this assignment
                    // does not start another copy_tree.
                    elements[i] = source_elements[i];
                }
            }
        } else {
            to = json_variant(json_kind::object);
            object_type& members = *to.m_payload.object;
            for (const auto& member : *from.m_payload.object) {
                // The source is walked in name order, so the end is always the right hint. Map
                // nodes do not move on insertion, so the queued address of a member stays valid
                // while others are added.
                auto it = members.emplace_hint(members.end(), member.first, json_variant());
                if (is_filled_container(member.second)) {
                    jobs.push_back({&member.second, &it->second});
                } else {
                    it->second = member.second;
                }
            }
        }
    }
    swap(built);
}

void json_variant::release() noexcept
{
    switch (m_kind) {
    case json_kind::string:
        delete m_payload.string;
        break;
    case json_kind::array:
    case json_kind::object:
        destroy_container();
        break;
    default:
        break;
    }
    // Back to null, so that a second call does nothing and the value can be filled again, as
    // json_reader does.
    m_kind = json_kind::null;
    m_payload.object = nullptr;
}

void json_variant::destroy_container() noexcept
{
    // Counts the nested calls active on this thread. Deleting a container runs the destructors of
    // its children, which come back here through release.
    static thread_local unsigned depth = 0;
    if (depth < recursive_destroy_depth) {
        ++depth;
        if (m_kind == json_kind::array) {
            delete m_payload.array;
        } else {
            delete m_payload.object;
        }
        --depth;
        return;
    }

    // Deep: move every filled child container out to a work list before the
    // container goes, so each deletion only meets shallow children.
    std::vector<json_variant> pending;
    auto harvest = [&pending](json_variant& node) {
        auto take = [&pending](json_variant& child) {
            // Strings, plain values and empty containers stay where they are, since destroying
            // them goes no deeper.
            if (is_filled_container(child)) {
                try {
                    pending.push_back(std::move(child));
                } catch (...) {
                    // Out of memory: the child is destroyed recursively.
                }
            }
        };
        if (node.m_kind == json_kind::array) {
            for (json_variant& child : *node.m_payload.array) {
                take(child);
            }
        } else if (node.m_kind == json_kind::object) {
            for (auto& member : *node.m_payload.object) {
                take(member.second);
            }
        }
    };

    // Must run before the deletion. Moving a child out leaves a null in its place, so deleting the
    // container no longer descends into it.
    harvest(*this);
    if (m_kind == json_kind::array) {
        delete m_payload.array;
    } else {
        delete m_payload.object;
    }
    while (!pending.empty()) {
        // Moved out of the list before harvest, which pushes to the same list and may relocate it.
        // The node dies at the end of each pass, when its filled children are already in pending.
        json_variant node(std::move(pending.back()));
        pending.pop_back();
        harvest(node);
    }
}

// --- accessors ---------------------------------------------------------------

bool json_variant::get_boolean() const
{
    if (m_kind != json_kind::boolean) {
        throw json_type_error("json value must be boolean");
    }
    return m_payload.boolean;
}

int json_variant::get_integer() const
{
    if (m_kind == json_kind::integer) {
        return m_payload.integer;
    }
    if (m_kind == json_kind::floating) {
        const double value = m_payload.floating;
        // Truncation toward zero must land in the 32-bit range.
        if (value > -2147483649.0 && value < 2147483648.0) {
            return static_cast<int>(value);
        }
    }
    throw json_type_error("json value must be integer");
}

double json_variant::get_float() const
{
    if (m_kind == json_kind::floating) {
        return m_payload.floating;
    }
    if (m_kind == json_kind::integer) {
        // Every 32-bit integer is exact in a double, so nothing is lost here.
        return m_payload.integer;
    }
    throw json_type_error("json value must be float");
}

const std::string& json_variant::get_string() const
{
    if (m_kind != json_kind::string) {
        throw json_type_error("json value must be string");
    }
    return *m_payload.string;
}

std::string& json_variant::get_string()
{
    if (m_kind != json_kind::string) {
        throw json_type_error("json value must be string");
    }
    return *m_payload.string;
}

const json_variant::array_type& json_variant::get_array() const
{
    if (m_kind != json_kind::array) {
        throw json_type_error("json value must be array");
    }
    return *m_payload.array;
}

json_variant::array_type& json_variant::get_array()
{
    if (m_kind != json_kind::array) {
        throw json_type_error("json value must be array");
    }
    return *m_payload.array;
}

void json_variant::convert_to(double& target) const
{
    if (m_kind == json_kind::floating) {
        target = m_payload.floating;
    } else if (m_kind == json_kind::integer) {
        target = m_payload.integer;
    } else {
        throw json_type_error("json value type must be float");
    }
}

void json_variant::convert_to(float& target) const
{
    double value = 0.0;
    // The double overload does the kind check and also accepts integers.
    convert_to(value);
    const float largest = std::numeric_limits<float>::max();
    // Half a unit in the last place above the largest float (2^128 - 2^103):
    // below it a value rounds to the largest float, as a rounded text of it
    // (3.402823466385289e+38) must.
    const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    // Infinities and NaN skip this branch, as the plain cast below keeps them.
    if (std::isfinite(value) && std::fabs(value) > largest) {
        // Out of the float range: infinity of the same sign, not undefined.
        const float infinity = std::numeric_limits<float>::infinity();
        // A value just above the largest float is brought down to it, while one such as 3.5e38
        // becomes infinity.
        if (std::fabs(value) < overflow) {
            target = value > 0 ? largest : -largest;
        } else {
            target = value > 0 ? infinity : -infinity;
        }
    } else {
        target = static_cast<float>(value);
    }
}

void json_variant::convert_to(std::string& target) const
{
    if (m_kind != json_kind::string) {
        throw json_type_error("json value type must be string");
    }
    target = *m_payload.string;
}

// --- element access ----------------------------------------------------------

json_variant& json_variant::operator[](const std::string& name)
{
    // Access by name turns a null into an object, so a chain of names can build nested objects
    // from an empty value.
    if (m_kind == json_kind::null) {
        *this = json_variant(json_kind::object);
    }
    if (m_kind != json_kind::object) {
        throw json_invalid_key("operator[] called on a non-object type");
    }
    // A name that is absent is added with a null value, so even a read through this overload can
    // change the object. The const overload throws instead.
    return (*m_payload.object)[name];
}

const json_variant& json_variant::operator[](const std::string& name) const
{
    if (m_kind != json_kind::object) {
        throw json_invalid_key("operator[] called on a non-object object");
    }
    auto it = m_payload.object->find(name);
    if (it == m_payload.object->end()) {
        throw std::out_of_range("operator[] key out of range");
    }
    return it->second;
}

json_variant& json_variant::operator[](std::size_t index)
{
    if (m_kind == json_kind::null) {
        *this = json_variant(json_kind::array);
    }
    if (m_kind != json_kind::array) {
        throw json_invalid_key("operator[] called on a non-array object");
    }
    array_type& elements = *m_payload.array;
    // The array grows to reach the index and fills the gap with nulls: index 3 on a null value
    // gives four elements. Growth may move the elements, which invalidates references obtained
    // earlier.
    if (index >= elements.size()) {
        // Checked first, so that index + 1 cannot wrap round to 0.
        if (index >= elements.max_size()) {
            throw std::length_error("operator[] index too large");
        }
        elements.resize(index + 1);
    }
    return elements[index];
}

const json_variant& json_variant::operator[](std::size_t index) const
{
    if (m_kind != json_kind::array) {
        throw json_invalid_key("operator[] called on a non-array type");
    }
    if (index >= m_payload.array->size()) {
        throw std::out_of_range("operator[] index out of range");
    }
    return (*m_payload.array)[index];
}

// Takes its argument by value, so appending an element of this same array works: the copy exists
// before the array grows.
void json_variant::push_back(json_variant value)
{
    if (m_kind == json_kind::null) {
        *this = json_variant(json_kind::array);
    }
    if (m_kind != json_kind::array) {
        throw json_type_error("cannot use push_back() with non-array value");
    }
    m_payload.array->push_back(std::move(value));
}

std::size_t json_variant::size() const noexcept
{
    switch (m_kind) {
    case json_kind::array:
        return m_payload.array->size();
    case json_kind::object:
        return m_payload.object->size();
    case json_kind::null:
        return 0;
    default:
        // Any value that is neither a container nor null counts as one, including an empty string.
        return 1;
    }
}

// --- iteration ---------------------------------------------------------------

json_variant::iterator json_variant::find(const std::string& name)
{
    iterator it(this);
    if (m_kind == json_kind::object) {
        it.m_object = m_payload.object->find(name);
    } else {
        // On any other kind the search ends at the end position instead of throwing, unlike
        // operator[].
        it.set_end();
    }
    return it;
}

json_variant::const_iterator json_variant::find(const std::string& name) const
{
    const_iterator it(this);
    if (m_kind == json_kind::object) {
        // A missing name leaves m_object at the map's own end. member() in json_members.cpp uses
        // this overload and detects absence by comparing with end().
        it.m_object = m_payload.object->find(name);
    } else {
        it.set_end();
    }
    return it;
}

json_variant::iterator json_variant::begin()
{
    iterator it(this);
    it.set_begin();
    return it;
}

json_variant::iterator json_variant::end()
{
    iterator it(this);
    it.set_end();
    return it;
}

json_variant::const_iterator json_variant::begin() const
{
    const_iterator it(this);
    it.set_begin();
    return it;
}

json_variant::const_iterator json_variant::end() const
{
    const_iterator it(this);
    it.set_end();
    return it;
}

} // namespace jsonxx
