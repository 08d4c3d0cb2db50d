/*
 * Stages usage events in a local kit on the caller's thread and flushes them on a worker thread
 * owned by the object. Construction sets up the kit first, then moves the object to the worker, so
 * events posted to it are handled there. A track call adds language and scanner details to the
 * caller's properties, stages the event and, if asked, posts a flush request. Destruction stops
 * the worker, whose finished signal shuts the kit down before the members go.
 */
#include "AppTrack.h"

#include "AppContext.h"
#include "BuildInfo.h"
#include "CameraManager.h"
#include "LanguageMgr.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QOperatingSystemVersion>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

namespace {

const QString kDistinctIdKey = QStringLiteral("distinct_id");
constexpr int kStagingLimit = 200;

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

// The operating system's version, major, micro and minor in this order;
// where Qt knows no version for the system (Linux), the kernel's.
QString systemVersion()
{
    const QOperatingSystemVersion version = QOperatingSystemVersion::current();
    if (version.majorVersion() < 0) {
        return QSysInfo::kernelVersion();
    }
    // The micro number comes second: major 10, minor 0, micro 19045 gives "10.19045.0".
    return QStringLiteral("%1.%2.%3")
        .arg(version.majorVersion())
        .arg(version.microVersion())
        .arg(version.minorVersion());
}

} // namespace

AppTrack::AppTrack(QObject* parent) : QObject(nullptr)
{
    // A thread of its own needs an object without a Qt parent; the parent's
    // end still ends the wrapper.
    if (parent) {
        // No receiver is given, so the lambda runs directly in the thread that destroys the parent
        // and the deletion is complete before that destruction goes on.
        m_parentGone = connect(parent, &QObject::destroyed, [this]() { delete this; });
    }
    // Runs on the constructing thread, before the worker starts, so the kit is set up before a
    // flush can reach it, and the screen queries are made from the constructor's thread.
    init();
    moveToThread(&m_workerThread);
    // The object lives in the worker thread by now, so uninit runs there as the thread ends.
    connect(&m_workerThread, &QThread::finished, this, &AppTrack::uninit);
    m_workerThread.start(QThread::InheritPriority);
}

AppTrack::~AppTrack()
{
    // If this object is deleted before its parent, the connection must go, or the lambda would
    // later delete it a second time.
    QObject::disconnect(m_parentGone);
    qDebug().noquote() << QStringLiteral("~AppTrack ") + now();
    m_workerThread.quit();
    // Blocks until the worker has ended, including a flush in progress and the uninit call.
    // Without it the thread object and the kit could be destroyed while still in use.
    m_workerThread.wait();
    qDebug().noquote() << QStringLiteral("~AppTrack2 ") + now();
}

QString AppTrack::configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/config");
}

QString AppTrack::distinctId() const
{
    QSettings settings(QDir::toNativeSeparators(configFolder() + QStringLiteral("/sasdk.ini")), QSettings::IniFormat);
    QString id = settings.value(kDistinctIdKey).toString();
    // The id is made once and read back on later starts, so events of different runs share it. If
    // storing fails, the new id is still used for this run, and the next start makes another.
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(kDistinctIdKey, id);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            NL_WARN << "usage data: cannot store the distinct id in " << settings.fileName();
        }
    }
    return id;
}

