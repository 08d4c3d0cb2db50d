// The pairing code boxes, the QR payload read back from its image, the
// size and progress texts, the per-version notice table and the notice gate.
#include "NaloTransNotice.h"
#include "PairingCodeBoxes.h"
#include "PairingNoticeGate.h"
#include "PairingNotices.h"
#include "PairingPayload.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/wechat_qrcode.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

// Returns the text only if exactly one code is found. None or several give an empty string, which
// never equals an expected payload.
std::string decodeQr(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // The matrix uses the image's pixels without copying them, so rgb must outlive it. QImage pads
    // its rows to a multiple of four bytes, hence the explicit row length. The const_cast only
    // satisfies the constructor; the pixels are just read.
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                       static_cast<size_t>(rgb.bytesPerLine()));
    cv::Mat gray;
    cv::cvtColor(view, gray, cv::COLOR_RGB2GRAY);
    // Debian's OpenCV is built without the decoder behind QRCodeDetector
    // (it finds codes but reads none); this module carries its own. No
    // model files: the classic finder-pattern detector.
    cv::wechat_qrcode::WeChatQRCode reader;
    const std::vector<std::string> texts = reader.detectAndDecode(gray);
    return texts.size() == 1 ? texts.front() : std::string();
}

TEST(PairingPayload, ExactTextForNoneOneAndTwoAddressesAndReadBackFromItsQrCode)
{
    struct Case
    {
        std::vector<std::string> addresses;
        QString code;
        int port;
        const char* expected;
    };
    // The comparison is exact down to the spacing, including the missing space before "version".
    // The code is a quoted string, which keeps the leading zeros of 0042, while the port is a bare
    // number.
    const Case cases[] = {
        {{}, "0042", 9707, R"({"ipList": [], "verifyCode": "0042","version": 2, "port": 9707})"},
        {{"192.168.1.20"}, "1234", 40123,
         R"({"ipList": ["192.168.1.20"], "verifyCode": "1234","version": 2, "port": 40123})"},
        {{"10.0.0.5", "172.16.254.254"}, "9876", 9707,
         R"({"ipList": ["10.0.0.5", "172.16.254.254"], "verifyCode": "9876","version": 2, "port": 9707})"},
    };
    for (const Case& c : cases) {
        const QString text = pairing::payloadText(c.addresses, c.code, c.port);
        EXPECT_EQ(text.toStdString(), c.expected);

        const QImage image = pairing::qrImage(text);
        ASSERT_EQ(image.size(), QSize(240, 240));
        // A white quiet zone of at least four modules: the border rows are white.
        for (int i = 0; i < 240; ++i) {
            EXPECT_EQ(image.pixel(i, 0), qRgb(255, 255, 255));
            EXPECT_EQ(image.pixel(0, i), qRgb(255, 255, 255));
        }
        EXPECT_EQ(decodeQr(image), c.expected);

        // As the 300 x 300 label shows it.
        const QPixmap shown = pairing::qrLabelPixmap(text, QSize(300, 300));
        // The picture is 32 pixels smaller than the label each way. It has been scaled from 240,
        // so reading it back again proves that the modules survived the scaling.
        ASSERT_EQ(shown.size(), QSize(268, 268));
        EXPECT_EQ(decodeQr(shown.toImage()), c.expected);
    }
}

TEST(PairingPayload, LogTextHidesTheCode)
{
    // The function isn't given the code at all, so the four stars are fixed text and a log line
    // can't reveal it.
    const QString text = pairing::payloadLogText({"10.0.0.5"}, 9707);
    EXPECT_EQ(text.toStdString(), R"({"ipList": ["10.0.0.5"], "verifyCode": "****","version": 2, "port": 9707})");
}

