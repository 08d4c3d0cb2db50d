/*
 * Builds the dialog and checks its fixed size, named labels, texts, and the look of its shadow
 * margin. One test runs it modally and clicks its pictured buttons from inside its event loop;
 * another switches the language while it is open and saves a picture in each language. The style
 * sheet, the language and the compositor override act beyond a single dialog, so the tests put
 * them back at the end.
 */
#include "NlShadowPanel.h"
#include "NlSkin.h"
#include "QuendaProjImportUnconnectDialog.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace unconnecttest {

// Finds a label by its object name, which ties these tests to the names set in the dialog; null if
// no such QLabel exists.
QLabel* labelNamed(QWidget& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(QString::fromLatin1(name));
}

TEST(QuendaUnconnectDialogTest, ShowsThePromptAndOnlyTheTitleBarClosesIt)
{
    QWidget mainWindow;
    QuendaProjImportUnconnectDialog dialog(&mainWindow);
    EXPECT_EQ(dialog.size(), QSize(560, 369));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    for (const char* name : {"QuendaProjImportUnconnectDialogContentLabel", "QuendaProjImportUnconnectDialogTitleLabel2",
                             "QuendaProjImportUnconnectDialogLeftBase", "QuendaProjImportUnconnectDialogLeft",
                             "QuendaProjImportUnconnectDialogRight", "QuendaProjImportUnconnectDialogYes",
                             "QuendaProjImportUnconnectDialogNo"}) {
        EXPECT_NE(labelNamed(dialog, name), nullptr) << name;
    }
    EXPECT_EQ(labelNamed(dialog, "QuendaProjImportUnconnectDialogLeft")->text(), QStringLiteral("文件传输"));
    EXPECT_FALSE(labelNamed(dialog, "QuendaProjImportUnconnectDialogLeftBase")->pixmap(Qt::ReturnByValue).isNull());

    bool closedByTitleBar = false;
    // Queued before exec(), which blocks: the clicks then run inside the dialog's own event loop.
    // Capturing locals by reference works because exec() returns before they go out of scope.
    QTimer::singleShot(0, [&]() {
        // The pictured buttons are a picture: clicks on them change nothing.
        for (const char* name : {"QuendaProjImportUnconnectDialogYes", "QuendaProjImportUnconnectDialogNo"}) {
            QTest::mouseClick(labelNamed(dialog, name), Qt::LeftButton);
        }
        // Lets a close that a click might have queued take effect before the visibility is read.
        QCoreApplication::processEvents();
        // If a picture click closed the dialog, the flag stays false and the check after exec()
        // fails.
        if (!dialog.isVisible()) {
            return;
        }
        closedByTitleBar = true;
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("titleCloseBtn")), Qt::LeftButton);
    });
    // The dialog is the timer's context, so the call is dropped if the dialog is destroyed before
    // the 3000 ms are over.
    QTimer::singleShot(3000, &dialog, &QDialog::reject); // a guard, should it stay open
    dialog.exec();
    EXPECT_TRUE(closedByTitleBar);
}

TEST(QuendaUnconnectDialogTest, TextsInBothLanguagesAndPictures)
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/quendapresence"));
    QDir().mkpath(folder);
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    QuendaProjImportUnconnectDialog dialog;
    dialog.show();
    // Kept for the comparison at the end, after the switch to English and back.
    const QStringList chinese = nltest::widgetTexts(dialog);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(QStringLiteral("unconnectDialog_zh.png"))));

    // Switched while the dialog is open, so its existing widgets must take the new texts; a dialog
    // built afterwards would not show that.
    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents(); // the layouts after the new texts
    const QStringList english = nltest::widgetTexts(dialog);
    EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(QStringLiteral("unconnectDialog_en.png"))));
    nltest::useEnglish(false);
    QCoreApplication::processEvents();

    // Joined, so the phrase may stand in whichever widget holds it.
    EXPECT_TRUE(chinese.join(QString()).contains(QStringLiteral("导入QUENDA工程")));
    for (const QString& line : english) {
        EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
    }
    // Back in Chinese, the same texts as before.
    EXPECT_EQ(nltest::widgetTexts(dialog), chinese);
    qApp->setStyleSheet(previousSheet);
}

// The shadow margin shows rings only where the desktop blends the window
// with what lies below it; without a compositor it takes the panel's colour
// instead of a black rim.
TEST(QuendaUnconnectDialogTest, ShadowMarginFollowsTheDesktop)
{
    for (const bool composites : {true, false}) {
        SCOPED_TRACE(composites ? "compositing desktop" : "no compositor");
        // Set before the dialog is built and drawn, so that both steps see the chosen desktop.
        overrideDesktopComposites(composites);
        QuendaProjImportUnconnectDialog dialog(nullptr);
        const QImage image = nltest::renderOverClear(dialog, false);
        const QColor corner = image.pixelColor(1, 1);
        const QColor panel = image.pixelColor(image.width() / 2, image.height() - 3);
        // Both sides must agree: with a compositor the corner must be mostly clear, for example
        // alpha 0, and without one mostly opaque, for example alpha 255.
        EXPECT_EQ(corner.alpha() < 128, composites);
        if (!composites) {
            // rgb() reports full opacity for both colours, so this compares colour alone; the
            // alpha was checked above.
            EXPECT_EQ(corner.rgb(), panel.rgb()) << "the margin has the panel's colour";
        }
    }
    overrideDesktopComposites(std::nullopt);
}

} // namespace unconnecttest
