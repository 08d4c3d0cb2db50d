/*
 * Checks the report's rules as plain functions, then drives the feedback form through its own
 * widgets against a mail server inside the test. The fixture lays out the log folder, two pictures
 * and the certificate; a test writes the mail settings, fills the form, clicks send, waits for a
 * result popup and compares it, or the mail received, with what was entered. Settings and log
 * folder belong to the whole process, so the fixture clears them after each test. The sink has to
 * exist before the settings are written, because they carry its port.
 */
#include "Feedback.h"
#include "FeedbackRules.h"
#include "NaloScanConfig.h"
#include "JsonConfig.h"
#include "SmtpMailer.h"
#include "SmtpSink.h"
#include "TestSupport.h"
#include "UiLanguage.h"
#include "UrlCatcher.h"
#include "WidgetTitleBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <optional>
#include <set>

using mailtest::SmtpSink;

namespace {

const mailtest::TestCertificate& certificate()
{
    // Made once per run: the fixture writes it out as the CA file and the sinks present the same
    // one, so the two match.
    static const mailtest::TestCertificate c = mailtest::TestCertificate::make();
    return c;
}

// The feedback settings as the form reads them.
void setMail(const QString& host, int port, const QString& caFile, qint64 limit = 20LL * 1024 * 1024,
             int replyWaitMs = 30000)
{
    JsonConfig& config = NaloScanConfig::jsonConfig();
    config.setValue(QStringLiteral("feedback"), QStringLiteral("smtpHost"), host);
    config.setValue(QStringLiteral("feedback"), QStringLiteral("smtpPort"), port);
    config.setValue(QStringLiteral("feedback"), QStringLiteral("sender"), QStringLiteral("reports@example.org"));
    config.setValue(QStringLiteral("feedback"), QStringLiteral("password"), QStringLiteral("Pa55word4Reports"));
    config.setValue(QStringLiteral("feedback"), QStringLiteral("recipient"), QStringLiteral("service@example.org"));
    config.setValue(QStringLiteral("feedback"), QStringLiteral("caFile"), caFile);
    // A double holds whole numbers exactly up to 2^53, so the default of 20971520 bytes passes
    // through unchanged.
    config.setValue(QStringLiteral("feedback"), QStringLiteral("attachmentLimitBytes"), double(limit));
    config.setValue(QStringLiteral("feedback"), QStringLiteral("replyWaitMs"), replyWaitMs);
}

// Records a missing child under its name, which tells more than the null pointer the caller gets.
template <typename T>
T* child(const QWidget& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QPushButton* addButton(const Feedback& f) { return child<QPushButton>(f, "feedbackAddBtn"); }

// The form's send and cancel buttons: its last two push buttons of those texts' classes.
QPushButton* button(const Feedback& f, const QString& text)
{
    // Takes the first push button whose text is exactly this one, so the form must be showing the
    // language the caller writes in.
    for (QPushButton* b : f.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Answers the next file dialog with the path.
void answerFileDialog(const QString& path)
{
    // Returns at once and polls every 10 ms, because the dialog appears later, while the caller
    // may be blocked in its event loop. The timer has no parent and lives until it has answered
    // one dialog; the path is captured by value as this function is long gone by then.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (dialog != nullptr && dialog->isVisible()) {
                // Stopped before the accept, so that it cannot fire again on the same dialog. It
                // is deleted later because this code runs inside the timer's own signal.
                timer->stop();
                timer->deleteLater();
                dialog->selectFile(path);
                // accept() is protected in QFileDialog but public in QDialog; the call is virtual,
                // so the file dialog's version still runs.
                static_cast<QDialog*>(dialog)->accept();
                return;
            }
        }
    });
    timer->start();
}

void addPicture(Feedback& f, const QString& path)
{
    // The timer must be armed first: the slot is called directly on this thread and may not return
    // until its dialog is answered.
    answerFileDialog(path);
    QMetaObject::invokeMethod(&f, "slotAddImageFile");
}

QList<QLabel*> thumbnails(const Feedback& f)
{
    QList<QLabel*> out;
    for (QLabel* l : f.findChildren<QLabel*>()) {
        // Matched by class name, so the class need not be included. Visibility leaves out
        // thumbnails already closed but not yet deleted, and means that the form has to be shown
        // before anything is counted.
        if (l->inherits("CloseClickLabel") && l->isVisible()) {
            out << l;
        }
    }
    return out;
}

