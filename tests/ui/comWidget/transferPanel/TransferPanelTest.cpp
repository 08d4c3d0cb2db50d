// The transfer panel of the companion-device import, driven the way the
// import page drives it.
#include "UiLanguage.h"
#include "LogCapture.h"
#include "NlSkin.h"
#include "QUENDACommonProcessDialog.h"
#include "StripedProgressBar.h"
#include "TestSupport.h"
#include "TransferPanelRules.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using nltest::hasHan;

// Translations are looked up by context, so the import page's class name has to be given here for
// its strings to be found. Without a translator, or without an entry, the Chinese source comes
// back unchanged.
QString importText(const char* source)
{
    return QCoreApplication::translate("AndroidProjectManageWidget", source);
}

// What the import page does: the panel of type 0 with its title and cancel
// button, centred on the page and shown.
std::unique_ptr<QUENDACommonProcessDialog> startImport(QWidget* page)
{
    // The panel has two owners, the returned pointer and its parent page. Callers must let the
    // pointer go before the page, as they do by declaring it after the page; the other way round
    // it would be deleted twice.
    auto panel = std::make_unique<QUENDACommonProcessDialog>(0, importText("导入QUENDA工程"), QString(),
                                                              importText("取消"), QString(), page);
    panel->setValue(0);
    // For a 900 x 700 page and the 460 x 437 panel the centres are (449, 349) and (229, 218), so
    // the panel goes to (220, 131).
    panel->move(page->rect().center() - panel->rect().center());
    panel->show();
    return panel;
}

// One project of n copied: the load stage, the copy percentage, the result.
void importProject(QUENDACommonProcessDialog& panel, const QString& name, int index, int count, bool ok)
{
    // The stripe timer stops once the bar is full and setProgressVisible() does not start it
    // again, so each project has to start it anew.
    panel.animationTimer->stop();
    panel.animationTimer->start(100);
    panel.setProgressVisible(true);
    // The %1 stays in the text for the panel to fill with the result: "scan-2  %1  (2/3)" ends up
    // in the list as "scan-2  导入失败  (2/3)".
    panel.setItemFormat(name + QStringLiteral("  %1") + QStringLiteral("  (") + QString::number(index) +
                        QStringLiteral("/") + QString::number(count) + QStringLiteral(")"));
    // The project at index is still being copied, so index - 1 are done: the first of three shows
    // 0/3. arg() applies to the last literal only, so a percent sign in the name is left alone.
    panel.setTipText(importText("当前导入项目:") + name + QStringLiteral("  ") + importText("已完成") +
                     QStringLiteral(" %1/%2").arg(index - 1).arg(count));
    for (int percent : {20, 55, 100}) {
        panel.setValue(percent);
    }
    panel.slotTransferProjecFinished(ok);
}

// Counts the timers registered for the panel object itself. A QTimer registers under its own
// object, so animationTimer is not included. The dispatcher is that of the calling thread, so this
// must be called on the GUI thread.
int panelTimers(QObject* panel)
{
    return QAbstractEventDispatcher::instance()->registeredTimers(panel).size();
}

} // namespace

TEST(TransferPanelRules, ButtonsAndSizeByType)
{
    struct Case
    {
        int type;
        bool left;
        bool right;
        int height;
    };
    for (const Case& c : {Case{0, false, true, 437}, Case{1, true, true, 437}, Case{2, false, false, 407}}) {
        SCOPED_TRACE(c.type);
        const TransferPanelLayout rule = transferPanelLayout(c.type);
        EXPECT_EQ(rule.leftButton, c.left);
        EXPECT_EQ(rule.rightButton, c.right);
        EXPECT_EQ(rule.size, QSize(460, c.height));

        // The real panel is held against the same rule, so the layout function and the widget
        // cannot drift apart unnoticed.
        QUENDACommonProcessDialog panel(c.type, QStringLiteral("t"), QString(), QStringLiteral("r"),
                                        QStringLiteral("l"), nullptr);
        EXPECT_EQ(panel.size(), rule.size);
        EXPECT_EQ(panel.leftButton() != nullptr, c.left);
        EXPECT_EQ(panel.rightButton() != nullptr, c.right);
        // Holds for type 2 as well, which has no right button: the text is kept apart from the
        // button.
        panel.setRightText(QStringLiteral("确定"));
        EXPECT_EQ(panel.rightText(), QStringLiteral("确定"));
    }
    // A lower reading is ignored: 35 after 40 leaves 40, while 60 is taken.
    EXPECT_EQ(nextTransferProgress(40, 35), 40);
    EXPECT_EQ(nextTransferProgress(40, 60), 60);
}

