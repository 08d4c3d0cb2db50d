/*
 * Drives the real settings dialog through its widgets and compares the result with the stored
 * configuration, the loaded translation and the restart steps. Questions to the user, the list of
 * graphics processors and the steps of a restart are replaced by recorders that give prepared
 * answers. The configuration and the current language are shared by the whole process, so the
 * fixture sets a known state before each test and returns to Chinese afterwards. Buttons are found
 * by the text they show, so a lookup has to use the language in force at that moment. Language
 * changes arrive as posted events, which the tests deliver themselves before they look at texts.
 */
#include "SettingDialog.h"

#include "AppRestart.h"
#include "CommonDialog.h"
#include "LanguageMgr.h"
#include "NaloScanConfig.h"
#include "NlComboBox.h"
#include "NlSkin.h"
#include "SwitchButton.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString langFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lang");
}

// The stored code and the loaded translation are separate states, and the dialog changes both.
// Setting them together keeps a test from starting with one language stored and another shown.
void useLanguage(const QString& code)
{
    NaloScanConfig::setLanguage(code);
    LanguageMgr::switchLanguage(code, QStringLiteral("NaloScan"), langFolder());
}

// Compares with the text now on the button, so after a language change the new wording has to be
// used. Returns null when no button matches and the first match when several do.
QPushButton* buttonWithText(QWidget& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// Records the questions of the dialog and answers them as told.
struct DialogPrompts
{
    // Read when the dialog asks, so a test can change the answer between two clicks.
    QString folder;
    bool restartAnswer = true;
    int restartAsked = 0;
    QStringList errors;
    QList<GpuInfo> gpus;
    // Counts how often the processor list is requested, which shows whether a dialog reads it
    // again.
    int gpusListed = 0;

    // The callbacks refer to this object, so it is declared before the dialog in each test and
    // outlives it.
    SettingDialog::Prompts prompts()
    {
        SettingDialog::Prompts p;
        p.chooseFolder = [this](QWidget*, const QString&) { return folder; };
        p.confirmRestart = [this] {
            ++restartAsked;
            return restartAnswer;
        };
        p.showError = [this](const QString& title, const QString& text) { errors << title + "|" + text; };
        p.gpuList = [this] {
            ++gpusListed;
            return gpus;
        };
        return p;
    }
};

// Replaces the restart's process steps for one test.
struct RestartRecorder
{
    QStringList steps;
    QString program;
    // Filled beforehand so that a start with no arguments can be told from no start at all.
    QStringList arguments{"unset"};

    // The steps are installed for the whole process, not for one dialog. While this object lives,
    // a restart is written down and the test program keeps running.
    RestartRecorder()
    {
        apprestart::Steps s;
        s.releaseInstance = [this] { steps << "release"; };
        s.quit = [this] { steps << "quit"; };
        s.startDetached = [this](const QString& p, const QStringList& a) {
            steps << "start";
            program = p;
            arguments = a;
            // Reports a successful start to the restart code.
            return true;
        };
        apprestart::setSteps(s);
    }
    // The installed steps point into this object, so they have to be removed before it is gone.
    ~RestartRecorder() { apprestart::resetSteps(); }
};

class SettingDialogTest : public ::testing::Test
{
protected:
    // The starting point of each test: Chinese, CPU calculation (mode 0), no chosen processor, a
    // project folder inside the temporary directory and mouse button setting 0. A test that needs
    // something else changes it before it creates the dialog.
    void SetUp() override
    {
        useLanguage(QStringLiteral("zh_CN"));
        NaloScanConfig::setLineCalculateMode1(0);
        NaloScanConfig::setCurSelectionGPUName(QString());
        NaloScanConfig::setSavePath(m_dir.file("projects"));
        NaloScanConfig::setMButtonKey(0);
    }
    // Some tests end in English, and the language would otherwise carry over to whatever runs
    // next.
    void TearDown() override { useLanguage(QStringLiteral("zh_CN")); }

    nltest::TempDir m_dir;
};

TEST_F(SettingDialogTest, LanguageSwitchesAtOnceAndCancelRestoresIt)
{
    DialogPrompts prompts;
    SettingDialog dialog(nullptr, prompts.prompts());
    auto* languages = dialog.findChild<nl::NlComboBox*>();
    ASSERT_TRUE(languages);
    // Searched by language code, which stays the same whatever language the list is shown in.
    const int english = languages->findData(QStringLiteral("en_US"));
    ASSERT_GE(english, 0) << "the English translation lies beside the test";
    EXPECT_EQ(languages->currentData().toString(), "zh_CN") << "the source language is offered";
    ASSERT_TRUE(buttonWithText(dialog, "保存"));

    // Choosing an entry is enough to store and load the language; Save is not clicked in this
    // test.
    languages->setCurrentIndex(english);
    // The new translation reaches the widgets through posted events. Until these are delivered,
    // the buttons keep their old texts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(NaloScanConfig::getLanguage("Auto"), "en_US");
    EXPECT_EQ(LanguageMgr::currentLanguage(), "en_US");
    EXPECT_TRUE(buttonWithText(dialog, "Save")) << "the dialog's own texts follow at once";
    EXPECT_FALSE(buttonWithText(dialog, "保存"));
    // The search covers labels on pages that are not in front too, so a text without a translation
    // fails here and is printed.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        EXPECT_FALSE(nltest::hasHan(label->text())) << label->text().toStdString();
    }

    QPushButton* cancel = buttonWithText(dialog, "Cancel");
    ASSERT_TRUE(cancel);
    cancel->click();
    // Cancel loads the old language again, which posts another round of events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(NaloScanConfig::getLanguage("Auto"), "zh_CN");
    EXPECT_EQ(LanguageMgr::currentLanguage(), "zh_CN");
    EXPECT_TRUE(buttonWithText(dialog, "保存"));
}

