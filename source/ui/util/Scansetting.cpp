/*
 * Reads a JSON settings file into a map of variants kept by the object, and writes a map passed by
 * the caller back out as JSON. Loading merges, so members read later overwrite entries of the same
 * name from earlier loads. The local toVariant converts recursively, which makes numbers arrive as
 * doubles at any depth; saving relies on Qt's own conversion.
 */
#include "Scansetting.h"

#include "LogRecord.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

namespace {

// QJsonValue::toVariant, except that every number becomes a double (Qt's
// own conversion gives whole numbers as 64-bit integers).
QVariant toVariant(const QJsonValue& value)
{
    // Tested before the fallback below, which would make an integer variant of a stored 3; here it
    // becomes 3.0.
    if (value.isDouble()) {
        return QVariant(value.toDouble());
    }
    // Objects and arrays are walked here because Qt's conversion would bypass the number rule for
    // nested values.
    if (value.isObject()) {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            map.insert(it.key(), toVariant(it.value()));
        }
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue& element : value.toArray()) {
            list.append(toVariant(element));
        }
        return list;
    }
    return value.toVariant();
}

} // namespace

Scansetting::Scansetting()
    : QObject(nullptr)
{
}

QMap<QString, QVariant> Scansetting::loadSettings(const QString& filePath)
{
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            m_settings.insert(it.key(), toVariant(it.value()));
        }
        file.close();
        NL_INFO << "Settings loaded from " << filePath;
    } else {
        NL_WARN << "Failed to load settings from " << filePath;
    }
    return m_settings;
}

bool Scansetting::saveSettings(const QString& filePath, const QMap<QString, QVariant>& settings)
{
    QJsonObject object;
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }

    // UTF-8, as the reader expects, whatever the locale's encoding.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        NL_WARN << "Failed to save setttings to" << filePath;
        return false;
    }
    // The result needs no test: QSaveFile remembers a failed write, and commit() then returns
    // false and leaves the old file in place.
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        NL_WARN << "Failed to save setttings to" << filePath << ": " << file.errorString();
        return false;
    }
    NL_INFO << "setttings saved to" << filePath;
    return true;
}
