#pragma once

#include <QString>

// One accessory that has connected before: its display name, its Bluetooth
// address (the identifier) and its kind (0 dual-axis turntable, 1 stabiliser,
// 2 people turntable).
struct KnownAccessory
{
    QString name;
    QString uid;
    int type = 0;
};

inline bool operator==(const KnownAccessory& a, const KnownAccessory& b)
{
    return a.name == b.name && a.uid == b.uid && a.type == b.type;
}