// Copies of the popup's two texts, which stay valid after the widget is gone.
struct Popup
{
    QString message;
    QString detail;
};

// The result popup shown now, when it is not one of those seen before.
std::optional<Popup> newPopup(const Feedback& f, std::set<QObject*>& seen)
{
    for (QWidget* w : f.findChildren<QWidget*>(QStringLiteral("feedbackResultPopup"))) {
        // insert() runs just for a visible popup and is true the first time, so a popup still
        // hidden is not used up and one lingering from an earlier send is not reported again.
        if (w->isVisible() && seen.insert(w).second) {
            QLabel* message = w->findChild<QLabel*>(QStringLiteral("comDialogTip"));
            QLabel* detail = w->findChild<QLabel*>(QStringLiteral("comDialogContent"));
            return Popup{message ? message->text() : QString(), detail ? detail->text() : QString()};
        }
    }
    return std::nullopt;
}

std::optional<Popup> waitPopup(const Feedback& f, std::set<QObject*>& seen, int guardMs = 20000)
{
    std::optional<Popup> popup;
    // The predicate keeps its last result in popup, which therefore stays empty when the time runs
    // out.
    nltest::waitUntil([&] { return (popup = newPopup(f, seen)).has_value(); }, guardMs);
    return popup;
}

QByteArray pictureBytes(const QColor& colour)
{
    // Noise, so that the file is a few kilobytes.
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The same on each run. For red (255, 0, 0) the first pixel has n = 255 % 97 = 61 and
            // becomes (182, 49, 159) after the masks; its right neighbour has n = 26, so
            // neighbours differ and PNG compresses them badly.
            const int n = (x * 7919 + y * 104729 + colour.red()) % 97;
            image.setPixel(x, y, qRgb((colour.red() + n * 3) & 0xff, (colour.green() + n * 5) & 0xff, (colour.blue() + n * 11) & 0xff));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives each test fresh pictures and a log folder with known contents. A failed ASSERT in SetUp
// keeps the test body from running.
class FeedbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nltest::writeAll(dir.file("ca.pem"), QByteArray::fromStdString(certificate().certificatePem)));
        // The folder the form itself takes logs from, not a temporary one. It is emptied first
        // because the mail test counts exactly two log attachments.
        logs = feedbackrules::logFolder();
        QDir(logs).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(logs));
        ASSERT_TRUE(nltest::writeAll(logs + "/nlScan5.log", "[info] started\n[info] scanning\n"));
        // 70007 bytes with control characters, so that a long and not purely textual log has to
        // arrive byte for byte.
        ASSERT_TRUE(nltest::writeAll(logs + "/sdk.log", QByteArray(70000, 'x') + "\n\x01\x02 end"));
        red = dir.file("red.png");
        // A space in the name and PNG bytes behind a .jpg ending: the form has to send the content
        // as it is.
        blue = dir.file("blue picture.jpg");
        ASSERT_TRUE(nltest::writeAll(red, pictureBytes(Qt::red)));
        ASSERT_TRUE(nltest::writeAll(blue, pictureBytes(Qt::blue)));
    }
    void TearDown() override
    {
        QDir(logs).removeRecursively();
        // An empty host is the state the form reports as not set up, so no later test inherits a
        // server that is gone.
        setMail(QString(), 465, QString());
    }

    // Types the report's text and address.
    static void fill(Feedback& f, const QString& text, const QString& email)
    {
        // Both setters replace the old contents, so one form can be filled repeatedly.
        child<QTextEdit>(f, "feedbackTextEdit")->setPlainText(text);
        child<QLineEdit>(f, "feedbackEmailTextLine")->setText(email);
    }

    nltest::TempDir dir;
    QString logs;
    QString red;
    QString blue;
};

} // namespace

