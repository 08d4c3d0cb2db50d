/*
 * Checks the save-project dialog by driving its widgets directly and reading back what it reports
 * and stores. The fixture gives each test a fresh temporary location holding one folder, "Taken",
 * and writes that location into the shared configuration before a dialog is built, since the
 * dialog takes its starting location and its optional scan combos from there. Most checks run on a
 * dialog that is never shown; the Escape and picture tests need a running event loop. The
 * configuration, the language and the style sheet outlive a test, so tests that change them put
 * them back.
 */
#include "SavePrjDialog.h"
#include "SavePrjRules.h"

#include "NaloScanConfig.h"
#include "JsonConfig.h"
#include "NlComboBox.h"
#include "NlDefaultButton.h"
#include "NlSkin.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using prjdialog::NameProblem;

namespace {

// The value lands in the one configuration object that the dialog reads too, so it must be set
// before the dialog under test is constructed.
void setCommon(const QString& key, const QJsonValue& value)
{
    NaloScanConfig::jsonConfig().setValue(QStringLiteral("common"), key, value);
}

class SavePrjDialogTest : public ::testing::Test
{
protected:
    // The ASSERT macros end SetUp at the first failure, and the test body is then skipped, so no
    // test runs against a location that lacks "Taken". Resetting vsdkSwitch here keeps the scan
    // combos out of tests that do not ask for them.
    void SetUp() override
    {
        ASSERT_TRUE(location.isValid());
        ASSERT_TRUE(QDir(location.path()).mkdir(QStringLiteral("Taken")));
        setCommon(QStringLiteral("savePath"), location.path());
        setCommon(QStringLiteral("vsdkSwitch"), false);
    }

