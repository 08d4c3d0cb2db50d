#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace nl {
class NaloProject;
}

namespace projectfixture {

struct ProjectShape
{
    QString name;
    quint32 editTime = 0;
    QColor preview;        // no preview picture when invalid
    int payloadBytes = 0;  // an extra file in the scan folder, so sizes differ
    bool withScan = true;  // false: a project without sub-projects
};

// Makes the project folder parent/<name> with its root file and returns the
// root file's path (native separators); empty on failure.
QString make(const QString& parent, const ProjectShape& shape);
// Rewrites the root file's edit time.
bool setEditTime(const QString& rootFile, quint32 editTime);
// The project at rootFile opened afresh.
std::shared_ptr<nl::NaloProject> open(const QString& rootFile);

} // namespace projectfixture
