// The transfer: request, progress, the downloaded file and the ends.

#include "ExampleDataDownloader.h"

#include "ExampleProjectRules.h"
#include "LogRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// A transfer that receives nothing for this long is given up.
constexpr int kStallTimeoutMs = 30000;

} // namespace

ExampleDataDownloader::ExampleDataDownloader(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_checksumFile(exampleproject::checksumPath())
    , m_bundledData(exampleproject::bundledDataPath())
{
    // A manager made here is a child of the downloader and dies with it. One passed in is only
    // watched by the QPointer and may vanish earlier, which start tests.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
    }
}

ExampleDataDownloader::~ExampleDataDownloader()
{
    // No signal from a half-destroyed object: the reply goes quietly.
    if (m_reply) {
        // abort emits finished at once, so the disconnect has to precede it.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void ExampleDataDownloader::setBaseUrl(const QString& base)
{
    m_base = base;
    // Tells an empty base that was set from none set at all: the first keeps start from reading
    // the configured address.
    m_baseSet = true;
}

void ExampleDataDownloader::setChecksumFile(const QString& path)
{
    m_checksumFile = path;
}

void ExampleDataDownloader::setBundledData(const QString& path)
{
    m_bundledData = path;
}

bool ExampleDataDownloader::isRunning() const
{
    return m_running;
}

QString ExampleDataDownloader::projectFilePath() const
{
    return m_running ? m_projectFile : QString();
}

// Tries the bundled archive, then checks the address, the manager and the temporary file; only
// then is a request sent. Failures on the way still return true and are queued through failLater,
// so no end is reported before the caller has its answer.
bool ExampleDataDownloader::start(const QString& projectFilePath)
{
    if (m_running) {
        return false;
    }
    NL_INFO << "downloading project demo...";
    m_running = true;
    m_writeFailed = false;
    m_projectFile = projectFilePath;
    // The number marks this run for queued calls. If start makes it 1, a cancel makes it 2 through
    // reset and the next start 3, so a call still queued with 1 finds no match and does nothing.
    ++m_serial;

    const QString base = m_baseSet ? m_base : exampleproject::configuredBaseUrl();
    m_fromProgram = false;
    if (base.trimmed().isEmpty() && QFileInfo(m_bundledData).isFile()) {
        // No download address: the program carries the data itself.
        NL_INFO << "project demo data from the program: " << m_bundledData;
        m_fromProgram = true;
        const quint64 serial = m_serial;
        QMetaObject::invokeMethod(this, [this, serial] { installBundled(serial); }, Qt::QueuedConnection);
        return true;
    }
    QString why;
    const QUrl url = exampleproject::dataUrl(base, &why);
    if (!url.isValid()) {
        NL_WARN << "project demo download refused: " << why;
        // A blank address gets here when no bundled file exists; the message then says that none
        // is set rather than that it is invalid.
        failLater(NoAddress, base.trimmed().isEmpty() ? tr("未设置示例工程的下载地址") : tr("示例工程的下载地址无效"));
        return true;
    }
    if (!m_network) {
        NL_ERROR << "project demo download: no network access manager";
        failLater(NetworkError, tr("网络异常"));
        return true;
    }
    m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/naloscan-example-XXXXXX.zip"));
    if (!m_file->open()) {
        NL_ERROR << "project demo temp file cannot be made: " << m_file->errorString();
        failLater(WriteError, tr("无法写入示例工程数据"));
        return true;
    }
    NL_INFO << "project demo temp file: " << m_file->fileName();

    QNetworkRequest request(url);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kStallTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &ExampleDataDownloader::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &ExampleDataDownloader::onDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, &ExampleDataDownloader::onReplyFinished);
    return true;
}

void ExampleDataDownloader::cancel()
{
    if (m_running) {
        NL_INFO << "project demo download cancelled";
        fail(Cancelled, QString());
    }
}

void ExampleDataDownloader::onReadyRead()
{
    if (!m_reply || !m_file || m_writeFailed) {
        return;
    }
    const QByteArray data = m_reply->readAll();
    if (m_file->write(data) != data.size()) {
        NL_ERROR << "project demo temp file cannot be written: " << m_file->errorString();
        // Set before abort, which emits finished and so runs onReplyFinished inside this call; the
        // flag makes that end a WriteError instead of a NetworkError.
        m_writeFailed = true;
        m_reply->abort();
    }
}

void ExampleDataDownloader::onDownloadProgress(qint64 received, qint64 total)
{
    // An unknown total arrives as -1 and gives no fraction to report.
    if (!m_running || total <= 0) {
        return;
    }
    const double fraction =
        std::max(exampleproject::kStartedFraction, exampleproject::progressFraction(received, total));
    emit progressChanged(m_projectFile, fraction);
}

void ExampleDataDownloader::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply || reply != sender()) {
        return;
    }
    // Takes the bytes not yet read. This must happen while m_reply is still set, as onReadyRead
    // returns at once without it. Clearing it afterwards keeps reset from aborting a reply that
    // has already ended.
    onReadyRead();
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    if (m_writeFailed) {
        fail(WriteError, tr("无法写入示例工程数据"));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        NL_WARN << "download project demo error: " << int(reply->error()) << " " << reply->errorString();
        fail(NetworkError, tr("网络异常"));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only 200 counts; a missing status reads as 0 and fails too.
    if (status != 200) {
        NL_WARN << "download project demo error: http status " << status;
        fail(NetworkError, tr("网络异常"));
        return;
    }
    // A body shorter than announced is a cut transfer.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // Without a length header the test is skipped. With 1000 bytes announced and 400 written, the
    // run ends as NetworkError.
    if (announced.isValid() && announced.toLongLong() != m_file->size()) {
        NL_WARN << "download project demo error: " << m_file->size() << " of " << announced.toLongLong()
                << " bytes received";
        fail(NetworkError, tr("网络异常"));
        return;
    }
    NL_INFO << "project demo download finished";
    Failure failure = BadData;
    QString message;
    // Closing writes out what is still buffered before installData gets the file by name. The file
    // itself stays on disk until m_file is dropped.
    m_file->close();
    if (!installData(m_file->fileName(), &failure, &message)) {
        fail(failure, message);
        return;
    }
    succeed();
}

