#pragma once

// One point of an edit of a scan's frames cloud: its index in the cloud
// before the edit, and whether it is kept (false: removed).
struct OriginEditRecord
{
    int pointIndex = 0;
    bool flag = false;
};
