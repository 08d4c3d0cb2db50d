#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

class QEvent;

// One JSON configuration file kept in memory.
//
// Values are addressed by a group path of nested objects ("edit/mesh/smooth")
// and a key. Changes are made in memory and written back once the owning
// thread's event loop runs, so any burst of changes costs one write. The
// write replaces the file through a temporary file and a rename, under the
// lock file "<file>.lock" shared by every process that uses the file; the
// changes made since the last write are re-applied over whatever another
// process wrote meanwhile, so concurrent writers lose nothing. The last
// content that parsed is kept in "<file>.bak" and used when the file is
// damaged; values in "<file>.init" are merged over the file when it is read
// and the initial file is then removed. The file is watched, so changes made
// by other processes are read back.
//
// value(), childKeys() and setValue() may be called from any thread; the file
// is read and written on the thread that owns the store.
class JsonConfig : public QObject
{
    Q_OBJECT

public:
    explicit JsonConfig(const QString& filePath, QObject* parent = nullptr);
    ~JsonConfig() override;

    // The key's value in the group: an empty object when a level of the group
    // path is missing, a null value when the group has no such key.
    QJsonValue value(QString groupPath, const QString& key) const;
    // Member names of the group in sorted order; empty when a level is missing.
    QStringList childKeys(QString groupPath) const;
    // Sets the value, creating missing groups (a member on the path that is
    // not an object is replaced by one), and requests a write.
    void setValue(QString groupPath, const QString& key, const QJsonValue& value);

    bool event(QEvent* e) override;

signals:
    void fileChanged(QString path);

private:
    struct Private;

    void scheduleSync();
    void sync();
    bool syncConfFile();
    void onWatcherFileChanged(const QString& path);
    void ensureWatched(bool rebind);

    Private* d;
};

// Returns object with the key of the group set to value; a group path of
// "a/b" names the member "b" of the member "a". Members on the path that are
// missing or not objects become objects.
QJsonObject setJsonPathValue(QJsonObject object, QString groupPath, QString key, QJsonValue value);

// Returns base with overlay merged over it: where both hold an object under
// the same name the two are merged, otherwise the overlay's value wins.
QJsonObject mergeJsonObject(QJsonObject base, QJsonObject overlay);