QString AppTrack::endpoint()
{
    const QString base = NaloScanConfig::analyticsEndpoint();
    const QString token = NaloScanConfig::analyticsToken();
    // Without an address or a token the result is empty, and init still passes that to the kit.
    if (base.isEmpty() || token.isEmpty()) {
        return QString();
    }
    QUrl url(base);
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) {
        query += QLatin1Char('&');
    }
    // The token is percent-encoded so that a character such as & or = in it cannot split the
    // query. A base query of a=1 becomes a=1&project=production&token= followed by the token.
    query += QStringLiteral("project=production&token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
    url.setQuery(query, QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

// Gathered once during init, so a screen plugged in later does not change the values. Without a
// primary screen the width and height are left out.
nl::usage::UsageProperties AppTrack::superProperties()
{
    nl::usage::UsageProperties properties;
    properties.setString(QStringLiteral("$os"), QSysInfo::productType());
    properties.setString(QStringLiteral("$os_version"), QSysInfo::productVersion());
    properties.setString(QStringLiteral("kernelVersion"), systemVersion());
    properties.setString(QStringLiteral("cpu_architecture"), QSysInfo::currentCpuArchitecture());
    properties.setString(QStringLiteral("build_cpu_architecture"), QSysInfo::buildCpuArchitecture());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        properties.setInt(QStringLiteral("$screen_width"), screen->size().width());
        properties.setInt(QStringLiteral("$screen_height"), screen->size().height());
    }
    properties.setInt(QStringLiteral("screen_number"), QGuiApplication::screens().size());
    properties.setString(QStringLiteral("$app_name"), QStringLiteral("Nalo Scan 5"));
    properties.setString(QStringLiteral("$app_version"), QStringLiteral("%1.%2.%3.%4")
                                                             .arg(nl::kVersionMajor)
                                                             .arg(nl::kVersionMinor)
                                                             .arg(nl::kVersionPatch)
                                                             .arg(nl::kVersionBuild));
    return properties;
}

void AppTrack::init()
{
    const QString staging = QDir::toNativeSeparators(configFolder() + QStringLiteral("/staging_file"));
    if (!m_kit.init(staging, endpoint(), distinctId(), false, kStagingLimit)) {
        NL_WARN << "usage data: the kit refused to start";
    }
    m_kit.registerSuperProperties(superProperties());
}

// Converts by the exact stored type, without widening: an int and a long long take different
// setters, and a value of another type, such as float or unsigned int, is dropped without a log
// entry.
nl::usage::UsageProperties AppTrack::toProperties(const QMap<QString, QVariant>& map)
{
    nl::usage::UsageProperties properties;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant& value = it.value();
        switch (static_cast<int>(value.type())) {
        case QMetaType::Bool:
            properties.setBool(it.key(), value.toBool());
            break;
        case QMetaType::Int:
            properties.setInt(it.key(), value.toInt());
            break;
        case QMetaType::LongLong:
            properties.setInt64(it.key(), value.toLongLong());
            break;
        case QMetaType::Double:
            properties.setDouble(it.key(), value.toDouble());
            break;
        case QMetaType::QString:
            properties.setString(it.key(), value.toString());
            break;
        case QMetaType::QStringList:
            properties.setStringList(it.key(), value.toStringList());
            break;
        default:
            break;
        }
    }
    return properties;
}

void AppTrack::track(const QString& event, const QMap<QString, QVariant>& properties, bool flushNow)
{
    qDebug().noquote() << QStringLiteral("track: ") + event;
    QMap<QString, QVariant> all = properties;
    // Inserted after the caller's entries are copied, so it replaces a "language" the caller
    // supplied; the two device keys below do the same when a scanner is online.
    all.insert(QStringLiteral("language"), LanguageMgr::currentLanguageName());
    if (CameraManager* cameras = appctx::cameraManager()) {
        nl::ScannerInfo info;
        if (cameras->getOnlineDeviceInfo(info, 0)) {
            const QString serial = QString::fromStdString(nl::ScannerInfo::text(info.serial));
            all.insert(QStringLiteral("device_type"), NaloScanGlobal::modelNameFromSerial(serial));
            // A connection mode other than USB is reported as WIFI.
            all.insert(QStringLiteral("connecting_way"),
                       info.connectMode != ConnectModeUsb ? QStringLiteral("WIFI") : QStringLiteral("USB"));
        }
    }
    if (!m_kit.track(event, toProperties(all))) {
        NL_WARN << "usage data: event " << event << " not staged";
    }
    // The flag merges requests: three calls with flushNow before the worker gets to run post one
    // event, which covers all three staged entries. The exchange is atomic, so two threads cannot
    // both see false. Without flushNow the flag is not touched.
    if (flushNow && !m_flushPending.exchange(true)) {
        // Qt takes ownership of the event and deletes it after delivery.
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kFlushEvent)));
    }
}

void AppTrack::track(const QString& event, bool flushNow)
{
    track(event, QMap<QString, QVariant>(), flushNow);
}

void AppTrack::flush()
{
    qDebug() << "begin flush";
    // Keeps flush calls from different threads from overlapping.
    QMutexLocker lock(&m_flushMutex);
    if (!m_kit.flush()) {
        NL_ERROR << "flush to sa sdk error.";
    }
    // Cleared after a failure too, so the next request can post a new attempt.
    m_flushPending = false;
    qDebug() << "end flush";
}

void AppTrack::uninit()
{
    qDebug().noquote() << QStringLiteral("AppTrack::uninit ") + now();
    m_kit.shutdown();
}

bool AppTrack::event(QEvent* event)
{
    if (event->type() == static_cast<QEvent::Type>(kFlushEvent)) {
        flush();
        return true;
    }
    // Must stay for the other events: queued slot calls to this object also arrive through here.
    return QObject::event(event);
}
