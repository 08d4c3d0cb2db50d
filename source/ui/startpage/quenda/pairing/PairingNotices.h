#pragma once

#include <QString>
#include <QtGlobal>

// How the pairing dialog follows a transfer: the size text, the progress
// value, the project name taken from a notice, and per protocol version
// what a notice of each type does. Plain rules; the dialog applies them.
namespace pairing {

// Notice types of the file servers.
enum NoticeType : int {
    NoticeBegin = 0,
    NoticeProgress = 1,
    NoticeEnd = 2,
    NoticeCancelled = 3,
    NoticeLost = 4,
};

// A KiB count as megabytes ("%1M", n / 1024) up to 1048576 KiB, above as
// gigabytes ("%1G"), one decimal: 1536 -> "1.5M", 1048577 -> "1.0G".
QString sizeText(quint32 kib);
// "<received>/<total>": 1536 of 3145728 KiB -> "1.5M/3.0G".
QString transferSizeText(quint32 receivedKib, quint32 totalKib);
// The progress bar's value: ratio x 100 cut to an integer, within 0..100
// (a ratio that is not a number gives 0).
int progressValue(double ratio);

// The project folder a notice path names: its first "/"-separated part
// after simplifying (version 1) or trimming (version 2) the path; empty for
// a path that starts with "/".
QString projectNameFromPath(int version, const QString& path);

// The folder a project of this version arrives in: version 1 the projects
// folder itself, version 2 its "download" sub-folder.
QString receiveFolder(int version, const QString& projectsFolder);

// Which page a notice turns the dialog to.
enum class NoticePage { Unchanged, Receiving, Finished, Failed };

// What the dialog does for one accepted notice, in this order: clear the
// code-refreshed mark, hide the continue button, set the progress (value
// and size text), take the project name, turn the page, close the end
// confirmation, stop receiving version 1 notices, stop the active file
// server, stop discovery. The log line is written at info level.
struct NoticeActions
{
    bool known = false;              // a type the dialog handles; else nothing is done
    bool clearCodeRefreshed = false;
    bool hideContinueButton = false;
    int progress = -1;               // -1: bar unchanged
    bool setSizeText = false;
    QString sizeText;
    bool setProject = false;         // name label and received project
    QString projectName;             // as the peer named it (shown as plain text)
    QString receiveFolder;           // where that project arrives
    NoticePage page = NoticePage::Unchanged;
    bool closeConfirmation = false;
    bool disconnectVersion1 = false;
    bool stopFileServer = false;     // the active version's file server
    bool stopDiscovery = false;
    QString log;
};

struct Notice
{
    int version = 1;
    int type = NoticeBegin;
    quint32 transSize = 0;   // KiB received
    quint32 totalSize = 0;   // KiB of the whole share
    double ratio = 0.0;
    QString path;
};

NoticeActions noticeActions(const Notice& notice, const QString& projectsFolder);

} // namespace pairing