TEST(TransferPanel, ImportListsResultsNewestFirstAndIgnoresEscape)
{
    QWidget page;
    page.resize(900, 700);
    page.show();
    auto panel = startImport(&page);
    EXPECT_EQ(panel->geometry().center(), page.rect().center());
    QSignalSpy closeClicks(panel.get(), &QUENDACommonProcessDialog::sigCloseClick);

    // The failure in the middle puts both result texts in the list and shows that the import goes
    // on after it.
    const bool results[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        importProject(*panel, QStringLiteral("scan-%1").arg(i + 1), i + 1, 3, results[i]);
    }
    ASSERT_EQ(panel->resultList()->count(), 3);
    EXPECT_EQ(panel->resultList()->item(0)->text(), QStringLiteral("scan-3  导入成功  (3/3)"));
    EXPECT_EQ(panel->resultList()->item(1)->text(), QStringLiteral("scan-2  导入失败  (2/3)"));
    EXPECT_EQ(panel->resultList()->item(2)->text(), QStringLiteral("scan-1  导入成功  (1/3)"));
    EXPECT_FALSE(panel->resultList()->item(1)->icon().isNull());

    // Escape, pressed and released on the focused panel, leaves it open.
    panel->setFocus();
    // sendEvent() delivers straight to the panel, so the outcome does not depend on which window
    // has the keyboard focus.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent escape(type, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &escape);
    }
    // This is the check that tells: a result of 0 is also what a rejected QDialog returns.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->result(), 0);

    // All done: the bar goes, the right button confirms and stays.
    panel->slotSelectedProjectTransferFinished();
    EXPECT_TRUE(panel->progressBar()->isHidden());
    EXPECT_EQ(panel->getValue(), 100);
    panel->setRightText(importText("确定"));
    // The right button only reports: closeResult becomes 1 and the signal goes out, but closing is
    // left to the owner. The left button, tested below, gives 2 and closes the panel itself.
    panel->rightButton()->click();
    EXPECT_EQ(closeClicks.count(), 1);
    EXPECT_EQ(panel->closeResult, 1);
    EXPECT_TRUE(panel->isVisible());
}

TEST(TransferPanel, LeftButtonClosesAndFreezesTheRightText)
{
    QUENDACommonProcessDialog panel(1, QStringLiteral("t"), QString(), QStringLiteral("取消"),
                                    QStringLiteral("后台"), nullptr);
    panel.show();
    QSignalSpy left(&panel, &QUENDACommonProcessDialog::sigLeftBtnClick);
    panel.leftButton()->click();
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(panel.closeResult, 2);
    EXPECT_FALSE(panel.isVisible());
    // After the left button the panel no longer takes a new right text, neither in its getter nor
    // on the button.
    panel.setRightText(QStringLiteral("确定"));
    EXPECT_EQ(panel.rightText(), QStringLiteral("取消"));
    EXPECT_EQ(panel.rightButton()->text(), QStringLiteral("取消"));
}

TEST(TransferPanel, StripesStopAtFullAndStayStoppedUntilTheOwnerRestarts)
{
    QUENDACommonProcessDialog panel(0, QStringLiteral("t"), QString(), QStringLiteral("取消"), QString(), nullptr);
    panel.animationTimer->start(100);
    panel.setProgressVisible(true);
    panel.setValue(100);
    // Cleared after setValue(100), so the message found below must have been logged during the
    // wait, while the timer was running.
    nltest::LogCapture::instance().clear();
    ASSERT_TRUE(nltest::waitUntil([&]() { return !panel.animationTimer->isActive(); }, 3000));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("timer stop"));
    // Showing the progress again is not enough to restart the stripes, which is why
    // importProject() starts the timer itself.
    panel.setProgressVisible(true);
    EXPECT_FALSE(panel.animationTimer->isActive());
}

