#include "JsonConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QVector>

namespace {

QStringList splitGroupPath(const QString& groupPath)
{
    return groupPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// One change made in memory and not yet written: either a value set under a
// group path, or an object merged over the whole configuration (the content
// of an initial file).
struct Change
{
    QStringList groupParts;
    QString key;
    QJsonValue value;
    bool merge = false;
};

QJsonObject applyChanges(QJsonObject object, const QVector<Change>& changes)
{
    for (const Change& change : changes) {
        if (change.merge) {
            object = mergeJsonObject(object, change.value.toObject());
        } else {
            object = setJsonPathValue(object, change.groupParts.join(QLatin1Char('/')), change.key, change.value);
        }
    }
    return object;
}

bool parseObject(const QByteArray& bytes, QJsonObject* object)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        return false;
    }
    *object = doc.object(); // empty for a top-level array
    return true;
}

} // namespace

struct JsonConfig::Private
{
    bool syncPending = false;
    QString filePath;
    QDateTime lastModified;
    qint64 lastSize = 0;
    // Bytes of the file at the last read or write: a sync with local changes
    // compares the file with them to find changes made by another process,
    // which size and time alone miss when both happen within one tick.
    QByteArray lastContent;
    QMutex mutex;
    QJsonObject writtenObject;
    QJsonObject currentObject;
    // Changes made since the last write, re-applied over the file's content
    // when another process wrote it meanwhile.
    QVector<Change> journal;
    QFileSystemWatcher watcher;
};

QJsonObject setJsonPathValue(QJsonObject object, QString groupPath, QString key, QJsonValue value)
{
    QStringList parts = splitGroupPath(groupPath);
    if (parts.isEmpty()) {
        object.insert(key, value);
        return object;
    }
    const QString first = parts.takeFirst();
    const QJsonObject child = object.contains(first) ? object.value(first).toObject() : QJsonObject();
    object.insert(first, setJsonPathValue(child, parts.join(QLatin1Char('/')), key, value));
    return object;
}

QJsonObject mergeJsonObject(QJsonObject base, QJsonObject overlay)
{
    for (auto it = overlay.constBegin(); it != overlay.constEnd(); ++it) {
        const QJsonValue current = base.value(it.key());
        if (it.value().isObject() && current.isObject()) {
            base.insert(it.key(), mergeJsonObject(current.toObject(), it.value().toObject()));
        } else {
            base.insert(it.key(), it.value());
        }
    }
    return base;
}

JsonConfig::JsonConfig(const QString& filePath, QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    QDir().mkpath(folder);
    d->filePath = filePath;

    sync();
    qInfo() << "JsonConfig, file:" << folder;

    connect(&d->watcher, &QFileSystemWatcher::fileChanged, this, &JsonConfig::onWatcherFileChanged);
    ensureWatched(false);
}

JsonConfig::~JsonConfig()
{
    {
        QMutexLocker locker(&d->mutex);
        // A change still in memory (pending, or kept after a failed write) is
        // written before the store goes away.
        if (d->syncPending || d->currentObject != d->writtenObject) {
            syncConfFile();
        }
    }
    delete d;
}

QJsonValue JsonConfig::value(QString groupPath, const QString& key) const
{
    QMutexLocker locker(&d->mutex);
    QJsonObject object = d->currentObject;
    for (const QString& part : splitGroupPath(groupPath)) {
        if (!object.contains(part)) {
            return QJsonValue(QJsonObject());
        }
        object = object.value(part).toObject();
    }
    return object.contains(key) ? object.value(key) : QJsonValue();
}

QStringList JsonConfig::childKeys(QString groupPath) const
{
    QMutexLocker locker(&d->mutex);
    QJsonObject object = d->currentObject;
    for (const QString& part : splitGroupPath(groupPath)) {
        if (!object.contains(part)) {
            return {};
        }
        object = object.value(part).toObject();
    }
    return object.keys();
}

void JsonConfig::setValue(QString groupPath, const QString& key, const QJsonValue& value)
{
    QMutexLocker locker(&d->mutex);
    d->currentObject = setJsonPathValue(d->currentObject, groupPath, key, value);

    // A later change of the same key supersedes an earlier one whatever lies
    // between them, so the journal keeps only the last change of each key.
    Change change;
    change.groupParts = splitGroupPath(groupPath);
    change.key = key;
    change.value = value;
    for (int i = d->journal.size() - 1; i >= 0; --i) {
        const Change& old = d->journal.at(i);
        if (!old.merge && old.key == change.key && old.groupParts == change.groupParts) {
            d->journal.remove(i);
        }
    }
    d->journal.append(change);

    scheduleSync();
}

bool JsonConfig::event(QEvent* e)
{
    if (e->type() == QEvent::UpdateRequest) {
        {
            QMutexLocker locker(&d->mutex);
            d->syncPending = false;
        }
        sync();
        return true;
    }
    return QObject::event(e);
}

void JsonConfig::scheduleSync()
{
    // Called with the mutex held.
    if (d->syncPending) {
        return;
    }
    d->syncPending = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::NormalEventPriority);
}

