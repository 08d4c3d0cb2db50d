#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NlApplication.h"
#include "NlMainWindow.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The logger registry is set up once per process, so one test walks the
// whole start-up sequence against the test-mode per-user folder.
TEST(NlApplicationTest, LoggingSetupRoutesQtMessagesAndKeepsLevel)
{
    QDir(NlApplication::userFolder()).removeRecursively();
    NlApplication::initLogging();
    qInstallMessageHandler(&NlApplication::qtMessageHandler);

    qDebug() << "debug line is dropped at level 2";
    qWarning() << "warning line reaches the file";
    NL_INFO << "record " << 42 << " " << true;
    NL_DEBUG << "record below the level";
    qInstallMessageHandler(nullptr);

    const QString log = QString::fromUtf8(nltest::readAll(NlApplication::logFilePath()));
    EXPECT_FALSE(log.contains("debug line is dropped"));
    EXPECT_FALSE(log.contains("record below the level"));
    EXPECT_TRUE(log.contains(QRegularExpression(
        R"(warning TID:\d+ qDebug\]: \[NlApplicationTest\.cpp\]\[\d+\]\[[^\]]*\] warning line reaches the file)")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(R"(info TID:\d+ \]: NlApplicationTest\.cpp:\d+ record 42 true)")))
        << log.toStdString();

    // The level is written back, so the key exists after the first start.
    EXPECT_EQ(NaloScanConfig::getLogLevel(-1), 2);
}

TEST(NlApplicationTest, MainWindowRegistersItselfAndClosesCleanly)
{
    EXPECT_EQ(NlMainWindow::instance(), nullptr);
    {
        NlMainWindow window;
        EXPECT_EQ(NlMainWindow::instance(), &window);
        window.show();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.close());
    }
    EXPECT_EQ(NlMainWindow::instance(), nullptr);
}

} // namespace