void ExampleDataDownloader::installBundled(quint64 serial)
{
    // m_running alone would not do, since a new run may have started after a cancel.
    if (!m_running || m_serial != serial) {
        return; // cancelled meanwhile
    }
    Failure failure = BadData;
    QString message;
    if (!installData(m_bundledData, &failure, &message)) {
        fail(failure, message);
        return;
    }
    succeed();
}

void ExampleDataDownloader::failLater(Failure failure, const QString& message)
{
    const quint64 serial = m_serial;
    QMetaObject::invokeMethod(
        this,
        [this, serial, failure, message]() {
            if (m_running && m_serial == serial) {
                fail(failure, message);
            }
        },
        Qt::QueuedConnection);
}

void ExampleDataDownloader::fail(Failure failure, const QString& message)
{
    // reset clears the name and m_running, so the name is copied before it and the signal sent
    // after it: a receiver may call start again from its slot.
    const QString projectFile = m_projectFile;
    reset();
    emit failed(projectFile, failure, message);
}

void ExampleDataDownloader::succeed()
{
    const QString projectFile = m_projectFile;
    // Copied before reset, which sets it back to false.
    const bool fromProgram = m_fromProgram;
    reset();
    emit finished(projectFile, fromProgram);
}

void ExampleDataDownloader::reset()
{
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        // Cleared and disconnected before abort, so the finished it emits cannot lead back into
        // onReplyFinished.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Closing and dropping the temporary file removes it.
    m_file.reset();
    m_running = false;
    m_writeFailed = false;
    m_fromProgram = false;
    m_projectFile.clear();
    // Voids calls still queued by start or failLater.
    ++m_serial;
}