// Cancel without a language change leaves the translations alone.
TEST_F(SettingDialogTest, CancelWithoutLanguageChangeRetranslatesNothing)
{
    // Counts language events and returns false, so the dialog still handles them as usual. It is
    // declared before the dialog and so outlives the object it watches.
    struct LanguageChanges : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::LanguageChange ? 1 : 0;
            return false;
        }
    } changes;
    useLanguage(QStringLiteral("en_US")); // one with a translation to reload
    DialogPrompts prompts;
    SettingDialog dialog(nullptr, prompts.prompts());
    // Delivers the events left over from useLanguage before the filter is installed; otherwise
    // they would be counted as caused by Cancel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    dialog.installEventFilter(&changes);
    QPushButton* cancel = buttonWithText(dialog, "Cancel");
    ASSERT_TRUE(cancel);
    cancel->click();
    // An event posted by Cancel would still be waiting at this point, and the count of 0 would
    // mean nothing without delivering it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(LanguageMgr::currentLanguage(), "en_US");
}

TEST_F(SettingDialogTest, ProjectFolderMustTakeAFile)
{
    DialogPrompts prompts;
    SettingDialog dialog(nullptr, prompts.prompts());
    // value(0) gives null for an empty list, so a missing field ends in the assertion below.
    auto* field = dialog.findChildren<QLineEdit*>().value(0);
    ASSERT_TRUE(field);
    QPushButton* change = buttonWithText(dialog, "修改");
    ASSERT_TRUE(change);
    // The folder in force when the dialog opened; both the refusal and Cancel have to come back to
    // it.
    const QString stored = NaloScanConfig::getSavePath(QString());

    // Refused, with a message, even for root: the folder's parent is a file.
    ASSERT_TRUE(nltest::writeAll(m_dir.file("plain"), "x"));
    prompts.folder = m_dir.file("plain/projects");
    // A text that is never stored, so the check after the refusal shows that the field was reset
    // to the stored folder.
    field->setText("typed");
    change->click();
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.errors.first(), "错误提示|保存路径没有访问权限，请更换保存路径后保存 ");
    EXPECT_EQ(NaloScanConfig::getSavePath(QString()), stored);
    EXPECT_EQ(field->text(), stored);

    // Accepted and stored at once; Cancel puts the folder of the opening back.
    prompts.folder = m_dir.file("good");
    ASSERT_TRUE(QDir().mkpath(prompts.folder));
    change->click();
    // Still the one error from the refusal above, so the accepted folder raised none.
    EXPECT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(NaloScanConfig::getSavePath(QString()), prompts.folder);
    EXPECT_EQ(field->text(), prompts.folder);
    buttonWithText(dialog, "取消")->click();
    EXPECT_EQ(NaloScanConfig::getSavePath(QString()), stored);
}

