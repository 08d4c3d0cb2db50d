// The name dialog and the project details dialog.
#include "AttributeDialog.h"
#include "ClickLabel.h"
#include "CommonSetNameDialog.h"
#include "DialogTestSupport.h"
#include "NameRules.h"
#include "TestSupport.h"
#include "WidgetTitleBar.h"

#include <QBitmap>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using dialogtest::buttonWithText;

// Checks which project names are accepted, how the name dialog applies this, and what the details
// dialog shows and opens. In the name dialog typed text is filtered and cut to length, while the
// save button's state depends on the whole name, which also covers text set by a caller. The
// user's choice leaves the dialog as resultCode, with a signal for either button. The details
// dialog is examined through its child labels, and a LinkCatcher records the folders it hands to
// the desktop.
TEST(NameRules, PathCharactersAndDotNamesAreRefused)
{
    // Dots are refused only when they are the whole name, as in "." and "..": "a..b" and ".hidden"
    // pass, while "../x" fails because of its slash.
    const std::pair<const char*, bool> cases[] = {
        {"Bust", true},     {"Bust 2", true},  {".hidden", true}, {"a..b", true}, {"扫描", true},
        {"", false},        {".", false},      {"..", false},     {"a/b", false}, {"a\\b", false},
        {"c:", false},      {"a?", false},     {"a*", false},     {"\"a\"", false}, {"<a>", false},
        {"a|b", false},     {"../x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namerules::isAcceptableName(QString::fromUtf8(c.first)), c.second) << c.first;
    }
}

TEST(CommonSetNameDialog, TypingKeepsThirtyTwoPlainCharactersAndSaveWaitsForAUsableName)
{
    CommonSetNameDialog dialog(1, QStringLiteral("重命名"), QString(), QStringLiteral("保存"), QStringLiteral("不保存"));
    dialog.show();
    QLineEdit* edit = dialog.findChild<QLineEdit*>(QStringLiteral("comlineEdit"));
    ASSERT_NE(edit, nullptr);
    QPushButton* save = buttonWithText(&dialog, QStringLiteral("保存"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());

    // Path characters are dropped one by one and the rest is kept: of these 19 characters the ten
    // letters remain.
    QTest::keyClicks(edit, QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"));
    EXPECT_EQ(dialog.text(), QStringLiteral("abcdefghij"));
    EXPECT_TRUE(save->isEnabled());

    edit->clear();
    // Typing past the limit is cut, not refused: 40 characters leave the first 32.
    QTest::keyClicks(edit, QString(40, QLatin1Char('x')));
    EXPECT_EQ(dialog.text().size(), 32);

    // Dots can be typed, so here the save button does the refusing. Typing "..." passes through
    // "." and "..", and the button must become enabled again at the third key.
    const std::pair<const char*, bool> typed[] = {{".", false}, {"..", false}, {"...", true}, {".a", true}};
    for (const auto& c : typed) {
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.first));
        EXPECT_EQ(dialog.text(), QString::fromLatin1(c.first));
        EXPECT_EQ(save->isEnabled(), c.second) << c.first;
    }
    // A caller's text is not typed: it is checked all the same.
    dialog.setText(QStringLiteral("../elsewhere"));
    EXPECT_FALSE(save->isEnabled());
    dialog.setText(QStringLiteral("Bust"));
    EXPECT_TRUE(save->isEnabled());
}

TEST(CommonSetNameDialog, ButtonsAndTitleBarCloseSetTheResultCode)
{
    // Mode 1 shows both buttons, mode 0 only the right one and mode 2 neither. The right button
    // gives code 1, the left one 2 and the title bar's close 3, which emits neither button signal.
    struct Case
    {
        int mode;
        const char* press; // "right", "left" or "close"
        int code;
        int rightSignals;
        int leftSignals;
    } cases[] = {{1, "right", 1, 1, 0}, {1, "left", 2, 0, 1}, {1, "close", 3, 0, 0}, {0, "right", 1, 1, 0}, {2, "close", 3, 0, 0}};
    for (const Case& c : cases) {
        CommonSetNameDialog dialog(c.mode, QStringLiteral("重命名"), QString(), QStringLiteral("保存"), QStringLiteral("不保存"));
        dialog.setText(QStringLiteral("Bust"));
        dialog.show();
        QSignalSpy right(&dialog, &CommonSetNameDialog::sigRightBtnClick);
        QSignalSpy left(&dialog, &CommonSetNameDialog::sigLeftBtnClick);
        EXPECT_EQ(buttonWithText(&dialog, QStringLiteral("保存")) != nullptr, c.mode != 2);
        EXPECT_EQ(buttonWithText(&dialog, QStringLiteral("不保存")) != nullptr, c.mode == 1);
        bool visibleAtSignal = false;
        // Receivers of the signal must run while the dialog is still open; it is hidden by the
        // time the click returns.
        QObject::connect(&dialog, &CommonSetNameDialog::sigRightBtnClick, [&]() { visibleAtSignal = dialog.isVisible(); });
        if (QString::fromLatin1(c.press) == QLatin1String("close")) {
            emit dialog.findChild<WidgetTitleBar*>()->sigClose();
        } else {
            buttonWithText(&dialog, QString::fromLatin1(c.press) == QLatin1String("right") ? QStringLiteral("保存")
                                                                                          : QStringLiteral("不保存"))
                ->click();
        }
        EXPECT_EQ(dialog.resultCode, c.code) << c.mode << c.press;
        EXPECT_EQ(right.count(), c.rightSignals);
        EXPECT_EQ(left.count(), c.leftSignals);
        EXPECT_FALSE(dialog.isVisible());
        if (c.rightSignals) {
            EXPECT_TRUE(visibleAtSignal);
        }
    }
}

TEST(AttributeDialog, OnlyAFolderIsOpened)
{
    nltest::TempDir dir;
    const QString folder = dir.file(QStringLiteral("Bust"));
    QDir().mkpath(folder);
    // A file that exists but is not a folder: existence alone must not be enough for the location
    // to be opened.
    const QString file = dir.file(QStringLiteral("run.sh"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    const std::pair<QString, bool> cases[] = {
        {folder, true}, {file, false}, {dir.file(QStringLiteral("missing")), false}, {QString(), false}};
    for (const auto& c : cases) {
        // A new catcher for each case starts with an empty list, and its destructor unregisters
        // the URL handlers again.
        dialogtest::LinkCatcher catcher;
        AttributeDialog dialog(c.first, QString(), 3);
        dialog.show();
        ClickLabel* location = dialog.findChild<ClickLabel*>(QStringLiteral("AttributeDialogFileLabel"));
        ASSERT_NE(location, nullptr);
        emit location->sigClicked();
        if (c.second) {
            ASSERT_EQ(catcher.opened.size(), 1) << c.first.toStdString();
            EXPECT_EQ(catcher.opened.first(), QUrl::fromLocalFile(c.first));
        } else {
            EXPECT_TRUE(catcher.opened.isEmpty()) << c.first.toStdString();
        }
    }
}

TEST(AttributeDialog, LongLocationsAreElidedAndPicturesRounded)
{
    nltest::TempDir dir;
    const QString shortPath = QStringLiteral("/p/Bust");
    const QString longPath = QStringLiteral("/home/user/.local/share/NaloScan5Tovani/Projects/AVeryLongProjectName/sub");
    // Four times as wide as high, so the test shows that a picture of another shape still ends up
    // as a full 240 by 240 square.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    const QString picture = dir.file(QStringLiteral("preview.png"));
    ASSERT_TRUE(wide.save(picture));

    AttributeDialog shortDialog(shortPath, QString(), 2);
    ClickLabel* shortLabel = shortDialog.findChild<ClickLabel*>(QStringLiteral("AttributeDialogFileLabel"));
    EXPECT_EQ(shortLabel->text(), shortPath);
    EXPECT_TRUE(shortLabel->toolTip().isEmpty());

    AttributeDialog longDialog(longPath, picture, 12);
    ClickLabel* longLabel = longDialog.findChild<ClickLabel*>(QStringLiteral("AttributeDialogFileLabel"));
    EXPECT_NE(longLabel->text(), longPath);
    EXPECT_TRUE(longLabel->text().endsWith(QChar(0x2026)));
    // U+2026 is the ellipsis. Without it the text must be the beginning of the path, so the path
    // is shortened at its end, and the tool tip carries it in full.
    EXPECT_TRUE(longPath.startsWith(longLabel->text().chopped(1)));
    EXPECT_EQ(longLabel->toolTip(), longPath);
    EXPECT_TRUE(dialogtest::labelTexts(&longDialog).contains(QStringLiteral("12")));

    QLabel* pictureLabel = nullptr;
    for (QLabel* label : longDialog.findChildren<QLabel*>()) {
        // The picture label is recognised by its size, so a change of the 240 by 240 layout has to
        // be made here and in the loop below as well.
        if (label->size() == QSize(240, 240)) {
            pictureLabel = label;
        }
    }
    ASSERT_NE(pictureLabel, nullptr);
    const QPixmap shown = pictureLabel->pixmap(Qt::ReturnByValue);
    ASSERT_EQ(shown.size(), QSize(240, 240));
    // Converted to a format with an alpha channel, so that the transparent corner can be read from
    // the pixels.
    const QImage image = shown.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);      // a rounded corner
    EXPECT_EQ(qAlpha(image.pixel(120, 120)), 255); // the picture
    EXPECT_EQ(QColor(image.pixel(120, 120)), QColor(Qt::blue));

    // Both dialogs show no pixmap, but the "empty" property tells them apart: it is true when no
    // picture path was given and false when the path could not be loaded.
    AttributeDialog noPicture(shortPath, QString(), 0);
    AttributeDialog badPicture(shortPath, dir.file(QStringLiteral("missing.png")), 0);
    for (AttributeDialog* dialog : {&noPicture, &badPicture}) {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->size() == QSize(240, 240)) {
                EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
                EXPECT_EQ(label->property("empty").toBool(), dialog == &noPicture);
            }
        }
    }
}

} // namespace
