/*
 * Collects a comment, a reply address, pictures and log files in a frameless form and mails them
 * through SmtpMailer on a worker thread. slotSureBtnClicked checks the address; sendEmail checks
 * the attachments and starts the worker, which queues sendFinished back to the GUI thread. That
 * call joins the thread, drops the mailer and shows the result. The mailer has to outlive the
 * thread that uses it, and closing the form during a send cancels the transfer and joins the
 * thread first.
 */
#include "Feedback.h"

#include "CloseClickLabel.h"
#include "CommonDialog.h"
#include "FeedbackRules.h"
#include "GuideStyle.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"
#include "SmtpMailer.h"
#include "WidgetTitleBar.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtDebug>

#include <cmath>
#include <exception>

namespace {

// A row holding the widget and a stretch, with its margins.
QHBoxLayout* row(QWidget* widget, int left, int top, int right, int bottom)
{
    // Created without a parent; the layout it is added to takes ownership. The stretch keeps the
    // widget at the left edge.
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(widget);
    layout->addStretch();
    return layout;
}

std::string localPath(const QString& path)
{
    // Gives the path in the file system's encoding, which the mailer's std::string paths use.
    // QFile::decodeName turns reported names back.
    return QFile::encodeName(path).toStdString();
}

} // namespace

Feedback::Feedback(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Feedback"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Needed for the rounded panel and its soft border from paintEvent: the area outside them
    // stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(462, 642);
    setStyleSheet(guidestyle::styleSheet());
    initUi();
    initConnections();
    // Comes last because it writes into the labels and buttons that initUi creates.
    retranslateUi();
}

Feedback::~Feedback()
{
    m_closing = true;
    // A std::thread destroyed while still joinable terminates the program, so a running send is
    // cancelled and joined here.
    stopWorker();
}

