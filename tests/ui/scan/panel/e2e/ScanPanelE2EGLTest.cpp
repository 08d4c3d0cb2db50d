// The scan panel end to end in the program's main window under Xvfb: the
// real camera manager on the default simulated scanner (data/devices beside
// the program), the scan manager, a new project made through the
// save-project dialog, then a whole scan driven by the panel's own buttons
// and the window's keys (Space, Return, Esc), a continue into that scan and
// a second scan cancelled from pause. After every step one table row holds
// visible, enabled and checked of actions 800-805 and of the buttons of the
// panel and of the compact strip. Pictures of the panel in each state, in
// Chinese and in English, go to bin/artefacts/scanpanele2e.
#include "CameraManager.h"
#include "CommonDialog.h"
#include "ComboBoxButton.h"
#include "KxError.h"
#include "KxSim.h"
#include "MainActionIds.h"
#include "NlComboBox.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NlApplication.h"
#include "NlDefaultButton.h"
#include "NlMainWindow.h"
#include "NlProcessDialog.h"
#include "ProjectPropertyId.h"
#include "SavePrjDialog.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "ScanSimplePanel.h"
#include "ScanSimpleWidget.h"
#include "ScanSubProject.h"
#include "SwitchButton.h"
#include "UiLanguage.h"
#include "WaitingDialog.h"
#include "AppContext.h"

#include "SimDeviceText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace nlaction;

namespace {

constexpr const char* kSerial = "SIM20240100010L11";
constexpr const char* kOtherSerial = "SIM20240100010A31";
const int kScanActions[] = {ACTION_SCAN_PREVIEW, ACTION_SCAN_START,    ACTION_SCAN_END,
                            ACTION_SCAN_CANCEL,  ACTION_SCAN_CONTINUE, ACTION_SCAN_SWITCH};

QString shotFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/scanpanele2e");
    QDir().mkpath(folder);
    return folder;
}

std::string property(const std::shared_ptr<nl::ScanSubProject>& sub, int id)
{
    std::string value;
    sub->getProperty(id, value);
    return value;
}

QStringList foldersBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(folder).relativeFilePath(it.next());
    }
    out.sort();
    return out;
}

// Every text a user reads on the widget and its children that still holds
// a Han character: labels, buttons and every combo entry.
QStringList untranslated(QWidget* root)
{
    QStringList out;
    if (root == nullptr) {
        return out;
    }
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        QStringList texts;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            texts << button->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i) {
                texts << combo->itemText(i);
            }
        }
        for (const QString& t : texts) {
            if (nltest::hasHan(t)) {
                out << w->metaObject()->className() + QStringLiteral(" ") + w->objectName() + QStringLiteral(": ") + t;
            }
        }
    }
    return out;
}

// One letter per flag: upper case true, lower case false; in the expected
// rows '*' leaves a flag open and '-' marks a flag the item does not have.
QString flags(bool visible, bool enabled, bool checked, bool checkable = true)
{
    QString s;
    s += visible ? QLatin1Char('V') : QLatin1Char('v');
    s += enabled ? QLatin1Char('E') : QLatin1Char('e');
    s += checkable ? (checked ? QLatin1Char('C') : QLatin1Char('c')) : QLatin1Char('-');
    return s;
}

bool rowMatches(const QString& expected, const QString& actual)
{
    if (expected.size() != actual.size()) {
        return false;
    }
    for (int i = 0; i < expected.size(); ++i) {
        if (expected[i] != QLatin1Char('*') && expected[i] != actual[i]) {
            return false;
        }
    }
    return true;
}

