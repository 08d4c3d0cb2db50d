#pragma once

#include "SharedVoidMetaType.h"

#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace nlPrj {

// One row of a project list: a recent project on disk, or a project on the
// companion scanner. A value type, copied into and out of the models; it
// travels whole in a QVariant under Qt::UserRole.
struct ProjectInfo
{
    bool checked = false;                        // marked for deletion
    QString name;                                // project name
    quint32 editTime = 0;                        // last edit, seconds since 1970 (UTC)
    qint64 size = -1;                            // bytes on disk; -1 not computed yet
    QString previewPath = QStringLiteral("0");   // preview picture; "0" not looked up yet
    std::shared_ptr<void> project;               // the opened nl::NaloProject, or empty
    QString path;                                // root project file as the recent list holds it
    QPixmap preview;                             // preview picture, 170 px wide (GUI thread only)
    bool fetchFailed = false;                    // companion list: the data could not be fetched
    bool imported = false;                       // companion list: already imported
    QString sourceName;                          // companion list: the name on the device
    bool needsDownload = false;                  // demo project whose data is not on disk yet
    float downloadProgress = 0.0f;               // 0..1 of the demo download received
};

// Registers "nlPrj::ProjectInfo" and "std::shared_ptr<void>" with the
// meta-type system. Safe to call any number of times.
void registerProjectInfoTypes();

} // namespace nlPrj

Q_DECLARE_METATYPE(nlPrj::ProjectInfo)