void Feedback::initUi()
{
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(3, 8, 3, 28);
    mainLayout->setSpacing(0);

    titleBar = new WidgetTitleBar(this, false, false);
    titleBar->setFixedHeight(35);
    titleBar->setMaxBtnHidden(true);
    titleBar->setHideBtnHidden(true);
    mainLayout->addWidget(titleBar);

    mainTipLabel = new QLabel(this);
    mainTipLabel->setObjectName(QStringLiteral("feedbackMainTip"));
    // Longer translations wrap instead of running past the panel.
    mainTipLabel->setWordWrap(true);
    mainTipLabel->setFixedWidth(395);
    textTipLabel = new QLabel(this);
    textTipLabel->setObjectName(QStringLiteral("feedbackTextTip"));
    textEdit = new QTextEdit(this);
    textEdit->setObjectName(QStringLiteral("feedbackTextEdit"));
    textEdit->setFixedSize(395, 170);
    textEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // Pasted text loses its formatting, in line with the mail body, which is built from
    // toPlainText().
    textEdit->setAcceptRichText(false);
    emailTipLabel = new QLabel(this);
    emailTipLabel->setObjectName(QStringLiteral("feedbackEmailTip"));
    emailTextTipLabel = new QLabel(this);
    emailTextTipLabel->setObjectName(QStringLiteral("feedbackEmailTextTip"));
    emailTextTipLabel->setWordWrap(true);
    emailTextTipLabel->setFixedWidth(395);
    emailEdit = new QLineEdit(this);
    emailEdit->setObjectName(QStringLiteral("feedbackEmailTextLine"));
    emailEdit->setFixedSize(395, 33);
    emailEdit->setContextMenuPolicy(Qt::NoContextMenu);
    emailErrorLabel = new QLabel(this);
    emailErrorLabel->setObjectName(QStringLiteral("feedbackEmailErrorTip"));
    emailErrorLabel->hide();

    mainLayout->addLayout(row(mainTipLabel, 35, 20, 0, 0));
    mainLayout->addLayout(row(textTipLabel, 35, 5, 0, 0));
    mainLayout->addLayout(row(textEdit, 35, 10, 0, 0));
    mainLayout->addLayout(row(emailTipLabel, 35, 10, 0, 0));
    mainLayout->addLayout(row(emailTextTipLabel, 35, 5, 0, 0));
    mainLayout->addLayout(row(emailEdit, 35, 10, 0, 0));
    mainLayout->addLayout(row(emailErrorLabel, 35, 10, 0, 0));

    auto* block = new QVBoxLayout;
    block->setContentsMargins(35, 10, 0, 0);
    block->setSpacing(10);
    addTipLabel = new QLabel(this);
    addTipLabel->setObjectName(QStringLiteral("feedbackAddTip"));
    block->addLayout(row(addTipLabel, 0, 0, 0, 0));
    attachmentRow = new QHBoxLayout;
    attachmentRow->setContentsMargins(0, 0, 0, 0);
    attachmentRow->setSpacing(0);
    addButton = new QPushButton(this);
    addButton->setObjectName(QStringLiteral("feedbackAddBtn"));
    addButton->setFixedSize(92, 88);
    // The row holds the thumbnails, then this button, then the stretch. addImage relies on that
    // order when it inserts in front of the button.
    attachmentRow->addWidget(addButton);
    attachmentRow->addStretch();
    block->addLayout(attachmentRow);
    auto* logRow = new QHBoxLayout;
    logRow->setContentsMargins(0, 10, 0, 0);
    logRow->setSpacing(0);
    logCheckBox = new QCheckBox(this);
    logCheckBox->setObjectName(QStringLiteral("feedbackCheckBox"));
    logCheckBox->setFixedSize(20, 20);
    // Log files are sent by default; the user has to untick the box to leave them out.
    logCheckBox->setChecked(true);
    logTipLabel = new QLabel(this);
    logTipLabel->setObjectName(QStringLiteral("feedbackSendTip"));
    viewLogButton = new QPushButton(this);
    viewLogButton->setObjectName(QStringLiteral("feedbackCheckLogFile"));
    viewLogButton->setFlat(true);
    viewLogButton->setCursor(Qt::PointingHandCursor);
    logRow->addWidget(logCheckBox);
    logRow->addWidget(logTipLabel);
    logRow->addWidget(viewLogButton);
    logRow->addStretch();
    block->addLayout(logRow);
    mainLayout->addLayout(block);

    mainLayout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 20, 20, 0);
    buttons->setSpacing(20);
    buttons->addStretch();
    cancelButton = new NlNormalButton(this);
    sendButton = new NlDefaultButton(this);
    buttons->addWidget(cancelButton);
    buttons->addWidget(sendButton);
    mainLayout->addLayout(buttons);
}

void Feedback::initConnections()
{
    connect(titleBar, &WidgetTitleBar::sigClose, this, &Feedback::reject);
    // This connection is resolved by name at run time, so renaming the slot would break it without
    // a compile error.
    connect(addButton, SIGNAL(clicked()), this, SLOT(slotAddImageFile()));
    connect(logCheckBox, &QCheckBox::clicked, this,
            [this](bool checked) { logCheckBox->setCheckState(checked ? Qt::Checked : Qt::Unchecked); });
    // Cancel and the title bar's close both end in reject(), which stops a running send before the
    // form closes.
    connect(cancelButton, &QPushButton::clicked, this, &Feedback::reject);
    connect(sendButton, &QPushButton::clicked, this, &Feedback::slotSureBtnClicked);
    connect(viewLogButton, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(feedbackrules::logFolder())); });
}

void Feedback::retranslateUi()
{
    titleBar->setTitle(tr("问题反馈"));
    mainTipLabel->setText(tr("帮助我们改善您在Nalo Scan的体验"));
    textTipLabel->setText(tr("请在下方留下您的想法或建议"));
    emailTipLabel->setText(tr("联系电子邮箱"));
    emailTextTipLabel->setText(tr("邮箱是我们给您反馈的唯一方式，请务必留下正确的邮箱"));
    emailErrorLabel->setText(tr("邮箱格式错误，请输入正确邮箱"));
    addTipLabel->setText(tr("添加附件"));
    logTipLabel->setText(tr("发送日志附件"));
    cancelButton->setText(tr("取消"));
    sendButton->setText(tr("发送"));
    viewLogButton->setText(tr("查看"));
}

