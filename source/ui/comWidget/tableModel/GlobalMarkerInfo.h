#pragma once

#include <QMetaType>
#include <QString>

#include <memory>

namespace nlPrj {

// One row of the global-marker list: a marker set of the library project.
struct GlobalMarkerInfo
{
    QString guid;
    QString extraText;
    std::shared_ptr<void> node;  // the nl::ProjectNode
    int kind = 0;                // 0 point icon, 1 photo icon
};

} // namespace nlPrj

Q_DECLARE_METATYPE(nlPrj::GlobalMarkerInfo)
