#pragma once

#include <cstdint>

namespace AS {

// A cell of an organised cloud's grid: column and row (the depth image's
// pixel column and row when the cloud was parsed with stride 1).
struct GridCoord
{
    std::uint32_t col = 0;
    std::uint32_t row = 0;

    bool operator==(const GridCoord& o) const { return col == o.col && row == o.row; }
    bool operator!=(const GridCoord& o) const { return !(*this == o); }
};

} // namespace AS