class ScanPanelE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { NlApplication::applyLook(*qApp, QString()); }

    void SetUp() override
    {
        kx::sim::reset((QCoreApplication::applicationDirPath() + QStringLiteral("/devices")).toStdString());
        const std::vector<std::string> known = kx::sim::knownDevices();
        ASSERT_NE(std::find(known.begin(), known.end(), kSerial), known.end()) << "the default scanner is missing";
        // Unplugged first: the window starts without a scanner.
        ASSERT_EQ(kx::sim::unplugDevice(kSerial), kx::ErrorCode::Ok);
        ScanManager::setCurrentScanSubProject(nullptr);
        NaloScanConfig::setChoosePrjSavePath(true);
        NaloScanConfig::setSavePath(m_projectDir.path());

        m_camera = std::make_unique<CameraManager>();
        m_camera->setCameraParamDir(m_paramDir.pathStd(), 0);
        m_scan = std::make_shared<ScanManager>(m_camera.get());
        m_scan->setProjectManagers(&m_projects, nullptr, [] { return 1; });
        appctx::Managers managers;
        managers.camera = m_camera.get();
        managers.scan = m_scan.get();
        managers.workProjects = &m_projects;
        managers.projectMode = [] { return 1; };
        appctx::setManagers(managers);

        NlMainWindowServices services;
        services.cameraManager = m_camera.get();
        services.scanManager = m_scan.get();
        services.scanManagerWeak = m_scan;
        services.currentProjectManager = [this] { return &m_projects; };
        services.workProjectManager = [this] { return &m_projects; };
        services.globalMarkerProjectManager = [] { return static_cast<NaloProjectManager*>(nullptr); };
        services.scanType = [this] { return m_scanType; };
        services.setScanType = [this](int type) { m_scanType = type; };
        m_window = std::make_unique<NlMainWindow>(services);
        m_window->resize(1400, 800);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
        m_panel = m_window->scanPanel();
        ASSERT_NE(m_panel, nullptr);
        // The panel reads the application's scan type through the window.
        EXPECT_EQ(m_panel->scanType(), m_scanType)
            << "the main window does not hand its scan type to the panel (ScanPanel::setScanTypeAccess)";
        if (m_panel->scanType() != m_scanType) {
            m_panel->setScanTypeAccess([this] { return m_scanType; }, [this](int type) { m_scanType = type; });
        }
        m_strip = m_window->findChild<ScanSimpleWidget*>();
        ASSERT_NE(m_strip, nullptr) << "the compact strip is missing";

        QObject::connect(m_scan.get(), &ScanManager::sigScanFrameCount, m_window.get(), [this](int count, bool show) {
            if (show && count > 0) {
                m_lastCount = count;
            }
        });
        // Messages nobody asked for are closed and remembered (a waiting or
        // progress dialog ends by itself; the save-project dialog is answered
        // below).
        m_watch.setInterval(100);
        QObject::connect(&m_watch, &QTimer::timeout, m_window.get(), [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || qobject_cast<WaitingDialog*>(modal) != nullptr ||
                qobject_cast<NlProcessDialog*>(modal) != nullptr || qobject_cast<SavePrjDialog*>(modal) != nullptr) {
                return;
            }
            QStringList texts;
            for (QLabel* l : modal->findChildren<QLabel*>()) {
                texts << l->text();
            }
            auto* question = qobject_cast<CommonDialog*>(modal);
            if (question != nullptr && m_questionsToConfirm > 0) {
                // An expected question, confirmed with its right button.
                --m_questionsToConfirm;
                m_confirmed << texts.join(QLatin1Char('|'));
                if (auto* confirm = question->findChild<NlDefaultButton*>()) {
                    confirm->click();
                    return;
                }
            }
            m_unexpected << modal->metaObject()->className() + QStringLiteral(": ") + texts.join(QLatin1Char('|'));
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        });
        m_watch.start();
    }

    void TearDown() override
    {
        m_watch.stop();
        nltest::useEnglish(false);
        m_window.reset();
        appctx::clearManagers();
        m_scan.reset();
        m_camera.reset();
        m_projects.closeProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kx::sim::reset(m_emptyDir.pathStd());
        ScanManager::setCurrentScanSubProject(nullptr);
        NaloScanConfig::setChoosePrjSavePath(false);
    }

    int state() const { return m_scan->currentState(); }
    bool waitState(int wanted, int ms = 15000)
    {
        return nltest::waitUntil([&] { return state() == wanted; }, ms);
    }
    // Posted events (layouts, texts, paints) are handled; nothing waits
    // for time to pass.
    static void flush()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // A click on one of the panel's buttons (the control part of start and
    // continue); false when the button cannot be clicked.
    bool clickPanel(int id)
    {
        QPushButton* button = m_panel->scanButton(id);
        if (button == nullptr || !button->isVisibleTo(m_panel) || !button->isEnabled()) {
            ADD_FAILURE() << "the panel's button of action " << id << " cannot be clicked";
            return false;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // A key pressed in the main window, as a user presses it anywhere.
    void press(Qt::Key key)
    {
        QApplication::setActiveWindow(m_window.get());
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : m_window.get();
        QTest::keyClick(target, key);
    }

    // Frames come from the scanner (the count the frame-rate text reads).
    bool framesArrive()
    {
        const int before = m_camera->getFrameErrorState();
        return nltest::waitUntil([&] { return m_camera->getFrameErrorState() > before; }, 8000);
    }

    // The scan takes more frames than it had (the count the panel shows).
    bool scanGoesOn()
    {
        const int before = m_lastCount;
        return nltest::waitUntil([&] { return m_lastCount > before; }, 15000);
    }

    // Actions 800-805, then the panel's and the strip's buttons in the
    // order preview, cancel, start, continue, end.
    QString looks() const
    {
        QStringList parts;
        for (int id : kScanActions) {
            QAction* a = m_window->action(id);
            parts << (a == nullptr ? QStringLiteral("xxx")
                                   : flags(a->isVisible(), a->isEnabled(), a->isChecked(), a->isCheckable()));
        }
        QStringList panel;
        for (int id : {ACTION_SCAN_PREVIEW, ACTION_SCAN_CANCEL, ACTION_SCAN_START, ACTION_SCAN_CONTINUE,
                       ACTION_SCAN_END}) {
            QPushButton* b = m_panel->scanButton(id);
            bool checked = false;
            bool checkable = true;
            if (auto* s = qobject_cast<SwitchButton*>(b)) {
                checked = s->choose();
            } else if (id == ACTION_SCAN_START) {
                checked = b->parentWidget()->property("isChecked").toBool();
            } else {
                checkable = false;
            }
            panel << flags(b->isVisibleTo(m_panel) && b->parentWidget()->isVisibleTo(m_panel), b->isEnabled(),
                           checked, checkable);
        }
        QStringList strip;
        const auto compact = [&](SwitchButton* b) { return flags(b->isVisibleTo(m_strip), b->isEnabled(), b->choose()); };
        strip << compact(m_strip->previewButton()) << compact(m_strip->cancelButton());
        strip << flags(m_strip->startButton()->isVisibleTo(m_strip), m_strip->startButton()->ctrlButton()->isEnabled(),
                       m_strip->startButton()->property("isChecked").toBool());
        strip << flags(m_strip->continueButton()->isVisibleTo(m_strip),
                       m_strip->continueButton()->ctrlButton()->isEnabled(), false, false);
        strip << compact(m_strip->endButton());
        return parts.join(QLatin1Char(' ')) + QStringLiteral(" | ") + panel.join(QLatin1Char(' ')) +
               QStringLiteral(" | ") + strip.join(QLatin1Char(' '));
    }

    // One row of the table: the looks against the expected ones, once the
    // panel has caught up (at most waitMs).
    void row(const char* step, const QString& expected, int waitMs = 3000)
    {
        nltest::waitUntil([&] { return rowMatches(expected, looks()); }, waitMs);
        const QString actual = looks();
        m_rows << QStringLiteral("%1: %2").arg(QLatin1String(step), actual);
        std::cout << "looks " << m_rows.last().toStdString() << std::endl;
        EXPECT_TRUE(rowMatches(expected, actual)) << "after " << step << "\n  expected " << expected.toStdString()
                                                  << "\n  actual   " << actual.toStdString();
    }

    // The widget's picture in Chinese and in English; in English none of
    // the texts of the panel and the strip may be left in Chinese.
    void shot(QWidget* widget, const QString& name)
    {
        flush();
        EXPECT_TRUE(widget->grab().save(shotFolder() + QStringLiteral("/%1_zh.png").arg(name)));
        ASSERT_TRUE(nltest::useEnglish(true));
        flush();
        EXPECT_TRUE(widget->grab().save(shotFolder() + QStringLiteral("/%1_en.png").arg(name)));
        const QStringList left = untranslated(m_panel) + untranslated(m_strip);
        EXPECT_TRUE(left.isEmpty()) << name.toStdString() << ": " << left.join(QStringLiteral("\n")).toStdString();
        nltest::useEnglish(false);
        flush();
    }

    // The new project through the window's new-project command and its
    // dialog: the name typed, the location the test's folder.
    void newProjectThroughTheDialog(const QString& name)
    {
        bool answered = false;
        QTimer answer;
        answer.setInterval(50);
        QObject::connect(&answer, &QTimer::timeout, m_window.get(), [&] {
            auto* dialog = qobject_cast<SavePrjDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || answered) {
                return;
            }
            answered = true;
            answer.stop();
            EXPECT_FALSE(dialog->nameEdit()->text().isEmpty()) << "no proposed name";
            EXPECT_TRUE(dialog->createButton()->isEnabled()) << "the proposed name is refused";
            dialog->grab().save(shotFolder() + QStringLiteral("/saveproject_zh.png"));
            if (nltest::useEnglish(true)) {
                QCoreApplication::processEvents();
                dialog->grab().save(shotFolder() + QStringLiteral("/saveproject_en.png"));
                const QStringList left = untranslated(dialog);
                EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral("\n")).toStdString();
                // A dialog opened in English: the longer texts fit their labels.
                SavePrjDialog english(dialog->nameEdit()->text(), m_window.get());
                english.show();
                QCoreApplication::processEvents();
                english.grab().save(shotFolder() + QStringLiteral("/saveproject_opened_en.png"));
                for (QLabel* label : english.findChildren<QLabel*>()) {
                    if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty()) {
                        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                            << "cut in English: " << label->text().toStdString();
                    }
                }
                english.close();
                nltest::useEnglish(false);
                QCoreApplication::processEvents();
            }
            dialog->setLocation(m_projectDir.path());
            dialog->nameEdit()->setText(name);
            dialog->updateErrorTip();
            EXPECT_TRUE(dialog->createButton()->isEnabled()) << "a fresh name is refused";
            QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        });
        answer.start();
        QAction* create = m_window->action(ACTION_FILE_NEW_PROJECT);
        ASSERT_NE(create, nullptr);
        create->trigger();
        EXPECT_TRUE(answered) << "action 101 (new project) did not bring the save-project dialog: the window "
                                 "does not connect it to NlMainWindow::onNewActionTriggered";
        if (!answered) {
            // The rest of the road through the command itself.
            m_window->onNewActionTriggered();
            EXPECT_TRUE(answered) << "the save-project dialog did not come";
        }
    }

    // The one scan sub-project of the project file as it is on disk, and
    // how many the file lists.
    std::shared_ptr<nl::ScanSubProject> storedScan(int* count)
    {
        std::shared_ptr<nl::NaloProject> reopened;
        EXPECT_EQ(nl::NaloProject::open(m_projects.projectFilePath().toStdString(), reopened), 0);
        std::shared_ptr<nl::ScanSubProject> found;
        *count = 0;
        if (reopened) {
            for (const auto& child : reopened->children()) {
                if (auto s = std::dynamic_pointer_cast<nl::ScanSubProject>(child)) {
                    found = s;
                    ++*count;
                }
            }
        }
        return found;
    }

    nltest::TempDir m_emptyDir;
    nltest::TempDir m_deviceDir;
    nltest::TempDir m_paramDir;
    nltest::TempDir m_projectDir;
    NaloProjectManager m_projects;
    std::unique_ptr<CameraManager> m_camera;
    std::shared_ptr<ScanManager> m_scan;
    std::unique_ptr<NlMainWindow> m_window;
    ScanPanel* m_panel = nullptr;
    ScanSimpleWidget* m_strip = nullptr;
    // The scan type the window hands the panel.
    int m_scanType = 2;
    int m_lastCount = 0;
    QTimer m_watch;
    QStringList m_unexpected;
    // Questions the watch confirms (the next ones that come up), and their texts.
    int m_questionsToConfirm = 0;
    QStringList m_confirmed;
    QStringList m_rows;
};