TEST(PairingCodeBoxes, ShowsFourDigitsRestylesAndRefusesShortCodes)
{
    PairingCodeBoxes boxes;
    for (int i = 0; i < 4; ++i) {
        QLineEdit* box = boxes.box(i);
        // The object names count from 1, the index from 0.
        EXPECT_EQ(box->objectName(), QStringLiteral("connectPhoneLineEdit%1").arg(i + 1));
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->size(), QSize(41, 66));
        EXPECT_EQ(box->styleSheet(), PairingCodeBoxes::boxStyle(false));
    }
    struct Case
    {
        std::string code;
        bool accepted;
        QString shown;
    };
    // The cases run in order on the same boxes, so a refused code must leave what the case before
    // it showed: after "0719", both "123" and the empty code still show 0719.
    const Case cases[] = {
        {"0719", true, "0719"},
        {"123", false, "0719"},     // too short: the earlier code stays
        {"",  false, "0719"},
        {"456789", true, "4567"},   // only four shown
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxes.showVerifyCode(c.code), c.accepted) << c.code;
        EXPECT_EQ(boxes.shownCode(), c.shown) << c.code;
    }
    // The last accepted code filled all four boxes, so the fourth one must carry the filled style.
    // Clearing has to take back both the digits and that style.
    EXPECT_TRUE(boxes.box(3)->styleSheet().contains("#FF5557"));
    boxes.clear();
    EXPECT_EQ(boxes.shownCode(), QString());
    EXPECT_EQ(boxes.box(0)->styleSheet(), PairingCodeBoxes::boxStyle(false));
}

TEST(PairingNotices, SizeTextAndProgress)
{
    // The sizes are in units of 1024 bytes: 1536 / 1024 = 1.5M and 3145728 / 1048576 = 3.0G. Each
    // half picks its own unit.
    EXPECT_EQ(pairing::transferSizeText(1536, 3145728), "1.5M/3.0G");
    EXPECT_EQ(pairing::transferSizeText(0, 0), "0.0M/0.0M");
    // The switch to G comes only above 1048576, so exactly that value still reads 1024.0M and one
    // more reads 1.0G.
    EXPECT_EQ(pairing::sizeText(1048576), "1024.0M");
    EXPECT_EQ(pairing::sizeText(1048577), "1.0G");
    // The largest 32-bit value must not wrap around; it is a hair under 4096 and is rounded up to
    // it.
    EXPECT_EQ(pairing::sizeText(4294967295u), "4096.0G");
    // Progress is cut, not rounded, so 0.999 stays at 99 and 100 appears only when the transfer is
    // complete. Values outside 0 to 1 are clamped, and a ratio that is not a number gives 0.
    const std::pair<double, int> progress[] = {{0.0, 0}, {0.129, 12}, {0.999, 99}, {1.0, 100}, {1.5, 100},
                                               {-0.2, 0}, {std::nan(""), 0}};
    for (const auto& p : progress) {
        EXPECT_EQ(pairing::progressValue(p.first), p.second) << p.first;
    }
}

