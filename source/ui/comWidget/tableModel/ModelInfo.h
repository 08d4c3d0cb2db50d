#pragma once

#include "SharedVoidMetaType.h"

#include <QColor>
#include <QMetaType>
#include <QString>

#include <memory>

namespace nlPrj {

// One row of the model table: the user's choices and the sub-project node.
// Names, type and alignability are read from the node on every request.
struct ModelInfo
{
    bool batchChecked = false;
    bool featureAlignChecked = false;
    bool markerAlignChecked = false;
    QColor featureAlignColor = QColor(Qt::transparent);
    QColor markerAlignColor = QColor(Qt::transparent);
    std::shared_ptr<void> node;  // the nl::ProjectNode
    QString guid;
    bool nameVisible = true;
    int markerAlignOrder = 0;
    int featureAlignOrder = 0;
};

} // namespace nlPrj

Q_DECLARE_METATYPE(nlPrj::ModelInfo)