// Expected looks after each step, from the scan actions' rules: actions
// 800 801 802 803 804 805 | panel preview cancel start continue end |
// strip preview cancel start continue end.
const QString kDisconnected = QStringLiteral("Vec Vec Vec vec v** **- | Vec v** Vec v*- Vec | Vec v** Vec v*- Vec");
const QString kIdle = QStringLiteral("VEc Vec Vec v** *** **- | VEc v** **c **- Vec | VEc v** **c **- Vec");
const QString kPreview = QStringLiteral("veC VEc Vec VE* v** **- | v** VE* VEc v*- Vec | v** VE* VEc v*- Vec");
const QString kScanning = QStringLiteral("veC VEC VEc VE* v** **- | v** VE* VEC v*- VEc | v** VE* VEC v*- VEc");
const QString kPaused = QStringLiteral("veC VEc VEc VE* v** **- | v** VE* VEc v*- VEc | v** VE* VEc v*- VEc");
// Idle with the finished scan shown: its model, once loaded, offers the
// continue in place of the start (action 801 hidden, 804 shown).
const QString kOffered = QStringLiteral("VEc vec Vec v** VE* **- | VEc v** v*c VE- Vec | VEc v** v*c VE- Vec");
// Loading and drawing the finished scan's model may take long under the
// sanitizers.
constexpr int kModelShownMs = 60000;