TEST(FeedbackRulesTest, BodyWithAndWithoutText)
{
    struct Case
    {
        QString text;
        QString email;
        QString body;
    };
    // A text is followed by an empty line, then address and version; without text the body starts
    // at the address. In the last case the text's own line break adds to those two, which gives
    // three in a row.
    const Case cases[] = {
        {"", "a@b.cn", "Email:a@b.cn\nVersion:V5.6.5.216"},
        {"扫描卡住", "a@b.cn", "扫描卡住\n\nEmail:a@b.cn\nVersion:V5.6.5.216"},
        // Taken as they stand: no trimming of either.
        {"  two\nlines\n", "a@b.cn", "  two\nlines\n\n\nEmail:a@b.cn\nVersion:V5.6.5.216"},
    };
    // Pins the version; the bodies here and in the mail test spell out the same string and have to
    // change with it.
    EXPECT_EQ(feedbackrules::versionText(), "V5.6.5.216");
    for (const Case& c : cases) {
        EXPECT_EQ(feedbackrules::body(c.text, c.email, feedbackrules::versionText()), c.body);
    }
}

TEST(FeedbackRulesTest, AddressPattern)
{
    // Word characters and hyphens are allowed on both sides, dots just in the domain, which needs
    // at least two non-empty parts. The trailing line break matters because a Perl-style $ also
    // matches before a final one.
    const std::pair<const char*, bool> cases[] = {
        {"user@example.com", true},
        {"first_last-1@mail-host_2.example.co.uk", true},
        {"a@b.c.d.e.f", true},
        {"-_@-_.-_", true},
        {"", false},
        {"first.last@example.com", false},  // a dot before the at sign
        {"user@localhost", false},          // a domain without a dot
        {"user name@example.com", false},
        {"user@exa mple.com", false},
        {" user@example.com", false},
        {"user+tag@example.com", false},
        {"user@@example.com", false},
        {"user@example..com", false},
        {"user@example.com.", false},
        {"用户@example.com", false},
        {"user@example.com\n", false},
    };
    for (const auto& [address, valid] : cases) {
        EXPECT_EQ(feedbackrules::isValidEmail(QString::fromUtf8(address)), valid) << address;
    }
}

