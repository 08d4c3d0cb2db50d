#pragma once

#include "KnownAccessory.h"

#include <QString>
#include <QVector>

// The file of accessories that have connected before, "partSetting.json": a
// JSON array of objects {"name", "uid", "type"}, all three strings (the type
// as decimal text), in the order the accessories first connected.
//
// Content that is not such an array reads as empty and is logged; a later
// save or removal keeps a copy of it beside the file (".broken") before
// replacing it. Every write replaces the file atomically. GUI thread only.
class PartSettingFile
{
public:
    explicit PartSettingFile(QString path);

    // "partSetting.json" in the "config" folder of the per-user configuration
    // location (the folder the configuration store creates).
    static QString defaultPath();
    const QString& path() const { return m_path; }

    // Valid entries in file order: objects with a non-empty name and uid
    // and a type of 0, 1 or 2 (type text that is no number reads as 0).
    // Empty when the file is missing, unreadable or broken.
    QVector<KnownAccessory> load() const;

    // Appends the accessory unless an entry with its uid exists (the file
    // then stays byte for byte as it was). True when the file holds the uid
    // afterwards; false, with the file unchanged, when it could not be read
    // or written (the folder is never created).
    bool save(const QString& name, const QString& uid, int type) const;

    // Removes every entry with this uid, and every element that is not an
    // object; writes an empty array when there was no file. True when
    // written.
    bool remove(const QString& uid) const;

private:
    QString m_path;
};
