/*
 * Keeps the list of known accessories in a JSON file that is read afresh for each load, save and
 * removal; no parsed content is held between calls. Reading sorts the outcome into usable,
 * unreadable or broken, and the two writing methods act on that: unreadable stops them, broken
 * makes them copy the old bytes aside first. Both then write the whole array back, so two
 * overlapping changes would lose one of them.
 */
#include "PartSettingFile.h"

#include "LogRecord.h"
#include "UtilFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStandardPaths>

#include <utility>

namespace {

// The file as it was read.
struct Content
{
    bool unreadable = false;  // exists but could not be read
    bool broken = false;      // not a JSON array
    QByteArray bytes;
    QJsonArray array;
};

// A missing file gives default content with neither flag set, so a first save can start from an
// empty array. The unreadable flag is kept apart from that case because writing then would destroy
// entries nobody has seen.
Content readContent(const QString& path)
{
    Content content;
    QFile file(path);
    if (!file.exists()) {
        return content;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        content.unreadable = true;
        NL_WARN << "partSetting.json: cannot read " << path << ": " << file.errorString();
        return content;
    }
    content.bytes = file.readAll();
    // readAll returns what it got even when reading fails midway; without this check a partial
    // file could be taken for the full list and written back.
    if (file.error() != QFileDevice::NoError) {
        content.unreadable = true;
        NL_WARN << "partSetting.json: cannot read " << path << ": " << file.errorString();
        return content;
    }
    // An empty or whitespace-only file counts as an empty list, not as broken, so no copy of it is
    // made later.
    if (content.bytes.trimmed().isEmpty()) {
        return content;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        content.broken = true;
        NL_WARN << "partSetting.json: " << path << " is not a list of accessories ("
                << (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("no array"))
                << "), read as empty";
        return content;
    }
    content.array = document.array();
    return content;
}

bool writeContent(const QString& path, const QByteArray& bytes)
{
    if (!util::writeFileAtomic(QFile::encodeName(path).toStdString(), bytes.constData(),
                               static_cast<std::size_t>(bytes.size()))) {
        NL_WARN << "can't open error! partSetting.json not written: " << path;
        return false;
    }
    return true;
}

// Before broken content is replaced, a copy of it goes beside the file.
bool keepBroken(const QString& path, const Content& content)
{
    if (!content.broken) {
        return true;
    }
    // The name is fixed, so a later broken file replaces the copy of an earlier one.
    const QString copy = path + QStringLiteral(".broken");
    if (!writeContent(copy, content.bytes)) {
        NL_ERROR << "partSetting.json: could not keep the unreadable content, left as it is: " << path;
        return false;
    }
    NL_WARN << "partSetting.json: unreadable content replaced, kept as " << copy;
    return true;
}

QByteArray toBytes(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace

PartSettingFile::PartSettingFile(QString path) : m_path(std::move(path)) {}

QString PartSettingFile::defaultPath()
{
    return QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).value(0)
           + QStringLiteral("/config/partSetting.json");
}

QVector<KnownAccessory> PartSettingFile::load() const
{
    QVector<KnownAccessory> entries;
    const Content content = readContent(m_path);
    for (const QJsonValue& element : content.array) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject object = element.toObject();
        KnownAccessory entry;
        entry.name = object.value(QStringLiteral("name")).toString();
        entry.uid = object.value(QStringLiteral("uid")).toString();
        // The type must be JSON text: "2" reads as 2, but the number 2 yields an empty string here
        // and so reads as 0.
        entry.type = object.value(QStringLiteral("type")).toString().toInt(nullptr, 10);
        if (!entry.name.isEmpty() && !entry.uid.isEmpty() && entry.type >= 0 && entry.type <= 2) {
            entries.push_back(entry);
        }
    }
    return entries;
}

bool PartSettingFile::save(const QString& name, const QString& uid, int type) const
{
    const Content content = readContent(m_path);
    if (content.unreadable) {
        return false;
    }
    QJsonArray array = content.array;
    // The search covers the raw array, so an entry that load skips, for example one with type "7",
    // still counts as present and blocks a second one.
    for (const QJsonValue& element : array) {
        if (element.isObject() && element.toObject().value(QStringLiteral("uid")).toString() == uid) {
            return true;
        }
    }
    QJsonObject entry;
    entry.insert(QStringLiteral("name"), name);
    entry.insert(QStringLiteral("uid"), uid);
    entry.insert(QStringLiteral("type"), QString::number(type));
    array.append(entry);
    // The order matters: if the copy of broken content fails, && stops before the original is
    // overwritten.
    return keepBroken(m_path, content) && writeContent(m_path, toBytes(array));
}

bool PartSettingFile::remove(const QString& uid) const
{
    const Content content = readContent(m_path);
    if (content.unreadable) {
        return false;
    }
    NL_DEBUG << "partSetting.json before removal: " << QString::fromUtf8(content.bytes);
    QJsonArray kept;
    for (const QJsonValue& element : content.array) {
        // Elements are copied over unchanged, so fields this class does not know survive. The file
        // is rewritten even when no uid matched.
        if (element.isObject() && element.toObject().value(QStringLiteral("uid")).toString() != uid) {
            kept.append(element);
        }
    }
    return keepBroken(m_path, content) && writeContent(m_path, toBytes(kept));
}
