#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// The rules of the batch upgrade of previous-version projects.
namespace batchimport {

// State of one project's conversion.
enum ConvertStatus : int {
    Waiting = 0,
    Converting = 1,
    Stopped = 2,   // a stop request ended the conversion
    Failed = 3,    // the old project is reported as damaged
    Converted = 4,
};

// Status after the converter's result: 0 converted, the stop code stopped,
// anything else failed.
int statusForResult(unsigned int result);

// The batch runs unless the free bytes are below the bytes of the old
// project folder, compared unsigned: exactly equal space is enough, and an
// unknown (negative) free size does not stop it.
bool hasEnoughSpace(qint64 freeBytes, qint64 neededBytes);

// "~/NaloScanData/project", the previous version's project folder.
QString previousProjectFolder();

// The first application data folder + "/Projects", in native separators.
QString defaultSavePath();

// The configured save path, else defaultSavePath().
QString savePath();

// The deepest existing folder on the way to path (path itself when it
// exists): the volume that will hold it.
QString existingFolderFor(const QString& path);

// "<savePath>/<name>/<name>.nalo" in native separators.
QString newRootFile(const QString& savePath, const QString& name);

// File names of the projects whose status is Failed, in list order.
QStringList failedFileNames(const QStringList& paths, const QVector<int>& statuses);

} // namespace batchimport
