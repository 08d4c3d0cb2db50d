/*
 * Runs SmtpMailer against SmtpSink, a TLS mail server on the loopback address, and checks both the
 * result the mailer returns and what the sink recorded. A test starts a sink in some mode, points
 * an account at its port with the CA file the fixture wrote, and sends a message built by the
 * helpers. The sink's connection count separates mails refused before any network traffic from
 * those that failed during the exchange.
 */
#include "SmtpMailer.h"
#include "SmtpSink.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <thread>

using mailtest::MimePart;
using mailtest::SmtpSink;
using mailtest::header;
using mailtest::parseMail;
using mailtest::TestCertificate;
using nlmail::SmtpMailer;

namespace {

// Made on first use and then shared by the whole process. The fixture's ca.pem and the sinks must
// hold the same certificate, otherwise the trusted cases would fail their handshake.
const TestCertificate& certificate()
{
    static const TestCertificate c = TestCertificate::make();
    return c;
}

// An empty caFile is how the untrusted case is built. The password is a distinctive text so that a
// leak into failureText can be searched for.
nlmail::MailAccount account(int port, const std::string& caFile)
{
    nlmail::MailAccount a;
    a.host = "127.0.0.1";
    a.port = port;
    a.login = "reports@example.org";
    a.password = "s3cretPassw0rd16";
    a.caFile = caFile;
    return a;
}

nlmail::MailMessage message(std::vector<std::string> attachments = {})
{
    nlmail::MailMessage m;
    m.from = {"reports@example.org", "From"};
    m.to = {"service@example.org", "To"};
    m.subject = "Nalo Scan Win Feedback";
    // Non-ASCII characters, a line starting with a dot, an empty line and bare line feeds are the
    // parts of a text that mail transport could change. The delivery test expects them back
    // exactly.
    m.text = "扫描时卡住了\n.leading dot line\n\nEmail:user@example.com\nVersion:V5.6.5.216";
    m.attachments = std::move(attachments);
    return m;
}

class SmtpMailerTest : public ::testing::Test
{
protected:
    // Each test gets a new fixture and so a new folder, which is why the certificate is written
    // again. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(nltest::writeAll(dir.file("ca.pem"), QByteArray::fromStdString(certificate().certificatePem)));
    }
    std::string caFile() const { return dir.fileStd("ca.pem"); }
    std::string file(const std::string& name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(nltest::writeAll(dir.file(QString::fromStdString(name)), bytes));
        return dir.fileStd(name);
    }

    nltest::TempDir dir;
};

QByteArray binary(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        // The shifted term keeps neighbouring 256-byte blocks from being equal, so a lost or
        // swapped block shows up. With seed 1 byte 0 is 17, while byte 256 is 19 instead of 17
        // again.
        bytes[i] = char((i * 131 + seed * 17 + (i >> 7)) & 0xff);
    }
    return bytes;
}

} // namespace

TEST_F(SmtpMailerTest, DeliversHeadersBodyAndAttachmentsByteForByte)
{
    SmtpSink sink(SmtpSink::Mode::Deliver, certificate());
    // Binary pictures, a text with lines starting with a dot, and an empty file.
    const QByteArray png = binary(150000, 1);
    // 3001 is one more than a multiple of 3, so its base64 form ends in padding, while the 150000
    // bytes of the first picture need none.
    const QByteArray jpg = binary(3001, 2);
    // Mixed line ends must come back as they are, neither unified nor completed.
    const QByteArray log = "line one\r\n.two\n..three\n";
    const std::vector<std::string> files = {file("a.png", png), file("b.jpg", jpg), file("nlScan5.log", log),
                                            file("empty.log", QByteArray())};
    SmtpMailer mailer(account(sink.port(), caFile()));
    ASSERT_EQ(mailer.send(message(files)), SmtpMailer::Sent) << mailer.failureText();
    ASSERT_TRUE(sink.waitForData());

    const SmtpSink::Received got = sink.received();
    EXPECT_EQ(got.login, "reports@example.org");
    EXPECT_EQ(got.password, "s3cretPassw0rd16");
    EXPECT_EQ(got.mailFrom, "reports@example.org");
    EXPECT_EQ(got.rcptTo, "service@example.org");
    std::string top;
    const std::vector<MimePart> parts = parseMail(got.data, top);
    EXPECT_EQ(header(top, "Subject"), "Nalo Scan Win Feedback");
    EXPECT_EQ(header(top, "From"), "\"From\" <reports@example.org>");
    EXPECT_EQ(header(top, "To"), "\"To\" <service@example.org>");
    // The text comes first and the four attachments follow in the order given, hence the i + 1 in
    // the loop below.
    ASSERT_EQ(parts.size(), 5u) << got.data.substr(0, 2000);
    EXPECT_NE(header(parts[0].headers, "Content-Type").find("text/plain"), std::string::npos);
    EXPECT_EQ(parts[0].content, message().text);
    const std::pair<const char*, QByteArray> expected[] = {
        {"a.png", png}, {"b.jpg", jpg}, {"nlScan5.log", log}, {"empty.log", QByteArray()}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_NE(header(parts[i + 1].headers, "Content-Disposition").find(std::string("filename=\"") + expected[i].first),
                  std::string::npos);
        EXPECT_EQ(parts[i + 1].content, expected[i].second.toStdString());
    }
}

