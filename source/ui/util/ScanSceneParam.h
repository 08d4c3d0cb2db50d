#pragma once

#include <QString>

// One scan scene as the settings keep it under "scan": a named combination
// of accuracy, alignment mode, object and the texture switch.
struct ScanSceneParam
{
    QString name;
    int accuracy = 0;
    int mode = 0;
    int object = 0;
    bool texture = false;
};
