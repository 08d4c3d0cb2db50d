#pragma once

#include "TipItem.h"

#include <QRect>
#include <QString>

#include <vector>

// The tips of every guide, in the order the page shows them. Texts are the
// untranslated sources; they are translated in the context below.
namespace guidetips {

// Translation context of the tip and button texts.
constexpr const char* kContext = "GuideView";

struct Row
{
    const char* guide;
    const char* objectName;
    const char* position;
    TipItem::PositionType type;
    QRect subRect;
    const char* rightBtnText;
    const char* tip;
};

// The rows of guideName, in table order; none for an unknown name.
std::vector<Row> rowsOf(const QString& guideName);

// New tip items of guideName without parent, texts translated, the
// highlight at 0, 0, 0 x 0.
QList<TipItem*> makeTips(const QString& guideName);

} // namespace guidetips
