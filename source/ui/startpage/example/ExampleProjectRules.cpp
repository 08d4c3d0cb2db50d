/*
 * Derives the example project's file names and paths from one name, builds and checks the download
 * address, and reads or writes the small files around the data. The functions keep no state of
 * their own; settings come from NaloScanConfig. Failures come back as an empty value, an invalid
 * address or false, so callers must test the result.
 */
#include "ExampleProjectRules.h"

#include "JsonConfig.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace exampleproject {

QString name()
{
    return QStringLiteral("Project_Example");
}

QString dataArchiveName()
{
    return name().toLower() + QStringLiteral(".zip");
}

QString skeletonArchivePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/res/") + name() + QStringLiteral(".zip");
}

QString checksumPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/res/") + dataArchiveName()
           + QStringLiteral(".sha256");
}

QString bundledDataPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/res/") + dataArchiveName();
}

QString projectsFolder()
{
    return NaloScanConfig::projectsFolder();
}

QString projectFilePath(const QString& projectsFolder)
{
    // With "C:/P" as the folder this gives "C:\P\Project_Example\Project_Example.nalo" on Windows.
    return QDir::toNativeSeparators(projectsFolder + QLatin1Char('/') + name() + QLatin1Char('/') + name()
                                    + QStringLiteral(".nalo"));
}

QString baseUrlKey()
{
    return QStringLiteral("demoServerLink");
}

QString configuredBaseUrl()
{
    return NaloScanConfig::getDemoServerLink().trimmed();
}

QUrl dataUrl(const QString& base, QString* why)
{
    // Returns an invalid QUrl for each refusal and fills the reason only when the caller passed a
    // pointer.
    auto refuse = [why](const QString& reason) {
        if (why) {
            *why = reason;
        }
        return QUrl();
    };
    if (base.trimmed().isEmpty()) {
        return refuse(QStringLiteral("no download address is set (common/%1)").arg(baseUrlKey()));
    }
    // StrictMode rejects malformed text that the default tolerant mode would repair. User info, a
    // query and a fragment are refused below, so the base is just scheme, host, port and path.
    QUrl url(base.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment()) {
        return refuse(QStringLiteral("not a usable download address: %1").arg(base));
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        const QHostAddress host(url.host());
        if (host.isNull() || !host.isLoopback()) {
            return refuse(QStringLiteral("plain http is taken only for a loopback address: %1").arg(base));
        }
    } else if (scheme != QLatin1String("https")) {
        return refuse(QStringLiteral("not an https address: %1").arg(base));
    }
    QString path = url.path();
    // Trailing slashes are cut so that "/base/" and "/base" both lead to
    // "/base/model/project_example.zip".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/model/") + dataArchiveName());
    return url;
}

double progressFraction(qint64 received, qint64 total)
{
    if (total <= 0 || received <= 0) {
        return 0.0;
    }
    // Capped at 1.0, in case more bytes arrive than were announced; 50 of 200 gives 0.25.
    return received >= total ? 1.0 : double(received) / double(total);
}

QByteArray parseChecksum(const QByteArray& text)
{
    // Takes the text up to the first space or tab. Since split and value(0) work on empty text as
    // well, an empty file ends in the length test below.
    const QByteArray digest = text.trimmed().split(' ').value(0).split('\t').value(0).toLower();
    if (digest.size() != 64) {
        return QByteArray();
    }
    for (const char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return QByteArray();
        }
    }
    return digest;
}

QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return QByteArray();
    }
    return hash.result().toHex();
}

bool writeHasData(const QString& projectFolder, bool hasData)
{
    const QString path = projectFolder + QStringLiteral("/.demo");
    QJsonObject marker;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        // Unreadable JSON gives an empty object, so a damaged marker is replaced by one that holds
        // just "hasData".
        marker = QJsonDocument::fromJson(existing.readAll()).object();
        existing.close();
    }
    marker.insert(QStringLiteral("hasData"), hasData);
    // QSaveFile writes to a temporary file and replaces the marker on commit, so a failed write
    // leaves the old marker whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(marker).toJson()) < 0 || !file.commit()) {
        NL_ERROR << "cannot write the example project marker " << path << ": " << file.errorString();
        return false;
    }
    return true;
}

} // namespace exampleproject