TEST(FeedbackRulesTest, LogFilesArePlainFilesOfTheFolder)
{
    nltest::TempDir dir;
    ASSERT_TRUE(nltest::writeAll(dir.file("nlScan5.log"), "a"));
    ASSERT_TRUE(nltest::writeAll(dir.file("nlScan5.1.log"), "b"));
    ASSERT_TRUE(nltest::writeAll(dir.file(".hidden"), "c"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("debug"));
    ASSERT_TRUE(nltest::writeAll(dir.file("debug/inner.log"), "d"));
    // The list holds full paths, without hidden files, the subfolder or what lies inside it. It is
    // sorted here so that the check does not depend on the folder's order.
    QStringList files = feedbackrules::logFiles(dir.path());
    files.sort();
    EXPECT_EQ(files, QStringList({dir.file("nlScan5.1.log"), dir.file("nlScan5.log")}));
    nltest::TempDir empty;
    EXPECT_TRUE(feedbackrules::logFiles(empty.path()).isEmpty());
    // A folder that does not exist gives an empty list, the same as an empty one.
    EXPECT_TRUE(feedbackrules::logFiles(empty.file("missing")).isEmpty());
}

TEST_F(FeedbackTest, PicturesUpToThreeAndTheAddButton)
{
    Feedback f;
    // Thumbnails are counted by visibility, which needs a shown form.
    f.show();
    addPicture(f, red);
    ASSERT_TRUE(nltest::waitUntil([&] { return thumbnails(f).size() == 1; }));
    // The same picture twice is two attachments; a file that is no picture
    // still attaches, with an empty thumbnail.
    addPicture(f, red);
    ASSERT_TRUE(nltest::waitUntil([&] { return thumbnails(f).size() == 2; }));
    const QString broken = dir.file("broken.png");
    ASSERT_TRUE(nltest::writeAll(broken, "not a picture"));
    addPicture(f, broken);
    ASSERT_TRUE(nltest::waitUntil([&] { return thumbnails(f).size() == 3; }));
    EXPECT_FALSE(addButton(f)->isVisible());
    const QList<QLabel*> three = thumbnails(f);
    EXPECT_FALSE(three[0]->pixmap(Qt::ReturnByValue).isNull());
    // The picture is 40 x 30, so it is stretched to the thumbnail's size without keeping its
    // proportions.
    EXPECT_EQ(three[0]->pixmap(Qt::ReturnByValue).size(), QSize(92, 88));
    EXPECT_TRUE(three[2]->pixmap(Qt::ReturnByValue).isNull());

    // At three a picture chosen anyway attaches nothing.
    addPicture(f, blue);
    // Nothing signals that a picture was not attached, so the form gets some time in which a
    // fourth could appear.
    QTest::qWait(200);
    EXPECT_EQ(thumbnails(f).size(), 3);

    // Closing a thumbnail frees its place and shows the add button.
    QTest::mouseClick(child<QPushButton>(*three[1], "feedbackCloseBtn"), Qt::LeftButton);
    ASSERT_TRUE(nltest::waitUntil([&] { return thumbnails(f).size() == 2; }));
    EXPECT_TRUE(addButton(f)->isVisible());
    // The same two widgets in their old order: closing the middle one does not rebuild the rest.
    // three[1] must not be used from here on.
    EXPECT_EQ(thumbnails(f), QList<QLabel*>({three[0], three[2]}));
    addPicture(f, blue);
    ASSERT_TRUE(nltest::waitUntil([&] { return thumbnails(f).size() == 3; }));
    // The new thumbnail goes after the others, before the add button.
    EXPECT_EQ(thumbnails(f).mid(0, 2), QList<QLabel*>({three[0], three[2]}));
    QApplication::closeAllWindows();
}

TEST_F(FeedbackTest, MailsTheReportWithPicturesAndLogs)
{
    for (bool withLogs : {true, false}) {
        SCOPED_TRACE(withLogs ? "logs kept" : "logs off");
        // A new server and form for each round, so what was received belongs to this round alone.
        SmtpSink sink(SmtpSink::Mode::Deliver, certificate());
        setMail("127.0.0.1", sink.port(), dir.file("ca.pem"));
        Feedback f;
        f.show();
        fill(f, withLogs ? QStringLiteral("预览时画面卡住\nsecond line") : QString(), "tester_1@example.com");
        addPicture(f, red);
        addPicture(f, blue);
        addPicture(f, red);
        ASSERT_TRUE(nltest::waitUntil([&] { return thumbnails(f).size() == 3; }));
        // Closes the first of red, blue, red. Removing by path would take both reds, and removing
        // the wrong one would leave red before blue; the parts checked below must be blue, then
        // red.
        QTest::mouseClick(child<QPushButton>(*thumbnails(f)[0], "feedbackCloseBtn"), Qt::LeftButton);
        ASSERT_TRUE(nltest::waitUntil([&] { return thumbnails(f).size() == 2; }));
        auto* logBox = child<QCheckBox>(f, "feedbackCheckBox");
        EXPECT_TRUE(logBox->isChecked());
        if (!withLogs) {
            QTest::mouseClick(logBox, Qt::LeftButton);
            ASSERT_FALSE(logBox->isChecked());
        }

        std::set<QObject*> seen;
        QTest::mouseClick(button(f, "发送"), Qt::LeftButton);
        const auto popup = waitPopup(f, seen);
        ASSERT_TRUE(popup.has_value());
        EXPECT_EQ(popup->message, "发送成功");
        // The buttons stay off until the form closes itself, accepted.
        EXPECT_FALSE(button(f, "发送")->isEnabled());
        ASSERT_TRUE(nltest::waitUntil([&] { return !f.isVisible(); }, 10000));
        EXPECT_EQ(f.result(), QDialog::Accepted);

        // The popup tells what the form believes; the mail is read once the server has its data.
        ASSERT_TRUE(sink.waitForData());
        const SmtpSink::Received got = sink.received();
        EXPECT_EQ(got.login, "reports@example.org");
        EXPECT_EQ(got.password, "Pa55word4Reports");
        EXPECT_EQ(got.mailFrom, "reports@example.org");
        EXPECT_EQ(got.rcptTo, "service@example.org");
        std::string top;
        const std::vector<mailtest::MimePart> parts = mailtest::parseMail(got.data, top);
        EXPECT_EQ(mailtest::header(top, "Subject"), "Nalo Scan Win Feedback");
        EXPECT_EQ(mailtest::header(top, "From"), "\"From\" <reports@example.org>");
        EXPECT_EQ(mailtest::header(top, "To"), "\"To\" <service@example.org>");
        // One body and two pictures make 3 parts, the two log files make 5.
        ASSERT_EQ(parts.size(), withLogs ? 5u : 3u);
        EXPECT_EQ(QString::fromStdString(parts[0].content),
                  withLogs ? "预览时画面卡住\nsecond line\n\nEmail:tester_1@example.com\nVersion:V5.6.5.216"
                           : "Email:tester_1@example.com\nVersion:V5.6.5.216");
        // The pictures left after the first was closed, in order.
        EXPECT_EQ(parts[1].content, nltest::readAll(blue).toStdString());
        EXPECT_EQ(parts[2].content, nltest::readAll(red).toStdString());
        std::set<std::string> logNames;
        // The order of the logs is not fixed, so each is matched to its file by name and the names
        // are collected in a set.
        for (std::size_t i = 3; i < parts.size(); ++i) {
            const std::string disposition = mailtest::header(parts[i].headers, "Content-Disposition");
            // 10 is the length of filename=" with its quote. From filename="sdk.log" this leaves
            // sdk.log" and the next line cuts at the closing quote.
            const std::string name = disposition.substr(disposition.find("filename=\"") + 10);
            const std::string file = name.substr(0, name.find('"'));
            logNames.insert(file);
            EXPECT_EQ(parts[i].content, nltest::readAll(logs + "/" + QString::fromStdString(file)).toStdString()) << file;
        }
        if (withLogs) {
            EXPECT_EQ(logNames, (std::set<std::string>{"nlScan5.log", "sdk.log"}));
        }
    }
}

TEST_F(FeedbackTest, FailuresSayWhyAndKeepTheForm)
{
    // One form goes through all the failures, so each case also shows that the one before left it
    // ready for another try.
    Feedback f;
    f.show();
    fill(f, "text kept", "kept@example.com");
    addPicture(f, red);
    addPicture(f, blue);
    ASSERT_TRUE(nltest::waitUntil([&] { return thumbnails(f).size() == 2; }));
    QTest::mouseClick(child<QCheckBox>(f, "feedbackCheckBox"), Qt::LeftButton);  // logs off
    // Kept as pointers: after each failure the very same thumbnails must still be there, not new
    // ones.
    const QList<QLabel*> pictures = thumbnails(f);

    struct Case
    {
        const char* what;
        std::optional<SmtpSink::Mode> sink;  // none: nothing listens
        // False leaves the host empty.
        bool setUp;
        qint64 limit;
        // The popup's whole detail line, compared exactly.
        QString line;
        // Each of the three waits: short where the sink stays silent from
        // the start, long enough for a handshake on a loaded machine where
        // it answers until the data.
        int waitMs;
    };
    const qint64 big = 20LL * 1024 * 1024;
    // The last case fails on size since either picture alone is more than 100 bytes. Its line is
    // built with the same locale formatting, as the number's look depends on the system.
    const Case cases[] = {
        {"not set up", std::nullopt, false, big, "未配置反馈邮箱", 300},
        {"nothing listens", std::nullopt, true, big, "无法连接邮件服务器", 300},
        {"silent after the greeting", SmtpSink::Mode::SilentAfterGreeting, true, big, "无法连接邮件服务器", 300},
        {"login refused", SmtpSink::Mode::RefuseLogin, true, big, "邮件服务器登录失败", 30000},
        {"data never confirmed", SmtpSink::Mode::SilentAtDataEnd, true, big, "邮件服务器未确认发送", 5000},
        {"pictures over the limit", SmtpSink::Mode::Deliver, true, 100,
         "附件总大小超过限制（" + QLocale().formattedDataSize(100) + "）", 300},
    };
    // Lives across the cases because the form does: a popup of an earlier case may still be
    // visible and must not pass for the new one.
    std::set<QObject*> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Destroyed at the end of each round. Cases without a sink use a port on which nothing
        // listens.
        std::optional<SmtpSink> sink;
        if (c.sink) {
            sink.emplace(*c.sink, certificate());
        }
        setMail(c.setUp ? "127.0.0.1" : "", sink ? sink->port() : mailtest::closedPort(), dir.file("ca.pem"), c.limit,
                c.waitMs);
        QTest::mouseClick(button(f, "发送"), Qt::LeftButton);
        const auto popup = waitPopup(f, seen);
        ASSERT_TRUE(popup.has_value());
        EXPECT_EQ(popup->message, "发送失败");
        EXPECT_EQ(popup->detail, c.line);
        EXPECT_TRUE(button(f, "发送")->isEnabled());
        EXPECT_TRUE(button(f, "取消")->isEnabled());
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(child<QTextEdit>(f, "feedbackTextEdit")->toPlainText(), "text kept");
        EXPECT_EQ(child<QLineEdit>(f, "feedbackEmailTextLine")->text(), "kept@example.com");
        EXPECT_EQ(thumbnails(f), pictures);
        EXPECT_FALSE(child<QCheckBox>(f, "feedbackCheckBox")->isChecked());
        // True for the size case alone: the limit is checked before any connection is made.
        if (sink && c.limit < big) {
            EXPECT_EQ(sink->connections(), 0);
        }
    }

    // A picture gone from the disk is refused before connecting, named.
    SmtpSink sink(SmtpSink::Mode::Deliver, certificate());
    // Also puts the limit back to 20 MiB; with the 100 bytes of the last case the size would be
    // refused instead.
    setMail("127.0.0.1", sink.port(), dir.file("ca.pem"));
    // Removed after it was attached, so its thumbnail still stands and the loss shows when
    // sending. The message names the file without its folder.
    ASSERT_TRUE(QFile::remove(blue));
    QTest::mouseClick(button(f, "发送"), Qt::LeftButton);
    const auto popup = waitPopup(f, seen);
    ASSERT_TRUE(popup.has_value());
    EXPECT_EQ(popup->detail, "无法读取附件：blue picture.jpg");
    EXPECT_EQ(sink.connections(), 0);
    QApplication::closeAllWindows();
}

