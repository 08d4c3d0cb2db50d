/*
 * Maps colour and material ids to button object names, and a colour button's name back to its
 * word. Both directions read the same constant table.
 */
#include "MaterialRules.h"

namespace materialrules {

namespace {

struct ColorEntry
{
    const char* button;
    const char* word;
};

// The position in the table is the colour id, so reordering the entries changes what each id
// means.
const ColorEntry kColorTable[kColors] = {
    {"materialBlueColorBtn", "blue"},
    {"materialWhiteColorBtn", "white"},
    {"materialBrownColorBtn", "brown"},
    {"materialPurpleColorBtn", "purple"},
};

const char* const kMaterialButtons[kMaterials] = {"materialDiffusionBtn", "materialMatteBtn", "materialMetalBtn"};

} // namespace

QString colorButtonName(int colorId)
{
    // The range test comes before the access, so -1 or 4 gives an empty text.
    return colorId >= 0 && colorId < kColors ? QString::fromLatin1(kColorTable[colorId].button) : QString();
}

QString materialButtonName(int materialId)
{
    return materialId >= 0 && materialId < kMaterials ? QString::fromLatin1(kMaterialButtons[materialId]) : QString();
}

QString colorWordOfButton(const QString& objectName)
{
    for (const ColorEntry& entry : kColorTable) {
        if (objectName == QLatin1String(entry.button)) {
            return QString::fromLatin1(entry.word);
        }
    }
    return QString();
}

} // namespace materialrules
