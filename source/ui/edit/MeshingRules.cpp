/*
 * Turns the scanner model, the configured level and the document's recommended level into the
 * level shown on the quality control. The caller puts the result of levelMaximum() into
 * LevelInputs as the upper limit, and initialLevel() then does the choosing and clamping. The
 * functions keep no state.
 */
#include "MeshingRules.h"

#include <QStringList>

namespace meshingrules {

double levelMaximum(int modelIndex, double documentMaximum)
{
    switch (modelIndex) {
    case 20: // QUENDA, QUENDA PRO, QUENDA PLUS
    case 22: // KEV3 Plus
        return 7.0;
    case 23: // Tovani
        return 8.0;
    default:
        return documentMaximum;
    }
}

bool hasLinePattern(const QString& patterns)
{
    const QStringList parts = patterns.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok && id >= 1 && id <= 3) {
            return true;
        }
    }
    return false;
}

double clampConfiguredLevel(double level, double lower, double upper)
{
    if (level > upper) {
        return upper;
    }
    if (level < lower && level != 0.0) {
        return lower;
    }
    return level;
}

double clampIntoControl(double value, double lower, double upper)
{
    if (value > upper) {
        value = upper;
    }
    if (value < lower) {
        value = lower;
    }
    return value;
}

LevelChoice initialLevel(const LevelInputs& in)
{
    double level = in.recommended;
    if (!in.preferRecommended) {
        // A configured level wins only from 1 up: 9 with limits 1 to 7 gives 7, while 0 leaves the
        // recommended level. Without a document the upper limit is 0, so 5 drops to 0 and
        // clampIntoControl() shows 1.
        const double configured = clampConfiguredLevel(in.configured, in.lower, in.upper);
        if (configured >= 1.0) {
            level = configured;
        }
    }
    LevelChoice choice;
    choice.shown = clampIntoControl(level, in.lower, in.upper);
    choice.currentIsShown = in.hasDocument;
    return choice;
}

QString edgeLengthText(double millimetres)
{
    return QString::number(millimetres, 'f', 2);
}

float holeAreaRatio(double percent)
{
    return static_cast<float>(percent / 100.0);
}

} // namespace meshingrules
