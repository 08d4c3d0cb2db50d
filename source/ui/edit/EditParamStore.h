#pragma once

#include <QVariant>

// A process-wide store of edit parameters that one page hands to another,
// made on first use and kept until the process ends. Key 0 holds the
// fusion type chosen on the fusion page (int: 1 standard, 2 fine), read by
// the one-click processing page. Values are written and read on the GUI
// thread; taking the store is safe from any thread.
class EditParamStore
{
public:
    static constexpr int kFusionType = 0;

    // A missing key reads as an invalid QVariant.
    static QVariant value(int key);
    // Replaces the key's value.
    static void setValue(int key, const QVariant& value);
};