class ScanPanelRoad : public ScanPanelE2E
{
protected:
    // The whole road with the scanner of this serial (unplugged until the
    // window stands); pictures named with the prefix.
    void road(const std::string& serial, const QString& prefix)
    {
        newProjectThroughTheDialog(QStringLiteral("e2e"));
        ASSERT_TRUE(m_projects.project()) << "no project was made";
        EXPECT_TRUE(QFileInfo(m_projectDir.path() + QStringLiteral("/e2e")).isDir());
        ASSERT_TRUE(nltest::waitUntil([&] { return m_window->frame()->workMode() == NaloFrame::WORK_MODE_SCAN; }));
        row("new project without a scanner", kDisconnected);
        shot(m_panel, prefix + QStringLiteral("1_disconnected"));

        // The scanner comes: in the scan mode the preview starts by itself.
        ASSERT_EQ(kx::sim::plugDevice(serial), kx::ErrorCode::Ok);
        ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0) == serial; }, 20000))
            << "the scanner did not connect";
        ASSERT_TRUE(waitState(ScanManager::kStatePreview, 20000)) << "no preview after connecting; state " << state();
        row("scanner connected", kPreview);
        EXPECT_TRUE(framesArrive()) << "the preview after connecting receives no frames (the scanner's paired "
                                       "depth and colour fetch answers nothing, or its pairs are dropped)";

        // Esc in preview ends it.
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitState(ScanManager::kStateNone)) << "Esc did not end the preview";
        row("Esc in preview", kIdle);
        shot(m_panel, prefix + QStringLiteral("2_connected_idle"));

        // The compact strip: collapsed and back.
        auto* dock = m_window->findChild<ScanSimplePanel*>();
        ASSERT_NE(dock, nullptr);
        QPushButton* expand = dock->expandButton();
        ASSERT_NE(expand, nullptr);
        EXPECT_TRUE(expand->isVisible()) << "the scan dock's expand button is hidden";
        QTest::mouseClick(expand, Qt::LeftButton);
        nltest::waitUntil([&] { return !m_panel->isVisible() && m_strip->isVisible(); }, 3000);
        EXPECT_FALSE(m_panel->isVisible());
        ASSERT_NE(m_strip->parentWidget(), nullptr);
        EXPECT_TRUE(m_strip->isVisible()) << "the strip does not show when collapsed";
        row("collapsed", kIdle);
        shot(m_strip->parentWidget(), prefix + QStringLiteral("7_collapsed_strip"));
        QTest::mouseClick(expand, Qt::LeftButton);
        nltest::waitUntil([&] { return m_panel->isVisible(); }, 3000);
        EXPECT_TRUE(m_panel->isVisible());

        // The full-field pattern (0) chosen in the panel's combo. The
        // scanner comes up in the cross-line pattern; its laser-line point
        // frames reach the engine but the tracker finds too few valid points
        // in them (registration code 6) and no frame is taken into the model.
        nl::NlComboBox* pattern = m_panel->combo(ScanPanel::ComboKind::Pattern);
        ASSERT_NE(pattern, nullptr);
        const int fullField = pattern->findData(0);
        ASSERT_GE(fullField, 0) << "the scanner offers no full-field pattern";
        if (pattern->currentIndex() != fullField) {
            pattern->setCurrentIndex(fullField);
            ASSERT_TRUE(nltest::waitUntil(
                [&] { return m_camera->getScanMethod() == 0 && QApplication::activeModalWidget() == nullptr; },
                30000));
            ASSERT_TRUE(waitState(ScanManager::kStateNone)) << "the pattern change left state " << state();
            row("full-field pattern chosen", kIdle);
        }

        ASSERT_TRUE(clickPanel(ACTION_SCAN_PREVIEW));
        ASSERT_TRUE(waitState(ScanManager::kStatePreview));
        row("preview clicked", kPreview);
        EXPECT_TRUE(framesArrive()) << "the preview started again receives no frames (the stream paused by "
                                       "the end of the first preview was not resumed, or its frames are dropped)";
        shot(m_panel, prefix + QStringLiteral("3_preview"));

        ASSERT_TRUE(clickPanel(ACTION_SCAN_START));
        // The engine starts at the resolution the parameter tables give the
        // scanner's series in this pattern: its stream and tracking
        // configuration must be there.
        ASSERT_TRUE(waitState(ScanManager::kStateScanning))
            << "start did not start (state " << state() << "): the default simulated scanner's streams "
            << "(data/devices/tovani.json) and the shipped tracking configurations (data/slam) do not "
            << "fit the resolution the parameter tables push";
        const auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(ScanManager::currentScanSubProject());
        ASSERT_TRUE(sub);
        ASSERT_TRUE(nltest::waitUntil([&] { return m_lastCount >= 3; }, 30000)) << "no frames while scanning";
        row("start clicked", kScanning);
        shot(m_panel, prefix + QStringLiteral("4_scanning"));

        press(Qt::Key_Space);
        ASSERT_TRUE(waitState(ScanManager::kStatePause)) << "Space did not pause; state " << state();
        row("Space while scanning", kPaused);
        shot(m_panel, prefix + QStringLiteral("5_paused"));

        ASSERT_TRUE(clickPanel(ACTION_SCAN_START));
        ASSERT_TRUE(waitState(ScanManager::kStateScanning)) << "start did not resume";
        scanGoesOn();
        row("start clicked in pause", kScanning);

        press(Qt::Key_Return);
        ASSERT_TRUE(waitState(ScanManager::kStateNone)) << "Return did not end the scan; state " << state();
        row("Return while scanning", kOffered, kModelShownMs);
        shot(m_panel, prefix + QStringLiteral("6_finished"));
        int scans = 0;
        auto stored = storedScan(&scans);
        ASSERT_TRUE(stored);
        EXPECT_EQ(scans, 1);
        const int firstFrames = std::atoi(property(stored, nl::PropertyId::VfCount).c_str());
        EXPECT_GT(firstFrames, 0);
        EXPECT_EQ(property(stored, nl::PropertyId::SourceType), "1") << "continuous scanning is not recorded";

        // Continue into that scan, as the project panel asks for it.
        m_window->slotGoOnScan(sub);
        nltest::waitUntil([&] { return state() == ScanManager::kStatePreview; }, 1000);
        EXPECT_TRUE(m_scan->m_goOnScan.load()) << "the continue was dropped";
        // The restored settings start the preview of the continue by
        // themselves once pushed; until then the panel is idle.
        row("continue asked", state() == ScanManager::kStatePreview ? kPreview : kIdle);
        if (state() == ScanManager::kStateNone) {
            ASSERT_TRUE(clickPanel(ACTION_SCAN_PREVIEW));
        }
        ASSERT_TRUE(waitState(ScanManager::kStatePreview));
        row("preview of the continue", kPreview);
        const int before = m_lastCount;
        ASSERT_TRUE(clickPanel(ACTION_SCAN_START));
        ASSERT_TRUE(waitState(ScanManager::kStateScanning)) << "the continue did not start";
        EXPECT_EQ(ScanManager::currentScanSubProject(), sub) << "the continue scans into another sub-project";
        ASSERT_TRUE(nltest::waitUntil([&] { return m_lastCount > std::max(before, firstFrames) + 2; }, 30000))
            << "no new frames in the continue";
        row("continue scanning", kScanning);
        ASSERT_TRUE(clickPanel(ACTION_SCAN_END));
        ASSERT_TRUE(waitState(ScanManager::kStateNone)) << "end did not end the continue";
        row("end of the continue", kOffered, kModelShownMs);
        stored = storedScan(&scans);
        ASSERT_TRUE(stored);
        EXPECT_EQ(scans, 1) << "the continue made a second sub-project";
        EXPECT_EQ(stored->name(), sub->name());
        EXPECT_GT(std::atoi(property(stored, nl::PropertyId::VfCount).c_str()), firstFrames)
            << "no more frames after the continue";
        EXPECT_EQ(property(stored, nl::PropertyId::SourceType), "1");

        // A second scan cancelled from pause leaves nothing behind.
        const QStringList foldersBefore = foldersBelow(m_projectDir.path());
        ASSERT_TRUE(clickPanel(ACTION_SCAN_PREVIEW));
        ASSERT_TRUE(waitState(ScanManager::kStatePreview));
        framesArrive();
        ASSERT_TRUE(clickPanel(ACTION_SCAN_START));
        ASSERT_TRUE(waitState(ScanManager::kStateScanning)) << "the second scan did not start";
        const auto second = std::dynamic_pointer_cast<nl::ScanSubProject>(ScanManager::currentScanSubProject());
        ASSERT_TRUE(second);
        EXPECT_NE(second, sub) << "the second scan went into the continued one";
        scanGoesOn();
        row("second scan", kScanning);
        press(Qt::Key_Space);
        ASSERT_TRUE(waitState(ScanManager::kStatePause));
        row("second scan paused", kPaused);
        // The scan kept frames: Esc asks before it throws them away.
        m_questionsToConfirm = 1;
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitState(ScanManager::kStatePreview)) << "Esc in pause did not go back to the preview";
        EXPECT_EQ(m_confirmed.size(), 1) << "the scan was thrown away without a question";
        row("Esc in pause", kPreview);
        ASSERT_TRUE(clickPanel(ACTION_SCAN_CANCEL));
        ASSERT_TRUE(waitState(ScanManager::kStateNone));
        row("cancel in preview", kOffered, kModelShownMs);
        stored = storedScan(&scans);
        EXPECT_EQ(scans, 1) << "the cancelled scan is listed";
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(second->directory())))
            << "the cancelled scan's folder is left";
        EXPECT_EQ(foldersBelow(m_projectDir.path()), foldersBefore);

        EXPECT_TRUE(m_unexpected.isEmpty()) << m_unexpected.join(QStringLiteral("\n")).toStdString();

    }
};