// One row per notice: which page, progress, size text and project it sets
// and what it stops.
TEST(PairingNotices, ActionsPerVersionAndType)
{
    using pairing::NoticePage;
    struct Row
    {
        int version;
        int type;
        const char* path;
        NoticePage page;
        int progress;
        const char* sizeText;  // null: not set
        const char* project;   // null: not taken
        const char* folder;
        bool stopServer, stopDiscovery, disconnect1, hideContinue, closeConfirm, clearRefreshed;
    };
    // The versions take the project at different moments: version 1 from a type 1 notice into the
    // folder itself, version 2 from type 0 into its download subfolder. The name is the trimmed
    // path up to its first slash, so " Scan1/a.bin " gives Scan1 and "/Scan1/x" an empty name that
    // still counts as set.
    const Row rows[] = {
        {1, 0, "", NoticePage::Receiving, 0, nullptr, nullptr, nullptr, false, false, false, false, false, true},
        {1, 1, " Scan1/a.bin ", NoticePage::Unchanged, 50, "1.0M/2.0M", "Scan1", "/P", false, false, false, false,
         false, false},
        {1, 2, "", NoticePage::Finished, 100, nullptr, nullptr, nullptr, true, true, true, true, true, false},
        {1, 3, "", NoticePage::Failed, -1, nullptr, nullptr, nullptr, true, false, false, false, false, false},
        {1, 4, "", NoticePage::Failed, -1, nullptr, nullptr, nullptr, true, false, false, false, false, false},
        {2, 0, "  Scan1/data/x ", NoticePage::Receiving, 50, "1.0M/2.0M", "Scan1", "/P/download", false, false,
         false, false, false, true},
        {2, 0, "/Scan1/x", NoticePage::Receiving, 50, "1.0M/2.0M", "", "/P/download", false, false, false, false,
         false, true},
        {2, 1, "Scan1/x", NoticePage::Unchanged, 50, "1.0M/2.0M", nullptr, nullptr, false, false, false, false, false,
         false},
        {2, 2, "", NoticePage::Finished, -1, nullptr, nullptr, nullptr, false, false, false, false, true, false},
        {2, 3, "", NoticePage::Failed, -1, nullptr, nullptr, nullptr, true, true, false, false, false, false},
        {2, 4, "", NoticePage::Failed, -1, nullptr, nullptr, nullptr, true, true, false, false, false, false},
    };
    for (const Row& r : rows) {
        pairing::Notice n;
        n.version = r.version;
        n.type = r.type;
        // The same figures serve all rows: 1024 of 2048 gives "1.0M/2.0M" and the ratio 0.5 gives
        // 50. Rows with other values show where the notice's figures are not used.
        n.transSize = 1024;
        n.totalSize = 2048;
        n.ratio = 0.5;
        n.path = QString::fromUtf8(r.path);
        const pairing::NoticeActions a = pairing::noticeActions(n, "/P");
        const std::string at = "version " + std::to_string(r.version) + " type " + std::to_string(r.type);
        EXPECT_TRUE(a.known) << at;
        EXPECT_EQ(a.page, r.page) << at;
        EXPECT_EQ(a.progress, r.progress) << at;
        EXPECT_EQ(a.setSizeText, r.sizeText != nullptr) << at;
        // The text is compared only where one is set; the flag above already covers the other
        // rows.
        if (r.sizeText) {
            EXPECT_EQ(a.sizeText, r.sizeText) << at;
        }
        EXPECT_EQ(a.setProject, r.project != nullptr) << at;
        if (r.project) {
            EXPECT_EQ(a.projectName, r.project) << at;
            EXPECT_EQ(a.receiveFolder, r.folder) << at;
        }
        EXPECT_EQ(a.stopFileServer, r.stopServer) << at;
        EXPECT_EQ(a.stopDiscovery, r.stopDiscovery) << at;
        EXPECT_EQ(a.disconnectVersion1, r.disconnect1) << at;
        EXPECT_EQ(a.hideContinueButton, r.hideContinue) << at;
        EXPECT_EQ(a.closeConfirmation, r.closeConfirm) << at;
        EXPECT_EQ(a.clearCodeRefreshed, r.clearRefreshed) << at;
    }
    pairing::Notice other;
    // An unknown type and an unknown version are tried separately, as either alone must make the
    // notice unknown.
    other.type = 7;
    EXPECT_FALSE(pairing::noticeActions(other, "/P").known);
    other.type = 0;
    other.version = 3;
    EXPECT_FALSE(pairing::noticeActions(other, "/P").known);
}

nl::NaloTransNotice transNotice(int version, int type, const char* path = "Scan1/a")
{
    nl::NaloTransNotice n;
    n.version = version;
    n.type = type;
    n.path = path;
    return n;
}

