#pragma once

#include <QMetaType>

#include <array>
#include <cstdint>
#include <variant>

namespace nl {

// The kind of a view's current selector.
enum SelectorType : int
{
    kSelectorNone = 0,
    kSelectorMeshHole = 1,
    kSelectorPaintPoint = 2,
    kSelectorPlaneClip = 3,
    kSelectorShape = 4,
    kSelectorClick = 5,
};

// Option keys of a selector. The value of kOptionSelectThrough is a bool,
// those of kOptionMode and kOptionBrushRadius are ints; any other key is
// ignored.
enum SelectorOption : int
{
    kOptionSelectThrough = 0,  // select elements hidden behind the front surface too
    kOptionMode = 1,           // the tool's mode (shape: 1 rectangle, 2 lasso, 3 polygon, 5 region, 6 brush)
    kOptionBrushRadius = 2,    // brush radius in pixels
};

// The value of an option: bool for kOptionSelectThrough, int otherwise.
using OptionValue = std::variant<bool, int>;

// Whether the value has the type its key carries (false for unknown keys).
inline bool optionValueFits(SelectorOption key, const OptionValue& value)
{
    switch (key) {
    case kOptionSelectThrough:
        return std::holds_alternative<bool>(value);
    case kOptionMode:
    case kOptionBrushRadius:
        return std::holds_alternative<int>(value);
    }
    return false;
}

// A plain 16-byte value, copied bitwise (setValuePair).
using PlainValue = std::array<std::uint8_t, 16>;

} // namespace nl

Q_DECLARE_METATYPE(nl::SelectorType)