    // GoogleTest builds a new fixture object per test, so the folder is new each time and is
    // removed with the object. Folders a test creates inside it need no cleanup.
    QTemporaryDir location;
};

TEST_F(SavePrjDialogTest, NameTableDecidesTheTipAndTheCreateButton)
{
    const QString exists = QStringLiteral("“文件名”已存在，请重新输入");
    // The name column holds the trimmed text even for rejected input: " Taken " must come back as
    // "Taken", and it is the trimmed form that collides with the folder.
    const struct
    {
        QString typed;
        NameProblem problem;
        QString tip; // empty: hidden
        QString name;
    } cases[] = {
        {QStringLiteral("scan"), NameProblem::None, QString(), QStringLiteral("scan")},
        {QStringLiteral("b"), NameProblem::None, QString(), QStringLiteral("b")},
        {QStringLiteral("  my scan  "), NameProblem::None, QString(), QStringLiteral("my scan")},
        {QString(), NameProblem::Empty, QStringLiteral("文件名不能为空"), QString()},
        {QStringLiteral("    "), NameProblem::Empty, QStringLiteral("文件名不能为空"), QString()},
        {QStringLiteral("a:b"), NameProblem::BadCharacter, QStringLiteral("文件名包含特殊字符，请重新输入"), QStringLiteral("a:b")},
        {QStringLiteral("a/b"), NameProblem::BadCharacter, QStringLiteral("文件名包含特殊字符，请重新输入"), QStringLiteral("a/b")},
        {QStringLiteral("a?b"), NameProblem::BadCharacter, QStringLiteral("文件名包含特殊字符，请重新输入"), QStringLiteral("a?b")},
        {QStringLiteral(".."), NameProblem::BadCharacter, QStringLiteral("文件名包含特殊字符，请重新输入"), QStringLiteral("..")},
        {QStringLiteral("Taken"), NameProblem::FolderExists, exists, QStringLiteral("Taken")},
        {QStringLiteral(" Taken "), NameProblem::FolderExists, exists, QStringLiteral("Taken")},
    };
    // One dialog serves the whole table, so a row also proves that the previous row's tip,
    // property and button state were replaced.
    SavePrjDialog dialog(QStringLiteral("Project1"));
    for (const auto& c : cases) {
        dialog.nameEdit()->setText(c.typed);
        const bool error = c.problem != NameProblem::None;
        EXPECT_EQ(dialog.nameProblem(), c.problem) << c.typed.toStdString();
        EXPECT_EQ(dialog.createButton()->isEnabled(), !error) << c.typed.toStdString();
        EXPECT_EQ(dialog.nameEdit()->property("inputerror").toBool(), error) << c.typed.toStdString();
        // isHidden() reads the label's own flag. isVisible() would be false for each row here,
        // because the dialog itself is never shown.
        EXPECT_EQ(dialog.errorLabel()->isHidden(), !error) << c.typed.toStdString();
        if (error) {
            EXPECT_EQ(dialog.errorLabel()->text(), c.tip) << c.typed.toStdString();
        }
        EXPECT_EQ(dialog.prjName(), c.name);
        // The path is built even for a refused name; for empty input it is the location followed
        // by a bare slash.
        EXPECT_EQ(dialog.prjPath(), location.path() + QLatin1Char('/') + c.name);
    }
    // 33 characters cannot be typed: the 33rd is dropped.
    dialog.nameEdit()->clear();
    // Typing starts from the cleared, and therefore refused, field, so the enabled button below
    // also shows that the error state is left again once a valid name arrives.
    QTest::keyClicks(dialog.nameEdit(), QString(33, QLatin1Char('x')));
    EXPECT_EQ(dialog.prjName(), QString(32, QLatin1Char('x')));
    EXPECT_TRUE(dialog.createButton()->isEnabled());
}

TEST_F(SavePrjDialogTest, ProposedNameIsCheckedAndNeverNamesAnExistingFolder)
{
    // A proposal that names an existing folder starts with create disabled.
    SavePrjDialog dialog(QStringLiteral("Taken"));
    EXPECT_EQ(dialog.nameProblem(), NameProblem::FolderExists);
    EXPECT_FALSE(dialog.createButton()->isEnabled());
    // Another folder makes it usable again.
    QTemporaryDir other;
    // Changing the location must repeat the name check: "Taken" is unchanged, but no folder of
    // that name exists in the new place.
    dialog.setLocation(other.path());
    EXPECT_TRUE(dialog.createButton()->isEnabled());
    // An empty location is ignored, so the previous choice stays in the field.
    dialog.setLocation(QString()); // a cancelled folder choice
    EXPECT_EQ(dialog.locationEdit()->text(), QDir::toNativeSeparators(other.path()));

    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    // The digits are month, day, year, hour, minute and second, zero-padded: 03 04 2026 05 06 07.
    EXPECT_EQ(prjdialog::defaultName(now), QStringLiteral("Project03042026050607"));
    EXPECT_EQ(prjdialog::freeDefaultName(location.path(), now), QStringLiteral("Project03042026050607"));
    QDir(location.path()).mkdir(QStringLiteral("Project03042026050607"));
    QDir(location.path()).mkdir(QStringLiteral("Project03042026050607_(2)"));
    // The plain name counts as the first, so numbering starts at _(2). With the plain name and
    // _(2) both taken, the next free one is _(3).
    EXPECT_EQ(prjdialog::freeDefaultName(location.path(), now), QStringLiteral("Project03042026050607_(3)"));
}

TEST_F(SavePrjDialogTest, DefaultPathBoxStoresTheLocationAndIsRememberedForTheNextDialog)
{
    QTemporaryDir chosen;
    {
        SavePrjDialog dialog(QStringLiteral("scan"));
        EXPECT_FALSE(dialog.defaultPathBox()->isChecked());
        dialog.setLocation(chosen.path());
        // Clicking create accepts the dialog without exec(), so result() can be read straight
        // away.
        dialog.createButton()->click(); // box not ticked: nothing stored
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(NaloScanConfig::getSavePath(QString()), location.path());
    }
    {
        SavePrjDialog dialog(QStringLiteral("scan"));
        dialog.setLocation(chosen.path());
        dialog.defaultPathBox()->setChecked(true);
        dialog.createButton()->click();
        // Stored by the dialog, the path has native separators; the earlier comparison used the
        // plain form because SetUp had written it that way.
        EXPECT_EQ(NaloScanConfig::getSavePath(QString()), QDir::toNativeSeparators(chosen.path()));
    }
    SavePrjDialog next(QStringLiteral("scan"));
    EXPECT_TRUE(next.defaultPathBox()->isChecked());
    EXPECT_EQ(next.locationEdit()->text(), QDir::toNativeSeparators(chosen.path()));
    // Unticking takes effect at once, without pressing create. It also leaves the remembered flag
    // off, which SetUp does not reset and the first dialog of this test relies on.
    next.defaultPathBox()->setChecked(false);
    EXPECT_FALSE(SavePrjDialog::defaultPathChecked());
}

TEST_F(SavePrjDialogTest, EscapeCancels)
{
    SavePrjDialog dialog(QStringLiteral("scan"));
    // The zero timer fires once exec() has started its event loop, so the key reaches a dialog
    // that is already running. Sending it earlier would leave exec() waiting.
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST_F(SavePrjDialogTest, ScanCombosOnlyWithTheSwitchAndFeatureScanOffersFewerPatterns)
{
    EXPECT_EQ(SavePrjDialog(QStringLiteral("scan")).scanModeCombo(), nullptr);

    setCommon(QStringLiteral("vsdkSwitch"), true);
    // The hooks capture these locals by reference. They are declared before the dialog, so they
    // are destroyed after it.
    int scanType = 1;
    QVector<int> available{0, 1, 3, 4};
    QList<int> patterns;
    QStringList params;
    SavePrjDialog::ScanHooks hooks;
    hooks.setScanType = [&](int t) { scanType = t; };
    hooks.scanType = [&] { return scanType; };
    hooks.availablePatterns = [&] { return available; };
    hooks.setScanPattern = [&](int p) { patterns << p; };
    hooks.setScanPatternParam = [&](const QString& v) { params << v; };
    SavePrjDialog dialog(QStringLiteral("scan"), nullptr, hooks);
    ASSERT_NE(dialog.scanModeCombo(), nullptr);
    EXPECT_EQ(dialog.scanPatternCombo()->count(), 4);
    EXPECT_EQ(dialog.scanPatternCombo()->currentData().toInt(), 1);
    EXPECT_TRUE(patterns.isEmpty()); // an untouched dialog changes nothing

    // Reads the pattern numbers from the item data, since the item texts depend on the language.
    const auto ids = [&dialog] {
        QList<int> out;
        for (int i = 0; i < dialog.scanPatternCombo()->count(); ++i) {
            out << dialog.scanPatternCombo()->itemData(i).toInt();
        }
        return out;
    };
    // Row 1 is scan type 2. Of 0, 1, 3 and 4 only 0 and 4 stay on offer, so the selected pattern 1
    // is gone and the first remaining one, 0, takes over. It must be reported exactly once,
    // although the list is refilled.
    dialog.scanModeCombo()->setCurrentIndex(1);
    EXPECT_EQ(scanType, 2);
    EXPECT_EQ(ids(), (QList<int>{0, 4}));
    EXPECT_EQ(patterns, (QList<int>{0}));

    // Row 1 of the shortened list carries pattern 4: the hooks receive the item's number and not
    // its row, once as a number and once as text.
    dialog.scanPatternCombo()->setCurrentIndex(1);
    EXPECT_EQ(patterns.last(), 4);
    EXPECT_EQ(params.last(), QStringLiteral("4"));

    // With no pattern available, switching the mode empties the list and pattern 0 is reported.
    available.clear();
    dialog.scanModeCombo()->setCurrentIndex(0);
    EXPECT_EQ(dialog.scanPatternCombo()->count(), 0);
    EXPECT_EQ(patterns.last(), 0);
    EXPECT_EQ(params.last(), QStringLiteral("0"));
    setCommon(QStringLiteral("vsdkSwitch"), false);
}

TEST_F(SavePrjDialogTest, PicturesInChineseAndEnglish)
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/prjdialog"));
    QDir().mkpath(folder);
    // The sheet belongs to the application, so it is kept here and put back after the loop.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    setCommon(QStringLiteral("vsdkSwitch"), true);
    for (bool english : {false, true}) {
        // The language is switched before the dialog is built, so its texts are created in that
        // language. The name "Taken" makes the error label part of the picture.
        ASSERT_TRUE(nltest::useEnglish(english));
        SavePrjDialog dialog(QStringLiteral("Taken"));
        dialog.show();
        // Lets the pending show and layout events run before the texts are read and the window is
        // grabbed.
        QCoreApplication::processEvents();
        EXPECT_EQ(nltest::hasHan(dialog.errorLabel()->text()), !english);
        EXPECT_EQ(nltest::hasHan(dialog.createButton()->text()), !english);
        EXPECT_EQ(nltest::hasHan(dialog.scanPatternCombo()->itemText(0)), !english);
        EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(english ? QStringLiteral("savePrj_en.png")
                                                                      : QStringLiteral("savePrj_zh.png"))));
    }
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
    setCommon(QStringLiteral("vsdkSwitch"), false);
}

} // namespace