// The result is either one of SmtpMailer's codes or the form's own NotSetUp, so these values must
// stay distinct. The detail is used only for an unreadable attachment and the limit only for
// attachments that are too large. Codes without a line of their own, SendFailed among them, share
// the last text.
QString Feedback::failureLine(int result, const QString& detail, qint64 limit)
{
    switch (result) {
    case NotSetUp:
        return tr("未配置反馈邮箱");
    case nlmail::SmtpMailer::NoConnection:
        return tr("无法连接邮件服务器");
    case nlmail::SmtpMailer::LoginFailed:
        return tr("邮件服务器登录失败");
    case nlmail::SmtpMailer::AttachmentsTooLarge:
        return tr("附件总大小超过限制（%1）").arg(QLocale().formattedDataSize(limit));
    case nlmail::SmtpMailer::AttachmentUnreadable:
        return tr("无法读取附件：%1").arg(QFileInfo(detail).fileName());
    case nlmail::SmtpMailer::InvalidMessage:
        return tr("反馈邮箱配置无效");
    default:
        return tr("邮件服务器未确认发送");
    }
}

void Feedback::slotAddImageFile()
{
    const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    const QString path = QFileDialog::getOpenFileName(this, QString(), homes.isEmpty() ? QString() : homes.first(),
                                                      tr("Image Files (*.jpg *.jpeg *.png)"));
    // The path is empty when the user cancels the file dialog.
    if (!path.isEmpty()) {
        addImage(path);
    }
}

