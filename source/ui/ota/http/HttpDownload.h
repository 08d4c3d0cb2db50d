#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QTimer;

// Fetches one URL into one file, one transfer at a time, on the thread that
// owns it (the GUI thread). The data goes to the file chunk by chunk as it
// arrives, and its MD5 is computed on the way; the package is never held
// whole in memory. TLS peers are verified; redirects are followed except
// from https to http.
//
// A started download ends in exactly one of sigDownloadComplete,
// sigDownloadFail(kNetworkError) or sigDownloadFail(kIncomplete). Only a
// transfer whose progress reached 100 % with a non-empty file completes;
// a failed one removes its partial file.
class HttpDownload : public QObject
{
    Q_OBJECT

public:
    // The network layer reported an error (including an HTTP error status,
    // a refused certificate and a refused https-to-http redirect).
    static constexpr int kNetworkError = 0x3090001;
    // No data for the inactivity time-out, or the transfer ended without a
    // complete, non-empty file (no length sent, empty or short body).
    static constexpr int kIncomplete = 0x3090002;
    static constexpr int kDefaultInactivityTimeoutMs = 30000;

    explicit HttpDownload(QObject* parent = nullptr);
    ~HttpDownload() override;

    // Starts one transfer. False, with nothing else changed, while one
    // runs; false with errorString() set for an invalid or non-http(s) URL,
    // a URL without a path, an empty file path or a file that cannot be
    // opened for reading and writing. The file is written from its start
    // (an existing one is truncated).
    bool download(const QUrl& url, const QString& filePath);
    bool isBusy() const { return m_reply != nullptr; }

    // The last validation or network error text.
    QString errorString() const { return m_lastError; }

    // Longest silence between two pieces of data before the transfer is
    // given up (30 s unless set); applies from the next download.
    void setInactivityTimeout(int ms);
    int inactivityTimeout() const { return m_timeoutMs; }

    // Lower-case hexadecimal MD5 of the bytes written by the last download
    // that completed; empty while one runs and after a failure.
    QString downloadedMd5() const { return m_downloadedMd5; }

    // The last reported percentage; -1 after a failure, 0 after a
    // completed download and at the start of each one.
    int lastPercent() const { return m_lastPercent; }

signals:
    void sigDownloadProgress(int percent);
    void sigDownloadComplete();
    void sigDownloadFail(int code);

private slots:
    void slotDownloadProgress(qlonglong received, qlonglong total);
    void slotDownloadError(QNetworkReply::NetworkError code);
    void slotReadyRead();
    void slotTimeOut();
    void slotDownloadFinished(QNetworkReply* reply);

private:
    void startTimer();
    void stopTimer();
    // Drops the held reply (its later notices are ignored), aborting it
    // first when asked.
    void dropReply(bool abort);
    // Closes and removes the partial file, records the failure and reports
    // it; the object is idle again when the signal goes out.
    void fail(int code);

    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    QString m_lastError;
    QFile m_file;
    QTimer* m_timer = nullptr;
    QString m_filePath;
    int m_lastPercent = 0;
    int m_timeoutMs = kDefaultInactivityTimeoutMs;
    QCryptographicHash m_md5{QCryptographicHash::Md5};
    QString m_downloadedMd5;
    bool m_writeFailed = false;
};
