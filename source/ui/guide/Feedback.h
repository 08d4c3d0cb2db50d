#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>
#include <thread>

class CloseClickLabel;
class NlDefaultButton;
class NlNormalButton;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;
class WidgetTitleBar;

namespace nlmail {
class SmtpMailer;
}

// The problem-report form: a free text, a contact address, up to three
// pictures and, by choice, the program's log files, mailed to the feedback
// mailbox of the settings. The mail goes out on a worker thread while the
// form stays modal with its buttons disabled; closing the form stops the
// transfer. A failure says why and leaves everything entered in place.
class Feedback : public QDialog
{
    Q_OBJECT

public:
    // Failures found before any mail is handed over, besides the mail
    // layer's results.
    enum LocalResult : int {
        NotSetUp = -100,
    };

    explicit Feedback(QWidget* parent = nullptr);
    ~Feedback() override;

    // The line that says why a send failed (result of the mail layer or
    // NotSetUp); detail names the file of an unreadable attachment.
    static QString failureLine(int result, const QString& detail = QString(), qint64 limit = 0);

    bool isSending() const { return m_worker.joinable(); }

public slots:
    void slotAddImageFile();
    void slotSureBtnClicked();
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initUi();
    void initConnections();
    void retranslateUi();
    void addImage(const QString& path);
    void removeImage(CloseClickLabel* label);
    // Starts the send, or reports at once what keeps it from starting.
    void sendEmail();
    void sendFinished(int result, const QString& failure, const QString& unreadable);
    // A popup for 2 s; after a sent mail the form then closes (accepted).
    void showResult(const QString& message, const QString& detail, bool sent);
    void stopWorker();

    QVBoxLayout* mainLayout = nullptr;
    WidgetTitleBar* titleBar = nullptr;
    QLabel* mainTipLabel = nullptr;
    QLabel* textTipLabel = nullptr;
    QTextEdit* textEdit = nullptr;
    QLabel* emailTipLabel = nullptr;
    QLabel* emailTextTipLabel = nullptr;
    QLineEdit* emailEdit = nullptr;
    QLabel* emailErrorLabel = nullptr;
    QLabel* addTipLabel = nullptr;
    QHBoxLayout* attachmentRow = nullptr;
    QPushButton* addButton = nullptr;
    QCheckBox* logCheckBox = nullptr;
    QLabel* logTipLabel = nullptr;
    QPushButton* viewLogButton = nullptr;
    NlNormalButton* cancelButton = nullptr;
    NlDefaultButton* sendButton = nullptr;
    QList<CloseClickLabel*> thumbnails;
    QStringList imagePaths;

    std::unique_ptr<nlmail::SmtpMailer> m_mailer;
    std::thread m_worker;
    qint64 m_limit = 0;
    bool m_closing = false;
};