void JsonConfig::sync()
{
    bool written = false;
    {
        QMutexLocker locker(&d->mutex);
        written = syncConfFile();
    }
    // The watcher is re-bound after each own write and so does not report
    // it; tell listeners here, outside the mutex.
    if (written) {
        emit fileChanged(d->filePath);
    }
}

void JsonConfig::onWatcherFileChanged(const QString& path)
{
    // Another process replaces the file by a rename, which leaves the watch on
    // the old file: watch the path anew before reading it.
    ensureWatched(true);
    sync();
    emit fileChanged(path);
}

void JsonConfig::ensureWatched(bool rebind)
{
    const bool watched = d->watcher.files().contains(d->filePath);
    if (watched && !rebind) {
        return;
    }
    if (watched) {
        d->watcher.removePath(d->filePath);
    }
    if (QFileInfo::exists(d->filePath)) {
        d->watcher.addPath(d->filePath);
    }
}

// Runs with the mutex held. Returns true when the file was written.
bool JsonConfig::syncConfFile()
{
    Private& p = *d;
    QLockFile lockFile(p.filePath + QStringLiteral(".lock"));
    bool locked = false;

    // A second pass is made only when the first pass, without the lock, found
    // an initial file to merge: the merged content is written under the lock.
    for (;;) {
        const bool localChanges = p.currentObject != p.writtenObject;
        if (!localChanges) {
            p.journal.clear();
        }

        if (!localChanges && !locked && p.lastSize >= 1) {
            const QFileInfo info(p.filePath);
            if (info.exists() && info.size() == p.lastSize && info.lastModified() == p.lastModified) {
                return false;
            }
        }

        if (localChanges && !locked) {
            if (!lockFile.lock()) {
                return false;
            }
            locked = true;
        }

        // Read the file. With local changes it is taken in only when another
        // process changed it since this store last read or wrote it.
        QFile file(p.filePath);
        QByteArray bytes;
        qint64 size = 0;
        QDateTime modified;
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                qCritical() << "open config file to read error. " << p.filePath;
                return false;
            }
            bytes = file.readAll();
            size = file.size();
            modified = file.fileTime(QFileDevice::FileModificationTime);
            file.close();
        }

        if (bytes.isEmpty()) {
            if (!localChanges || p.lastSize != 0) {
                qWarning() << "open config file ok, but file is empty. " << p.filePath;
            }
            p.lastSize = size;
            p.lastModified = modified;
            p.lastContent.clear();
        } else if (!localChanges || bytes != p.lastContent) {
            qDebug() << "read config file. size:" << bytes.size();
            QJsonObject object;
            if (parseObject(bytes, &object)) {
                QSaveFile backup(p.filePath + QStringLiteral(".bak"));
                if (backup.open(QIODevice::WriteOnly)) {
                    backup.write(bytes);
                    backup.commit();
                }
            } else {
                qWarning() << "open config file ok, but json doc isNull. " << p.filePath;
                QFile backup(p.filePath + QStringLiteral(".bak"));
                if (!backup.open(QIODevice::ReadOnly) || !parseObject(backup.readAll(), &object)) {
                    // Neither the file nor its backup parses: keep the last
                    // content this store knows.
                    object = p.writtenObject;
                }
            }
            qDebug() << "config groups:" << object.keys();

            const QString initPath = p.filePath + QStringLiteral(".init");
            if (QFile::exists(initPath)) {
                QFile init(initPath);
                if (init.open(QIODevice::ReadOnly)) {
                    Change change;
                    change.merge = true;
                    QJsonObject overlay;
                    parseObject(init.readAll(), &overlay);
                    change.value = overlay;
                    p.journal.append(change);
                    qInfo() << "merged config init file" << initPath << "groups:" << overlay.keys();
                    init.close();
                }
                QFile::remove(initPath);
            }

            p.writtenObject = object;
            p.currentObject = applyChanges(object, p.journal);
            p.lastSize = size;
            p.lastModified = modified;
            p.lastContent = bytes;
        }

        if (p.currentObject == p.writtenObject) {
            // Nothing to write, also when another process already wrote the
            // same values.
            p.journal.clear();
            return false;
        }
        if (!locked) {
            continue;
        }

        const QByteArray out = QJsonDocument(p.currentObject).toJson(QJsonDocument::Indented);
        QSaveFile target(p.filePath);
        if (!target.open(QIODevice::WriteOnly)) {
            qCritical() << "open config file to write error. " << p.filePath;
            return false;
        }
        target.write(out);
        if (!target.commit()) {
            qCritical() << "write config file error. " << p.filePath;
            return false;
        }
        qDebug() << "write config file. size:" << out.size() << "groups:" << p.currentObject.keys();

        const QFileInfo info(p.filePath);
        p.lastSize = info.size();
        p.lastModified = info.lastModified();
        p.lastContent = out;
        p.writtenObject = p.currentObject;
        p.journal.clear();
        ensureWatched(true);
        return true;
    }
}