// A worker hands the panel its progress source; the panel keeps one poll
// timer however often it is handed one, and the bar never moves backwards.
TEST(TransferPanel, ProgressFunctionFromAWorkerRunsOnOneTimer)
{
    QUENDACommonProcessDialog panel(0, QStringLiteral("t"), QString(), QStringLiteral("取消"), QString(), nullptr);
    panel.setProgressVisible(true);
    std::atomic<int> progress{40};
    std::atomic<bool> offGuiThread{false};
    const Qt::HANDLE gui = QThread::currentThreadId();
    // Only notes a call from the wrong thread; the flag is checked at the end. The worker hands
    // the function over, but the panel has to run it on the GUI thread.
    auto source = [&]() {
        if (QThread::currentThreadId() != gui) {
            offGuiThread = true;
        }
        return progress.load();
    };
    // The worker hands it over again while the panel polls the first one.
    std::atomic<bool> handedOver{false};
    std::thread worker([&]() {
        for (int i = 0; i < 3; ++i) {
            panel.setProgressFunc(source);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        handedOver = true;
    });
    // Waits for both conditions, so the timers are counted only after all three handovers, about
    // 450 ms in.
    const bool polled = nltest::waitUntil([&]() { return handedOver.load() && panel.getValue() == 40; }, 5000);
    // Joined before the assertion: a failing ASSERT returns at once, and destroying a thread that
    // is still joinable ends the whole program.
    worker.join();
    ASSERT_TRUE(polled);
    EXPECT_EQ(panelTimers(&panel), 1);

    // That nothing changes can only be seen by waiting a while. The step to 60 afterwards proves
    // that the panel was still polling and had turned down the 35.
    progress = 35;
    QTest::qWait(350);
    EXPECT_EQ(panel.getValue(), 40);
    progress = 60;
    ASSERT_TRUE(nltest::waitUntil([&]() { return panel.getValue() == 60; }, 3000));
    EXPECT_FALSE(offGuiThread);

    // Handed again on the GUI thread: still one timer.
    panel.setProgressFunc(source);
    EXPECT_EQ(panelTimers(&panel), 1);
}

TEST(TransferPanel, PicturesInBothLanguages)
{
    const QString folder = QStringLiteral(NALOSCAN_TRANSFER_PICTURES);
    QDir().mkpath(folder);
    const QString skin = NlSkin::apply(*qApp);
    ASSERT_FALSE(skin.isEmpty());
    // Chinese comes first, while no translator is installed. English is switched on before the
    // panel is built, because startImport() and importProject() translate their texts when they
    // are called.
    for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        SCOPED_TRACE(language.toStdString());
        if (language == QLatin1String("en_US")) {
            ASSERT_TRUE(nltest::useEnglish(true));
        }
        QWidget page;
        page.setObjectName(QStringLiteral("importPage"));
        page.setStyleSheet(QStringLiteral("QWidget#importPage{background-color: #2B2B2B;}"));
        page.resize(560, 520);
        page.show();
        auto panel = startImport(&page);
        // Three of four projects, the second one failed, and then a bar at 45 give a picture of an
        // import halfway through.
        for (int i = 0; i < 3; ++i) {
            importProject(*panel, QStringLiteral("scan-%1").arg(i + 1), i + 1, 4, i != 1);
        }
        panel->setProgressVisible(true);
        panel->setValue(45);
        QStringList shown{panel->tipLabel()->text(), panel->rightButton()->text()};
        for (int i = 0; i < panel->resultList()->count(); ++i) {
            shown << panel->resultList()->item(i)->text();
        }
        // Searches all levels below the panel, so labels without an accessor are covered too.
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            shown << label->text();
        }
        // Only English can be checked this way, as the Chinese texts are meant to contain Han
        // characters. The project names are plain ASCII, so any Han character found is an
        // untranslated text.
        if (language == QLatin1String("en_US")) {
            for (const QString& text : shown) {
                EXPECT_FALSE(hasHan(text)) << text.toStdString();
            }
        }
        EXPECT_TRUE(page.grab().save(folder + QStringLiteral("/transferpanel-%1.png").arg(language)));
    }
    // Translator and style sheet apply to the whole application and would carry over into later
    // tests.
    nltest::useEnglish(false);
    qApp->setStyleSheet(QString());
}