TEST_F(SettingDialogTest, WithoutProcessorsOnlyCpuIsOffered)
{
    // GPU mode is stored although no processor will be listed, so the dialog has to fall back to
    // CPU by itself.
    NaloScanConfig::setLineCalculateMode1(1);
    DialogPrompts prompts; // no graphics processor
    SettingDialog dialog(nullptr, prompts.prompts());
    auto radios = dialog.findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_TRUE(radios[0]->isChecked());
    EXPECT_FALSE(radios[1]->isEnabled());
    EXPECT_TRUE(radios[1]->text().contains("未找到符合要求的显卡"));

    // Saving stores the fallback, which turns the mode from 1 into 0 without a question about
    // restarting.
    buttonWithText(dialog, "保存")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.restartAsked, 0);
    EXPECT_EQ(NaloScanConfig::getLineCalculateMode1(-1), 0);

    // The program's own processor list on a machine without a supported
    // graphics driver, as on the test machines: CPU only.
    if (!QDir(QStringLiteral("/proc/driver/nvidia/gpus")).exists()) {
        // Built without prompts, so it uses the program's own processor list.
        SettingDialog plain;
        EXPECT_FALSE(plain.findChildren<QRadioButton*>().value(1)->isEnabled());
    }
}

TEST_F(SettingDialogTest, StoredGpuModeSelectsAProcessorWithoutAskingToRestart)
{
    NaloScanConfig::setLineCalculateMode1(1);
    // A name that is not in the list below; the first processor, "GPU A", takes its place as soon
    // as the dialog opens.
    NaloScanConfig::setCurSelectionGPUName("gone");
    DialogPrompts prompts;
    prompts.gpus = {{0, "GPU A"}, {1, "GPU B"}};
    SettingDialog dialog(nullptr, prompts.prompts());
    // Set by opening the dialog with GPU mode stored, before anything is clicked.
    EXPECT_TRUE(dialog.accelerationTouched());
    EXPECT_EQ(NaloScanConfig::getCurSelectionGPUName(QString()), "GPU A") << "stored at once";

    buttonWithText(dialog, "保存")->click();
    // The mode was GPU before and after, so saving the replaced name does not ask for a restart.
    EXPECT_EQ(prompts.restartAsked, 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The driver's list is read once per dialog, however often GPU is chosen.
    auto radios = dialog.findChildren<QRadioButton*>();
    // Going to CPU and back chooses GPU a second time, which would raise the count if the list
    // were read again.
    radios.value(0)->setChecked(true);
    radios.value(1)->setChecked(true);
    EXPECT_EQ(prompts.gpusListed, 1);
}

// Switching CPU -> GPU asks to restart. Declining keeps the dialog open with
// nothing stored; confirming stores the mode and restarts only when the
// project was saved or nothing needed saving.
TEST_F(SettingDialogTest, RestartFollowsOnlyAConfirmedAndSafeSave)
{
    using A = settingrules::SaveAnswer;
    struct Case
    {
        const char* name;
        bool confirm;
        // What the hook for saving the project reports. In the declined row it plays no part,
        // since the hook must not be called there.
        A answer;
        bool restarts;
    };
    const Case cases[] = {
        {"declined", false, A::Saved, false},
        {"nothing to save", true, A::NothingToSave, true},
        {"saved", true, A::Saved, true},
        {"discarded", true, A::Discarded, true},
        {"save failed", true, A::SaveFailed, false},
        {"prompt dismissed", true, A::Dismissed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier row may have stored GPU mode. Without going back to 0, choosing GPU would be
        // no change and no question would follow.
        NaloScanConfig::setLineCalculateMode1(0);
        RestartRecorder restart;
        DialogPrompts prompts;
        prompts.gpus = {{0, "GPU A"}};
        prompts.restartAnswer = c.confirm;
        SettingDialog dialog(nullptr, prompts.prompts());
        int asked = 0;
        dialog.setSaveBeforeRestart([&] {
            ++asked;
            return c.answer;
        });
        QSignalSpy scheduled(&dialog, &SettingDialog::sigRestartScheduled);
        QSignalSpy cancelled(&dialog, &SettingDialog::sigRestartCancelled);
        dialog.findChildren<QRadioButton*>().value(1)->setChecked(true);
        NaloScanConfig::setMButtonKey(0);
        // An unrelated setting changed from 0 to 1 in the same dialog, to show that declining the
        // restart holds back the other edits too.
        dialog.findChildren<nl::NlComboBox*>().value(1)->setCurrentIndex(1);

        buttonWithText(dialog, "保存")->click();
        EXPECT_EQ(prompts.restartAsked, 1);
        if (!c.confirm) {
            EXPECT_EQ(dialog.result(), 0) << "the dialog stays open";
            EXPECT_EQ(NaloScanConfig::getLineCalculateMode1(-1), 0);
            EXPECT_EQ(NaloScanConfig::getMButtonKey(-1), 0) << "nothing is stored";
            EXPECT_EQ(asked, 0);
        } else {
            // With the restart confirmed, the settings are stored even when the project could not
            // be saved; the restart alone is called off.
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(NaloScanConfig::getLineCalculateMode1(-1), 1);
            EXPECT_EQ(NaloScanConfig::getCurSelectionGPUName(QString()), "GPU A");
            EXPECT_EQ(NaloScanConfig::getMButtonKey(-1), 1);
            EXPECT_EQ(asked, 1);
        }
        EXPECT_EQ(scheduled.count(), c.restarts ? 1 : 0);
        // A confirmed question ends in exactly one of the two signals, a declined one in neither.
        // For example, "save failed" gives 0 scheduled and 1 cancelled.
        EXPECT_EQ(cancelled.count(), c.confirm && !c.restarts ? 1 : 0);

        // The restart runs from a 500 ms timer after the dialog has gone.
        EXPECT_TRUE(restart.steps.isEmpty());
        QElapsedTimer clock;
        clock.start();
        // When no restart is expected, the wait of 800 ms runs past the 500 ms timer, so an
        // unwanted restart would still be caught.
        nltest::waitUntil([&] { return !restart.steps.isEmpty(); }, c.restarts ? 3000 : 800);
        if (c.restarts) {
            // The clock starts a little after the click that set the timer, so slightly less than
            // 500 ms has to be accepted.
            EXPECT_GE(clock.elapsed(), 450);
            // The order matters as well as the set: the running instance is released before the
            // new process is started.
            EXPECT_EQ(restart.steps, (QStringList{"release", "quit", "start"}));
            EXPECT_EQ(restart.program, QCoreApplication::applicationFilePath());
            EXPECT_TRUE(restart.arguments.isEmpty());
        } else {
            EXPECT_TRUE(restart.steps.isEmpty());
        }
    }
}

TEST_F(SettingDialogTest, TabsShowTheirPage)
{
    DialogPrompts prompts;
    SettingDialog dialog(nullptr, prompts.prompts());
    // Widgets in a window that is not shown count as invisible, so the visibility checks below
    // need this.
    dialog.show();
    auto tabs = dialog.findChildren<SwitchButton*>(QStringLiteral("settingSwitch"));
    ASSERT_EQ(tabs.size(), 3);
    QLineEdit* field = dialog.findChildren<QLineEdit*>().value(0);
    QPushButton* benchmark = dialog.findChild<QPushButton*>(QStringLiteral("benchmarkCheck"));
    // Page 0 comes last, so it is reached by a click from another page and not just by opening the
    // dialog.
    for (int page : {1, 2, 0}) {
        tabs[page]->click();
        EXPECT_EQ(dialog.currentPage(), page);
        for (int i = 0; i < 3; ++i) {
            // Exactly one tab may be marked as chosen, so the one left behind has to be cleared.
            EXPECT_EQ(tabs[i]->choose(), i == page);
        }
        // The folder field identifies page 1 and the performance button page 2; on page 0 both
        // have to be hidden.
        EXPECT_EQ(field->isVisible(), page == 1);
        EXPECT_EQ(benchmark->isVisible(), page == 2);
    }
}

QPushButton* benchmark(SettingDialog& dialog)
{
    return dialog.findChild<QPushButton*>(QStringLiteral("benchmarkCheck"));
}

// The test runs over the settings, which stay open with their edits; a
// finished test is recorded and its grade shows on the performance page.
TEST_F(SettingDialogTest, PerformanceCheckRunsOverTheOpenSettings)
{
    useLanguage(QStringLiteral("zh_CN"));
    for (const bool finished : {false, true}) {
        // The configuration outlives the loop, so flag and grade are cleared before each round.
        NaloScanConfig::setEnvironmentCheckFlag(false);
        NaloScanConfig::setEnvironmentCheckResult(0);
        DialogPrompts prompts;
        // Gives the dialog a parent of its own, so the check below can tell whether the test was
        // opened over the dialog or over its owner.
        QWidget owner;
        SettingDialog dialog(&owner, prompts.prompts());
        QWidget* checkParent = nullptr;
        dialog.setPerformanceCheck([&](QWidget* parent) {
            checkParent = parent;
            EXPECT_TRUE(dialog.isVisible()) << "the settings stay under the test";
            if (finished) {
                NaloScanConfig::setEnvironmentCheckResult(2); // what the test dialog stores
            }
            return finished;
        });
        dialog.show();
        dialog.findChildren<SwitchButton*>(QStringLiteral("settingSwitch"))[2]->click();
        benchmark(dialog)->click();
        EXPECT_EQ(checkParent, &dialog);
        // The replaced check does not touch this flag, so the dialog has to set it, and just for a
        // finished test.
        EXPECT_EQ(NaloScanConfig::getEnvironmentCheckFlag(), finished);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0) << "the dialog's run goes on";
        QString pageText;
        // Gathers the labels beside the button, where the grade 2 has to appear as "良好" once the
        // test has finished.
        for (const QLabel* label : benchmark(dialog)->parentWidget()->findChildren<QLabel*>()) {
            pageText += label->text();
        }
        EXPECT_EQ(pageText.contains(QStringLiteral("良好")), finished);
    }
}

// The program's own restart question (its one button, or closed by Escape):
// only the button confirms.
TEST_F(SettingDialogTest, DefaultRestartQuestionFollowsTheButtonClicked)
{
    useLanguage(QStringLiteral("zh_CN"));
    // The real question, which the other tests replace with a prepared answer.
    const auto confirm = SettingDialog::defaultPrompts().confirmRestart;
    for (const bool click : {true, false}) {
        int answered = 0;
        QTimer answer;
        // The question is modal and does not return until it is closed, so the answer has to come
        // from a timer that fires while it is open.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CommonDialog*>(QApplication::activeModalWidget());
            // The timer can fire before the question is open; the next tick tries again.
            if (dialog == nullptr) {
                return;
            }
            ++answered;
            QPushButton* restart = buttonWithText(*dialog, QStringLiteral("立即重启"));
            ASSERT_NE(restart, nullptr);
            if (click) {
                restart->click();
            } else {
                dialog->reject();
            }
        });
        answer.start(20);
        EXPECT_EQ(confirm(), click);
        // Exactly one dialog was answered, so the result does not come from a question that never
        // appeared.
        EXPECT_EQ(answered, 1);
    }
}