// A sequence through one gate: what is forwarded and which server stops.
TEST(PairingNoticeGate, FiltersByDialogRefreshAndActiveVersion)
{
    PairingNoticeGate gate;
    std::vector<int> stopped;
    // Records each stop the gate asks for, so a step can check that it caused exactly one or none.
    gate.setStopper([&stopped](int version) { stopped.push_back(version); });
    std::vector<std::pair<int, int>> forwarded;

    EXPECT_FALSE(gate.deliver(transNotice(2, 0)).forwarded);  // no dialog yet
    gate.open([&forwarded](const pairing::Notice& n) { forwarded.emplace_back(n.version, n.type); });

    // Version 0 isn't a notice but stands for a refresh of the code. A stopped value of 0 means
    // that no server is stopped.
    struct Step
    {
        const char* what;
        int version, type;
        bool forwarded;
        int stopped;
        int activeAfter;
    };
    // The steps build on each other. The first begin fixes the active version and stops the other
    // server; from then on the other version is dropped, even its begin. A refresh sets the active
    // version to 3, and late progress or end notices don't change that: only the next begin picks
    // a version again.
    const Step steps[] = {
        {"v2 begin fixes version 2, stops 1", 2, 0, true, 1, 2},
        {"v1 begin while 2 is active", 1, 0, false, 0, 2},
        {"v1 progress while 2 is active", 1, 1, false, 0, 2},
        {"v2 progress", 2, 1, true, 0, 2},
        {"refresh", 0, 0, false, 0, 3},
        {"stale v2 progress after refresh", 2, 1, false, 0, 3},
        {"stale v2 end after refresh", 2, 2, false, 0, 3},
        {"v1 begin after refresh, stops 2", 1, 0, true, 2, 1},
        {"v1 progress", 1, 1, true, 0, 1},
        {"v1 end", 1, 2, true, 0, 1},
        {"unknown version", 7, 0, false, 0, 1},
    };
    for (const Step& s : steps) {
        stopped.clear();
        if (s.version == 0) {
            gate.markCodeRefreshed();
            gate.rearm();
        } else {
            // The number of forwarded notices is compared before and after, so the gate's own
            // report is checked against what the receiver really got.
            const size_t before = forwarded.size();
            const PairingNoticeGate::Outcome out = gate.deliver(transNotice(s.version, s.type));
            EXPECT_EQ(out.forwarded, s.forwarded) << s.what;
            EXPECT_EQ(forwarded.size(), before + (s.forwarded ? 1 : 0)) << s.what;
            EXPECT_EQ(out.stoppedVersion, s.stopped) << s.what;
            EXPECT_EQ(stopped, s.stopped ? std::vector<int>{s.stopped} : std::vector<int>{}) << s.what;
        }
        EXPECT_EQ(gate.activeVersion(), s.activeAfter) << s.what;
    }
    // Nothing in the test takes the mark back, so the gate itself must have cleared it after the
    // refresh.
    EXPECT_FALSE(gate.codeRefreshed());

    gate.close();
    // Version 1 is still the active one and its progress was let through before, so it is the
    // closing alone that holds this notice back.
    EXPECT_FALSE(gate.deliver(transNotice(1, 1)).forwarded);
}

// A server stop waits for that server's notice threads; one of them may be
// delivering at that moment. The stop must not run under the gate's lock.
TEST(PairingNoticeGate, StopsTheOtherServerOutsideTheLock)
{
    // Static: a thread left blocked by a failure must not outlive it.
    static PairingNoticeGate gate;
    static std::atomic<int> forwarded{0};
    gate.open([](const pairing::Notice&) { ++forwarded; });
    // If the gate called this while holding its lock, the inner deliver would wait for the lock
    // and the join for the inner thread, so neither would ever end.
    gate.setStopper([](int version) {
        // The stopped server's thread delivers its last notice; the stop
        // waits for that thread to end.
        std::thread serverThread([version] { gate.deliver(transNotice(version, 4)); });
        serverThread.join();
    });
    // Shared with the thread by value: after a timeout the test returns while the detached thread
    // may still hold the promise.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread notice([done] {
        gate.deliver(transNotice(2, 0));
        done->set_value();
    });
    // A plain join would hang the whole test run in a deadlock, so the wait is limited to ten
    // seconds and the thread is let go before the failure is reported.
    if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        notice.detach();
        FAIL() << "the begin notice's stop waited for the gate's lock";
    }
    notice.join();
    // The one forwarded notice is the begin of version 2. The type 4 notice of version 1 arrives
    // during the stop and is dropped, so version 2 must already be active when the stopper is
    // called.
    EXPECT_EQ(forwarded.load(), 1);  // the stopped version's notice was dropped
}

} // namespace
