// The calibration window as the start page opens it.
#include "CalibrationMainPage.h"
#include "NlSkin.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

TEST(CalibrationMainPage, ATopLevelWindowOfItsFlowThatGoesWhenClosed)
{
    for (bool tracker : {false, true}) {
        QWidget owner;
        QPointer<CalibrationMainPage> page = new CalibrationMainPage(tracker, &owner, nullptr);
        EXPECT_TRUE(page->isWindow());
        EXPECT_EQ(page->parentWidget(), nullptr);
        EXPECT_EQ(page->owner(), &owner);
        EXPECT_EQ(page->isTrackerFlow(), tracker);
        EXPECT_EQ(page->currentPage(), -1);
        page->enterFirstPage();
        EXPECT_EQ(page->currentPage(), 0);
        const auto* title = page->findChild<QLabel*>(QStringLiteral("calibrationFlowTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), tracker ? QStringLiteral("跟踪器标定") : QStringLiteral("扫描仪标定"));
        page->show();
        const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
        const QString previousSheet = qApp->styleSheet();
        if (!dir.isEmpty()) {
            // With the program's look.
            NlSkin::apply(*qApp);
            // In Chinese, then in English through the window's retranslation.
            const QString name = tracker ? QStringLiteral("calibration_tracker") : QStringLiteral("calibration_scanner");
            page->grab().save(QStringLiteral("%1/%2_zh.png").arg(dir, name));
        }
        if (nltest::useEnglish(true)) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_FALSE(nltest::hasHan(title->text())) << title->text().toStdString();
            if (!dir.isEmpty()) {
                const QString name = tracker ? QStringLiteral("calibration_tracker") : QStringLiteral("calibration_scanner");
                page->grab().save(QStringLiteral("%1/%2_en.png").arg(dir, name));
            }
            nltest::useEnglish(false);
        }
        qApp->setStyleSheet(previousSheet);
        page->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(page.isNull());
        delete page.data();
    }
}

TEST(CalibrationMainPage, OpenedOnItsFirstPage)
{
    QWidget owner;
    QPointer<CalibrationMainPage> page = CalibrationMainPage::openWindow(true, &owner);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->isTrackerFlow());
    EXPECT_EQ(page->currentPage(), 0);
    page->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

} // namespace
