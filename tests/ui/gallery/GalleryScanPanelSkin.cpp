// The application's dark style sheet as a whole: Qt drops the entire sheet
// when one rule does not parse (an unquoted "@" in a picture name is
// enough), and a rule whose picture is missing draws nothing. Both leave
// every widget in the plain look without an error, so they are checked here.
#include "GallerySupport.h"
#include "NlSkin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

namespace {

QStringList g_skinMessages;

void keepSkinMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_skinMessages.append(message);
}

} // namespace

TEST(ApplicationStyleSheet, ParsesAndEveryPictureItNamesLoads)
{
    const QString previous = qApp->styleSheet();
    g_skinMessages.clear();
    const QtMessageHandler old = qInstallMessageHandler(keepSkinMessage);
    gallery::applySkin();
    {
        QPushButton probe;
        probe.show();
        QApplication::processEvents();
    }
    qInstallMessageHandler(old);
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(previous);

    ASSERT_FALSE(sheet.isEmpty());
    for (const QString& m : g_skinMessages) {
        EXPECT_FALSE(m.contains(QLatin1String("Could not parse"))) << m.toStdString();
    }

    const QRegularExpression url(QStringLiteral("url\\(\\s*\"?([^\")]+)\"?\\s*\\)"));
    int pictures = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        QString path = it.next().captured(1).trimmed();
        if (path.startsWith(QLatin1String(":")) && !path.startsWith(QLatin1String(":/"))) {
            path.insert(1, QLatin1Char('/'));
        }
        QImageReader reader(path);
        EXPECT_TRUE(reader.canRead()) << path.toStdString();
        ++pictures;
    }
    EXPECT_GT(pictures, 50);
}