void Feedback::addImage(const QString& path)
{
    // The add button is hidden at the limit, but the limit is enforced here as well for calls that
    // do not come from it.
    if (thumbnails.size() >= feedbackrules::kMaxPictures) {
        return;
    }
    auto* label = new CloseClickLabel(this);
    label->setFixedSize(92, 88);
    connect(label, &CloseClickLabel::sigCloseClicked, this, [this, label] { removeImage(label); });
    QPixmap picture;
    // A picture that does not load still gets an empty thumbnail, and its path is attached all the
    // same.
    if (picture.load(path)) {
        label->setPixmap(picture.scaled(92, 88, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    // Inserted before the list grows, so size() is the place just after the existing thumbnails.
    // With two present the new one goes to index 2 and the add button moves to 3.
    attachmentRow->insertWidget(thumbnails.size(), label);
    thumbnails.append(label);
    // thumbnails and imagePaths run in parallel: the same index means the same picture, so both
    // must change together.
    imagePaths.append(path);
    if (thumbnails.size() >= feedbackrules::kMaxPictures) {
        addButton->hide();
    }
}

void Feedback::removeImage(CloseClickLabel* label)
{
    // The index is -1 for a label that was already removed, for example on a second close click
    // before it is deleted.
    const int index = thumbnails.lastIndexOf(label);
    if (index < 0) {
        return;
    }
    attachmentRow->removeWidget(label);
    thumbnails.removeAt(index);
    imagePaths.removeAt(index);
    label->hide();
    // The call comes from the label's own signal, so deleting it directly would destroy an object
    // still in use. Hiding it first makes it vanish at once.
    label->deleteLater();
    // After a removal the count is below the limit again, so another picture can be added.
    addButton->show();
}

void Feedback::slotSureBtnClicked()
{
    if (isSending()) {
        return;
    }
    if (!feedbackrules::isValidEmail(emailEdit->text())) {
        emailErrorLabel->show();
        return;
    }
    emailErrorLabel->hide();
    sendEmail();
}

void Feedback::sendEmail()
{
    const NaloScanConfig::FeedbackMail mail = NaloScanConfig::feedbackMail();
    if (!mail.isSetUp()) {
        NL_WARN << "Feedback: no feedback mailbox is set up";
        showResult(tr("发送失败"), failureLine(NotSetUp), false);
        return;
    }
    // A copy, so the log files do not end up in imagePaths and get added a second time on another
    // try.
    QStringList files = imagePaths;
    if (logCheckBox->isChecked()) {
        files += feedbackrules::logFiles(feedbackrules::logFolder());
    }
    std::vector<std::string> paths;
    for (const QString& f : files) {
        paths.push_back(localPath(f));
    }
    // The attachments are checked before anything is connected.
    std::string unreadable;
    std::int64_t total = 0;
    const int checked = nlmail::SmtpMailer::checkAttachments(paths, mail.attachmentLimit, &unreadable, &total);
    // Nothing has been disabled or started yet, so the user can change the attachments and send
    // again.
    if (checked != nlmail::SmtpMailer::Sent) {
        NL_WARN << "Feedback: attachments refused (" << checked << "), " << qint64(total) << " bytes, "
                << QFile::decodeName(unreadable.c_str());
        showResult(tr("发送失败"), failureLine(checked, QFile::decodeName(unreadable.c_str()), mail.attachmentLimit),
                   false);
        return;
    }

    // Both buttons stay disabled during the send. The title bar's close still works and is a way
    // to cancel it.
    cancelButton->setEnabled(false);
    sendButton->setEnabled(false);
    // Draws the disabled buttons now instead of at the next pass of the event loop.
    repaint();

    nlmail::MailAccount account;
    account.host = mail.host.toStdString();
    account.port = mail.port;
    account.login = mail.sender.toStdString();
    account.password = mail.password.toStdString();
    // This is a file path and so needs the file system's encoding, unlike the other texts, which
    // go over as UTF-8.
    account.caFile = localPath(mail.caFile);
    account.attachmentLimit = mail.attachmentLimit;
    nlmail::MailMessage message;
    message.from = {mail.sender.toStdString(), "From"};
    message.to = {mail.recipient.toStdString(), "To"};
    message.subject = feedbackrules::subject().toStdString();
    message.text = feedbackrules::body(textEdit->toPlainText(), emailEdit->text(), feedbackrules::versionText())
                       .toUtf8()
                       .toStdString();
    message.attachments = paths;
    // Kept for sendFinished, which needs the limit for its error text after the local settings are
    // gone.
    m_limit = mail.attachmentLimit;
    NL_INFO << "Send mail to " << mail.recipient;

    // Held as a member so that stopWorker can call cancel() from the GUI thread while the worker
    // is inside send().
    m_mailer = std::make_unique<nlmail::SmtpMailer>(account, nlmail::MailTimings::uniform(mail.replyWaitMs));
    nlmail::SmtpMailer* mailer = m_mailer.get();
    // The worker has only a raw pointer to the mailer, so m_mailer must not be reset or replaced
    // until this thread is joined. The message is moved in and belongs to the worker.
    m_worker = std::thread([this, mailer, message = std::move(message)] {
        NL_INFO << "Feedback: thread begin";
        // Stays in force when send() throws, so an exception is reported as a failed send.
        int result = nlmail::SmtpMailer::SendFailed;
        QString failure;
        QString unreadableFile;
        // An exception leaving a thread function would terminate the program, so all of them are
        // caught here.
        try {
            result = mailer->send(message);
            failure = QString::fromStdString(mailer->failureText());
            unreadableFile = QFile::decodeName(mailer->unreadableFile().c_str());
        } catch (const std::exception& e) {
            NL_ERROR << "Feedback: the send failed with an exception: " << e.what();
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            NL_ERROR << "Feedback: the send failed with an unknown exception";
        }
        NL_INFO << "Feedback: thread end";
        // Widgets may be touched only on the GUI thread, so the result is queued to the form's
        // thread. Qt drops the queued call if the form is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, result, failure, unreadableFile] { sendFinished(result, failure, unreadableFile); },
            Qt::QueuedConnection);
    });
}

void Feedback::sendFinished(int result, const QString& failure, const QString& unreadable)
{
    // Queuing this call is the last thing the worker does, so the join is short. After a cancel
    // stopWorker has already joined, and the thread is no longer joinable.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_mailer.reset();
    // The form was closed during the send and its result is not wanted, so no popup appears.
    if (m_closing) {
        return;
    }
    if (result == nlmail::SmtpMailer::Sent) {
        NL_INFO << "Feedback: mail sent";
        // The buttons stay disabled after a success until showResult's timer enables them and
        // accepts the form, so the same feedback is not sent twice meanwhile.
        showResult(tr("发送成功"), QString(), true);
        return;
    }
    switch (result) {
    case nlmail::SmtpMailer::NoConnection:
        qDebug() << "Failed to connect to mail host!";
        break;
    case nlmail::SmtpMailer::LoginFailed:
        qDebug() << "Failed to login mail!";
        break;
    default:
        qDebug() << "Failed to send mail!";
        break;
    }
    NL_WARN << "Feedback: send failed (" << result << "): " << failure;
    // After a failure the form stays open with its contents, ready for another try.
    cancelButton->setEnabled(true);
    sendButton->setEnabled(true);
    showResult(tr("发送失败"), failureLine(result, unreadable, m_limit), false);
}

void Feedback::showResult(const QString& message, const QString& detail, bool sent)
{
    auto* popup = new CommonDialog(2, 3, QString(), message, detail, QString(), QString(), this, QString());
    popup->setObjectName(QStringLiteral("feedbackResultPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // A long detail text makes the popup taller; 120 is the least height.
    popup->setFixedHeight(std::max(120, popup->sizeHint().height()));
    popup->setWindowFlag(Qt::Popup);
    popup->show();
    // The popup deletes itself when closed, which may happen before the two seconds are over. The
    // guard is then null and done() is skipped.
    QPointer<CommonDialog> guard(popup);
    // With the form as context, the timer's function does not run once the form has been
    // destroyed.
    QTimer::singleShot(2000, this, [this, guard, sent] {
        if (guard) {
            guard->done(0);
        }
        if (sent) {
            cancelButton->setEnabled(true);
            sendButton->setEnabled(true);
            accept();
        }
    });
}

void Feedback::stopWorker()
{
    if (m_worker.joinable()) {
        // Cancelled before the join, which would otherwise hold up the GUI thread until the
        // transfer ended by itself. The mailer exists whenever the thread is joinable, because
        // sendFinished joins first and resets it afterwards.
        m_mailer->cancel();
        m_worker.join();
    }
}

void Feedback::reject()
{
    // Closing during a send stops the transfer; the form closes once the
    // worker has ended.
    if (isSending()) {
        NL_INFO << "Feedback: closed during the send; cancelling it";
        // The cancelled worker still queues sendFinished; this flag makes that call return without
        // showing a result.
        m_closing = true;
        stopWorker();
    }
    QDialog::reject();
}

void Feedback::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // Draws six outlines that fade outwards as a soft shadow. At k = 0 the outline lies 6 pixels
    // inside the window with alpha 60, at k = 1 alpha is 40, and at k = 5 it lies 1 pixel inside
    // with alpha 15.
    for (int k = 0; k <= 5; ++k) {
        painter.setPen(QColor(30, 30, 30, int(60 - 20 * std::sqrt(double(k)))));
        painter.drawRoundedRect(QRect(6 - k, 6 - k, width() - 12 + 2 * k, height() - 12 + 2 * k), 4, 4);
    }
    painter.setBrush(QBrush(QColor(QStringLiteral("#474747")), Qt::SolidPattern));
    // Painted after the outlines, so the filled panel covers the innermost one and leaves the
    // fading rim around it.
    painter.drawRoundedRect(QRect(6, 6, width() - 12, height() - 12), 4, 4);
}

void Feedback::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Sets the texts again in place, so what the user has typed and attached survives a
        // language switch.
        retranslateUi();
    }
    QDialog::changeEvent(event);
}
