#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

// Fetches the scanned data of the example project and puts it into the
// project's "data" folder.
//
// The archive is taken only when its SHA-256 equals the one shipped beside
// the program. It is unpacked into a temporary folder inside the project
// folder first (entries that would leave it, links and special files are
// refused, and any refusal rejects the whole archive), and only a complete
// unpacking is moved into "data". Every end, successful or not, closes and
// removes the downloaded file and the temporary folder, and leaves the
// downloader ready for the next start.
//
// GUI thread only; the transfer runs in the network access manager.
class ExampleDataDownloader : public QObject
{
    Q_OBJECT

public:
    enum Failure
    {
        Cancelled,    // cancel(); no message
        NoAddress,    // no usable download address is set
        NetworkError, // the transfer failed or was cut
        BadData,      // wrong checksum, or the archive cannot be unpacked
        WriteError,   // the local files cannot be written
    };
    Q_ENUM(Failure)

    // network may be null: the downloader then makes its own manager.
    explicit ExampleDataDownloader(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~ExampleDataDownloader() override;

    // The download server's base address; by default the setting read at
    // each start (exampleproject::configuredBaseUrl).
    void setBaseUrl(const QString& base);
    // The checksum file; by default exampleproject::checksumPath().
    void setChecksumFile(const QString& path);
    // The data archive the program carries; by default
    // exampleproject::bundledDataPath(). With no download address set, a
    // start installs it (checked and unpacked as a download is) instead of
    // fetching.
    void setBundledData(const QString& path);

    // Starts fetching the data of the project whose root file is
    // projectFilePath; it lands in "data" beside that file. False, and
    // nothing else happens, while a download runs. Otherwise true: the end
    // is reported by finished or failed, never before this returns.
    bool start(const QString& projectFilePath);
    // Stops a running download; failed(Cancelled) follows at once.
    void cancel();
    bool isRunning() const;
    // Root file of the running download; empty when none runs.
    QString projectFilePath() const;

signals:
    // finished and failed follow; fromProgram tells whether the data came
    // from the program's own archive rather than the network.
    // A known total only; fraction in [exampleproject::kStartedFraction, 1].
    void progressChanged(const QString& projectFilePath, double fraction);
    // The data is in place and the marker ".demo" says so; fromProgram:
    // it came from the program's own archive (no download address set).
    void finished(const QString& projectFilePath, bool fromProgram);
    // message: a text for the user, empty for Cancelled.
    void failed(const QString& projectFilePath, int failure, const QString& message);

private:
    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onReplyFinished();
    // Reports a failure later, from the event loop, unless the download
    // ends otherwise first.
    void failLater(Failure failure, const QString& message);
    void fail(Failure failure, const QString& message);
    void succeed();
    void reset();
    // Checks and unpacks the archive into the project's "data".
    bool installData(const QString& archive, Failure* failure, QString* message);
    // The program's own archive in place of a download (from the event
    // loop).
    void installBundled(quint64 serial);

    QPointer<QNetworkAccessManager> m_network;
    QString m_base;
    bool m_baseSet = false;
    QString m_checksumFile;
    QString m_bundledData;
    bool m_fromProgram = false;
    QString m_projectFile;
    bool m_running = false;
    bool m_writeFailed = false;
    quint64 m_serial = 0;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QTemporaryFile> m_file;
};