TEST_F(SmtpMailerTest, FailuresTellTheStageTheExchangeReached)
{
    // Only the wait the sink leaves unanswered is short: the others stay
    // long enough for a TLS handshake on a loaded machine.
    const nlmail::MailTimings connectSilent{400, 20000, 20000};
    // Cases that end through a refusal or a failed handshake use this set too, since they do not
    // depend on a wait running out.
    const nlmail::MailTimings sendSilent{20000, 20000, 400};
    struct Case
    {
        const char* what;
        SmtpSink::Mode mode;
        bool listening;
        bool trusted;
        int expected;
        // Whether the sink recorded a login. It does so before it refuses one, so this is true for
        // the refused login as well.
        bool loginSeen;
        const nlmail::MailTimings* waits;
    };
    const Case cases[] = {
        {"login refused", SmtpSink::Mode::RefuseLogin, true, true, SmtpMailer::LoginFailed, true, &sendSilent},
        {"nothing listening", SmtpSink::Mode::Deliver, false, true, SmtpMailer::NoConnection, false, &sendSilent},
        {"certificate not trusted", SmtpSink::Mode::Deliver, true, false, SmtpMailer::NoConnection, false, &sendSilent},
        {"silent after the greeting", SmtpSink::Mode::SilentAfterGreeting, true, true, SmtpMailer::NoConnection, false,
         &connectSilent},
        // A reply that never comes after the data is a failure, not a mail sent.
        {"no confirmation of the data", SmtpSink::Mode::SilentAtDataEnd, true, true, SmtpMailer::SendFailed, true, &sendSilent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpSink sink(c.mode, certificate());
        // The sink is started even when the mailer is sent to a closed port, so the check for a
        // recorded login works the same way in all cases.
        const int port = c.listening ? sink.port() : mailtest::closedPort();
        SmtpMailer mailer(account(port, c.trusted ? caFile() : std::string()), *c.waits);
        EXPECT_EQ(mailer.send(message({file("a.png", binary(2000, 3))})), c.expected);
        EXPECT_FALSE(mailer.failureText().empty());
        // The failure text may be shown or logged, so the password must not be part of it.
        EXPECT_EQ(mailer.failureText().find("s3cretPassw0rd16"), std::string::npos);
        EXPECT_EQ(!sink.received().login.empty(), c.loginSeen);
    }
}

TEST_F(SmtpMailerTest, RefusesAttachmentsBeforeConnecting)
{
    SmtpSink sink(SmtpSink::Mode::Deliver, certificate());
    const std::string big = file("big.png", binary(6000, 4));
    const std::string small = file("small.png", binary(4000, 5));
    nlmail::MailAccount limited = account(sink.port(), caFile());
    limited.attachmentLimit = 9999;  // the two together are over, each alone under
    struct Case
    {
        const char* what;
        std::vector<std::string> files;
        int expected;
    };
    const Case cases[] = {
        {"over the limit together", {big, small}, SmtpMailer::AttachmentsTooLarge},
        {"a missing file", {small, dir.fileStd("gone.png")}, SmtpMailer::AttachmentUnreadable},
        {"a folder", {dir.pathStd()}, SmtpMailer::AttachmentUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpMailer mailer(limited);
        EXPECT_EQ(mailer.send(message(c.files)), c.expected);
        if (c.expected == SmtpMailer::AttachmentUnreadable) {
            // The bad path is last in both cases. After the readable small.png, this proves that
            // the failing file is named and not simply the first one.
            EXPECT_EQ(mailer.unreadableFile(), c.files.back());
        }
    }
    EXPECT_EQ(sink.connections(), 0);
    // At the limit exactly the mail goes.
    limited.attachmentLimit = 10000;
    // The limit is inclusive and counts file bytes: 6000 + 4000 = 10000 passes, although base64
    // makes the transmitted mail larger.
    SmtpMailer mailer(limited);
    EXPECT_EQ(mailer.send(message({big, small})), SmtpMailer::Sent) << mailer.failureText();
}

TEST_F(SmtpMailerTest, CancelEndsAWaitingSend)
{
    // Waits as shipped: only the cancel can end this send before 30 s.
    SmtpSink sink(SmtpSink::Mode::SilentAfterGreeting, certificate());
    SmtpMailer mailer(account(sink.port(), caFile()));
    int result = 1;
    std::thread worker([&] { result = mailer.send(message()); });
    // Waiting for the connection makes sure the cancel meets a send already under way, not one
    // that has yet to begin.
    ASSERT_TRUE(nltest::waitUntil([&] { return sink.connections() > 0; }, 20000));
    mailer.cancel();
    // The join also makes result readable here, as the worker writes it without a lock.
    worker.join();
    EXPECT_EQ(result, SmtpMailer::Cancelled);
    // A cancelled mailer sends nothing more.
    EXPECT_EQ(mailer.send(message()), SmtpMailer::Cancelled);
    // A count still at 1 shows that the second send returned without connecting.
    EXPECT_EQ(sink.connections(), 1);
}

TEST_F(SmtpMailerTest, RefusesLineBreaksInHeaderTextsAndOddHosts)
{
    SmtpSink sink(SmtpSink::Mode::Deliver, certificate());
    nlmail::MailMessage injected = message();
    // Written unchecked into a command or header, this address would end its line and add a Bcc
    // line of its own.
    injected.to.address = "service@example.org>\r\nBcc: <other@example.org";
    SmtpMailer mailer(account(sink.port(), caFile()));
    EXPECT_EQ(mailer.send(injected), SmtpMailer::InvalidMessage);
    nlmail::MailAccount odd = account(sink.port(), caFile());
    // Placed in a URL, this host would be split into user info, host and path, so the mailer has
    // to refuse it before connecting.
    odd.host = "user@127.0.0.1/path";
    SmtpMailer oddMailer(odd);
    EXPECT_EQ(oddMailer.send(message()), SmtpMailer::InvalidMessage);
    EXPECT_EQ(sink.connections(), 0);
}