TEST_F(FeedbackTest, ButtonsOffDuringTheSendAndClosingStopsIt)
{
    // Waits far longer than any test: only the cancel ends this send.
    SmtpSink sink(SmtpSink::Mode::SilentAfterGreeting, certificate());
    setMail("127.0.0.1", sink.port(), dir.file("ca.pem"), 20LL * 1024 * 1024, 3600000);
    for (const char* how : {"Escape", "title bar close"}) {
        SCOPED_TRACE(how);
        Feedback f;
        f.show();
        fill(f, "x", "a@b.cn");
        // The sink serves both rounds, so a new connection is told by the count rising above this
        // one.
        const int before = sink.connections();
        QTest::mouseClick(button(f, "发送"), Qt::LeftButton);
        // Checked right after the click, with no waiting: the form must be locked before control
        // returns, or a second click could start another send.
        EXPECT_TRUE(f.isSending());
        EXPECT_FALSE(button(f, "发送")->isEnabled());
        EXPECT_FALSE(button(f, "取消")->isEnabled());
        // Closing is tried once the connection stands, so it interrupts a send that is really
        // under way.
        ASSERT_TRUE(nltest::waitUntil([&] { return sink.connections() > before; }, 20000));
        if (std::string(how) == "Escape") {
            QTest::keyClick(&f, Qt::Key_Escape);
        } else {
            auto* bar = f.findChild<WidgetTitleBar*>();
            ASSERT_NE(bar, nullptr);
            // Emitted directly, in place of a click on the bar's close button.
            emit bar->sigClose();
        }
        // No wait here either: closing has to end the send before it returns, and the result
        // differs from the Accepted of a delivered report.
        EXPECT_FALSE(f.isSending());
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(f.result(), QDialog::Rejected);
    }
}

TEST_F(FeedbackTest, ViewOpensTheLogFolder)
{
    // Takes over file addresses before the click, so no file browser opens on the test machine.
    UrlCatcher catcher(QStringLiteral("file"));
    Feedback f;
    f.show();
    QTest::mouseClick(child<QPushButton>(f, "feedbackCheckLogFile"), Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(logs));
}

TEST_F(FeedbackTest, EmptyOrMalformedAddressShowsTheErrorAndSendsNothing)
{
    // A working server, so that no connection means the form held back and not that sending
    // failed.
    SmtpSink sink(SmtpSink::Mode::Deliver, certificate());
    setMail("127.0.0.1", sink.port(), dir.file("ca.pem"));
    Feedback f;
    f.show();
    auto* error = child<QLabel>(f, "feedbackEmailErrorTip");
    EXPECT_FALSE(error->isVisible());
    // The second address has a dot before the at sign, which the form's pattern does not accept.
    for (const char* address : {"", "first.last@example.com"}) {
        fill(f, "text", address);
        QTest::mouseClick(button(f, "发送"), Qt::LeftButton);
        EXPECT_TRUE(error->isVisible()) << address;
        EXPECT_FALSE(f.isSending());
    }
    EXPECT_EQ(sink.connections(), 0);
}
