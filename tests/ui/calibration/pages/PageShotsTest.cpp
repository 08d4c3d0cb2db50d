// The board page with a colour frame, the result page and the far-camera
// dialog in Chinese and English: no Chinese left in English, and with
// NALOSCAN_SHOT_DIR set, pictures calibpages-<page>-<language>.png there.

#include "PagesWindowFixture.h"

#include "CalibScanQRPage.h"
#include "CalibScannerPageEnd.h"
#include "CalibWaitQuendaFar.h"
#include "CalibStepGuides.h"
#include "VideoWidget.h"

#include "NlSkin.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

using namespace pagestest;

namespace {

// A colour frame as the scanner sends it: a grey desk with a white board
// carrying a dot grid and a code-like block.
QPixmap colourFrame()
{
    QImage image(1280, 720, QImage::Format_RGB888);
    image.fill(QColor(86, 78, 70));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(340, 120, 600, 480), QColor(236, 236, 232));
    painter.setBrush(Qt::black);
    // Dot centres run from x 400 to 400 + 8 * 60 = 880 and from y 170 to 530, all inside the
    // board, which spans 340 to 940 and 120 to 600.
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 9; ++column) {
            painter.drawEllipse(QPoint(400 + column * 60, 170 + row * 60), 12, 12);
        }
    }
    // Painted after the dots, so the square wipes out the nine dots at x 580, 640, 700 and y 290,
    // 350, 410.
    painter.fillRect(QRect(560, 270, 160, 160), Qt::white);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // A fixed pattern, the same on each run: in row 0 the cell x = 0 gives 0 and x = 3
            // gives 21 % 5 = 1, both black, while x = 1 gives 2 and stays white.
            if ((x * 7 + y * 3) % 5 < 2) {
                painter.fillRect(QRect(576 + x * 16, 286 + y * 16, 16, 16), Qt::black);
            }
        }
    }
    return QPixmap::fromImage(image);
}

class PageShotsTest : public PagesWindowTest
{
protected:
    void shoot(QWidget* widget, const QString& name, const QString& language)
    {
        // Without the variable nothing is grabbed or written, and the test still does its text
        // checks.
        const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
        if (!dir.isEmpty()) {
            widget->grab().save(QStringLiteral("%1/calibpages-%2-%3.png").arg(dir, name, language));
        }
    }

    void expectNoChinese(QWidget* widget)
    {
        // EXPECT rather than ASSERT, so one run names each line that still has Chinese in it.
        for (const QString& line : nltest::widgetTexts(*widget)) {
            EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
        }
    }
};

TEST_F(PageShotsTest, BoardResultAndFarCameraInChineseAndEnglish)
{
    // The skin works on the style sheet of the whole application; the old one is put back at the
    // end for tests that run later in the same process.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    for (bool english : {false, true}) {
        const QString language = english ? QStringLiteral("en") : QStringLiteral("zh");
        SCOPED_TRACE(language.toStdString());
        if (english) {
            // The language changes before the window is rebuilt, so the pages are made with it
            // already in force. Chinese must come first, as English is switched off only after the
            // loop.
            ASSERT_TRUE(nltest::useEnglish(true));
        }
        TearDown();
        SetUp();
        openWindow();
        m_window->switchPage(PageBoardQr);
        auto* board = page<CalibScanQRPage>();
        emit model()->sigReceiveFrameC(colourFrame());
        emit model()->sigReadingQRInfo(
            QCoreApplication::translate("CalibrationScannerModel", "未识别到正确的标定板信息，请重新尝试"), false);
        QCoreApplication::processEvents();
        shoot(m_window.get(), QStringLiteral("board"), language);
        if (english) {
            expectNoChinese(board);
        }

        // The companion scanner's near camera, new parameters written.
        model()->setConnectedSerial("TST20240100080M11");
        model()->init();
        model()->setStepOption(true);
        m_window->switchPage(PageEnd);
        auto* end = page<CalibScannerPageEnd>();
        QCoreApplication::processEvents();
        shoot(m_window.get(), QStringLiteral("end"), language);
        if (english) {
            expectNoChinese(end);
        }

        auto* farCamera = end->findChild<CalibWaitQuendaFar*>();
        ASSERT_NE(farCamera, nullptr);
        // Shown with its clip playing, as the user sees it while the camera
        // switches.
        farCamera->show();
        auto* clip = farCamera->findChild<VideoWidget*>();
        ASSERT_NE(clip, nullptr);
        bool begun = false;
        // Connected before play(), so a start reported at once is not missed.
        QObject::connect(clip, &VideoWidget::playBegin, farCamera, [&begun] { begun = true; });
        clip->play(calibFarCameraClip());
        EXPECT_TRUE(nltest::waitUntil([&] { return begun; }, 10000));
        // The condition never holds, so this is a plain 300 ms wait that gives the clip time to
        // run before the picture is taken.
        nltest::waitUntil([] { return false; }, 300);
        shoot(farCamera, QStringLiteral("farcamera"), language);
        clip->stop();
        if (english) {
            expectNoChinese(farCamera);
        }
        farCamera->hide();
    }
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
}

} // namespace