// The three pages in Chinese and in English, for a person to look at.
TEST_F(SettingDialogTest, PicturesOfThePages)
{
    const QString folder = QStringLiteral(NALOSCAN_SETTINGS_PICTURES);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The skin is applied to the whole application, so the old sheet is kept and put back at the
    // end for the tests that follow.
    const QString oldSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    // Gives the performance page a grade to show in the pictures.
    NaloScanConfig::setEnvironmentCheckResult(2);
    for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        useLanguage(language);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        DialogPrompts prompts;
        SettingDialog dialog(nullptr, prompts.prompts());
        dialog.show();
        auto tabs = dialog.findChildren<SwitchButton*>(QStringLiteral("settingSwitch"));
        for (int page = 0; page < 3; ++page) {
            tabs[page]->click();
            // Lets the page change and the pending repaints take effect before the picture is
            // taken.
            QCoreApplication::processEvents();
            // For example, the first Chinese page is stored as settings-zh_CN-0.png.
            const QString path = QStringLiteral("%1/settings-%2-%3.png").arg(folder, language).arg(page);
            EXPECT_TRUE(dialog.grab().save(path)) << path.toStdString();
        }
    }
    // SetUp does not reset this value, so it is cleared here.
    NaloScanConfig::setEnvironmentCheckResult(0);
    qApp->setStyleSheet(oldSheet);
}

} // namespace
