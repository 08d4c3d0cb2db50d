#pragma once

namespace nlPrj {

// What the model table is used for; steers which columns show and which
// rows take presses.
enum ModelTableMode
{
    NormalMode = 0,
    BatchProcessingMode = 1,
    FeatureAlignMode = 2,
    MarkerAlignMode = 3,
};

} // namespace nlPrj
