#pragma once

#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <QtGlobal>

// One file of the companion scanner in the media lists: a screenshot, a
// screen recording or a marker-framework file. A plain value, built on any
// thread and handed to the list model on the GUI thread.
struct MediaFileInfo
{
    // Kinds the import page fills in.
    enum Kind : int {
        Screenshot = 1,
        ScreenRecording = 2,
        FrameworkEntry = 3,
        FrameworkEntryOther = 4,
    };

    bool checked = false;
    QString name;          // shown on the card and as the display text
    quint64 time = 0;      // seconds since the epoch; the sort key
    qint64 size = -1;      // bytes; negative: unknown
    QString thumbnailPath; // image file the thumbnail was read from
    QPixmap thumbnail;
    QString extraText;
    QString filePath;      // the file itself, source of a save-as copy
    qint32 kind = 0;
    qint64 duration = -1;  // seconds of a recording; negative: unknown
    QString durationText;  // "mm:ss", or "hh:mm:ss" from one hour on

    // Registers the type under the name "MediaFileInfo"; any number of times.
    static void registerMetaType();
};

Q_DECLARE_METATYPE(MediaFileInfo)
