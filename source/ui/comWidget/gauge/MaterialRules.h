#pragma once

#include <QString>

// Codes of the material settings dialog: colour ids 0 blue, 1 white,
// 2 brown, 3 purple; material ids 0 diffuse, 1 matte, 2 metal.
namespace materialrules {

constexpr int kColors = 4;
constexpr int kMaterials = 3;

// Object name of the colour button / material button of an id; empty for
// an id outside the table.
QString colorButtonName(int colorId);
QString materialButtonName(int materialId);
// The colour word ("blue", ...) of a colour button's object name; empty
// for any other name.
QString colorWordOfButton(const QString& objectName);

} // namespace materialrules
