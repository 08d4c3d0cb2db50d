#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

// A scan settings file (".scanset"): one JSON object whose members are the
// settings, read into and written from a map of names to values.
class Scansetting : public QObject
{
    Q_OBJECT

public:
    Scansetting();

    // Reads the file's members into the settings map (entries not in the
    // file stay) and returns a copy of the map. A file that cannot be opened
    // leaves the map unchanged; one that is not a JSON object adds nothing.
    QMap<QString, QVariant> loadSettings(const QString& filePath);

    // Writes settings (not the object's own map) as an indented JSON object,
    // replacing the file. The file is replaced as a whole or not at all.
    // Returns false when it could not be written.
    bool saveSettings(const QString& filePath, const QMap<QString, QVariant>& settings);

private:
    QMap<QString, QVariant> m_settings;
};