// The program's default simulated scanner, in the full-field pattern.
TEST_F(ScanPanelRoad, DefaultScannerNewProjectScanContinueAndCancel)
{
    road(kSerial, QString());
}

// A scanner of another series (model code "0A3") whose area stream and
// tracking configurations fit what the parameter tables ask, with a colour
// camera and texture off: its paired colour frames must not keep the
// frames from the preview and the scan.
TEST_F(ScanPanelRoad, OtherSeriesNewProjectScanContinueAndCancel)
{
    nltest::SimDeviceText text;
    text.serial = kOtherSerial;
    text.key = "326c90f57efde026";
    text.online = false;
    text.depthStreams = R"([{"format": 3, "width": 640, "height": 400, "fps": 15},
                            {"format": 265, "width": 640, "height": 400, "fps": 15},
                            {"format": 4, "width": 640, "height": 400, "fps": 15}])";
    text.colourStreams = R"([{"format": 1, "width": 1280, "height": 800, "fps": 10}])";
    text.scene = R"({"builtIn": {"detail": 0.5, "markers": 40}})";
    ASSERT_EQ(kx::sim::addDevice(text.text(), m_deviceDir.pathStd(), false), kx::ErrorCode::Ok);
    road(kOtherSerial, QStringLiteral("other_"));
}

} // namespace
