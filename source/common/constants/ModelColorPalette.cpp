/*
 * Defines the shared palette; the position of a colour is its number, so reordering entries
 * recolours models.
 */
#include "ModelColorPalette.h"

// Filled at run time during static initialisation.
const std::array<QColor, kModelColorCount> modelColorPalette = {
    QColor(QStringLiteral("transparent")),
    QColor(QStringLiteral("#EBBD38")),
    QColor(QStringLiteral("#544AE5")),
    QColor(QStringLiteral("#F585D0")),
    QColor(QStringLiteral("#BB4EE6")),
    QColor(QStringLiteral("#58D2DB")),
    QColor(QStringLiteral("#F59445")),
    QColor(QStringLiteral("#E5E572")),
    QColor(QStringLiteral("#4589E6")),
    QColor(QStringLiteral("#66CC52")),
};
