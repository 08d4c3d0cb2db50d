/*
 * Sets up the program's logging and feeds Qt's own messages into it. The per-user folder gives the
 * place of both log files; the logger's sinks, level and file are set before its setup call, and
 * the Qt message handler then fetches its logger on the first message. The constructor therefore
 * runs initLogging before it installs the handler and writes the banner.
 */
#include "NlApplication.h"

#include "BuildInfo.h"
#include "DeviceAccess.h"
#include "ExceptionCatch.h"
#include "LogRecord.h"
#include "Logger.h"
#include "NaloScanConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

QString NlApplication::userFolder()
{
    // Qt lists the writable location first when it can determine one, so the first entry is the
    // one to write to.
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
    return locations.isEmpty() ? QString() : locations.first();
}

QString NlApplication::logFilePath()
{
    return userFolder() + QStringLiteral("/logs/nlScan5.log");
}

void NlApplication::initLogging()
{
    const QString logPath = logFilePath();
    const QString logDir = QFileInfo(logPath).absolutePath();
    if (!QDir(logDir).exists()) {
        // mkpath also makes missing parent folders, which a first start needs. The camera
        // library's log goes into the same folder, so this has to come before both logs are
        // switched on.
        QDir().mkpath(logDir);
    }

    // The camera library writes its own log beside ours, switched on before
    // any camera object exists.
    const QString sdkLogPath = userFolder() + QStringLiteral("/logs/sdk.log");
    nl::setSdkLogging(sdkLogPath.toUtf8().toStdString(), true);

    const int level = NaloScanConfig::getLogLevel(2);
    // Rotating file (1), colour console (2) and debugger output (4).
    nl::Logger::setSinks(15);
    nl::Logger::setLevel(level);
    nl::Logger::setFileSink(logPath.toUtf8().constData(), 5 * 1024 * 1024, 5);
    nl::Logger::setup();
    NaloScanConfig::setLogLevel(level);
}

void NlApplication::qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static std::shared_ptr<nl::Logger> logger;
    static std::once_flag once;
    // Qt may call the handler from several threads at once; call_once makes one of them fetch the
    // logger while the others wait.
    std::call_once(once, [] { logger = nl::Logger::get("qDebug"); });

    // Qt leaves file and function null in builds without message context; they then show as empty
    // brackets.
    const QString file = context.file ? QFileInfo(QString::fromUtf8(context.file)).fileName() : QString();
    const QString function = context.function ? QString::fromUtf8(context.function) : QString();
    const std::string text = QStringLiteral("[%1][%2][%3] %4")
                                 .arg(file)
                                 .arg(context.line)
                                 .arg(function)
                                 .arg(message)
                                 .toStdString();
    // The text goes in as an argument of "{}", so braces inside a Qt message are not read as
    // format fields.
    switch (type) {
    case QtDebugMsg:
        (*logger)->debug("{}", text);
        break;
    case QtInfoMsg:
        (*logger)->info("{}", text);
        break;
    case QtWarningMsg:
        (*logger)->warn("{}", text);
        break;
    case QtCriticalMsg:
        (*logger)->error("{}", text);
        break;
    // Qt ends the process after a fatal message, so the log is flushed before the handler returns.
    case QtFatalMsg:
        (*logger)->critical("{}", text);
        (*logger)->flush();
        break;
    }
}

void NlApplication::writeBanner()
{
    NL_INFO << std::string(60, '=');
    NL_INFO << "NaloScan5 start, version is " << nl::kVersionMajor << "." << nl::kVersionMinor << "."
            << nl::kVersionPatch << "." << nl::kVersionBuild << " " << nl::kVersionSuffix
            << ", git hash:" << nl::buildRevision() << ", build at " << nl::buildTime();
    NL_INFO << "ExceptionCatch::fullDump=" << ExceptionCatch::fullDump;
}
