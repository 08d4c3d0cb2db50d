#include "CameraManager.h"
#include "KxSim.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NlComboBox.h"
#include "NlMessageBox.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "ScanSceneRecord.h"
#include "ScanSettingRestore.h"
#include "ScanSubProjectImpl.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

constexpr const char* kSerial = "SIM20240100010L11";
using Kind = ScanPanel::ComboKind;

QVector<int> itemData(nl::NlComboBox* combo)
{
    QVector<int> items;
    for (int i = 0; combo != nullptr && i < combo->count(); ++i) {
        items.append(combo->itemData(i).toInt());
    }
    return items;
}

int currentData(nl::NlComboBox* combo)
{
    return combo != nullptr && combo->currentIndex() >= 0 ? combo->currentData().toInt() : -1;
}

// A scan sub-project whose properties are exactly those given: an id not
// given is missing.
class FakeScan : public nl::ScanSubProjectImpl
{
public:
    explicit FakeScan(std::map<int, std::string> properties)
        : nl::ScanSubProjectImpl("0d9f3c1e-5b7a-4c2e-9f10-2a3b4c5d6e7f", "scan")
        , m_properties(std::move(properties))
    {
    }
    int getProperty(int id, std::string& value) override
    {
        const auto it = m_properties.find(id);
        if (it == m_properties.end()) {
            return 0x3070001;
        }
        value = it->second;
        return 0;
    }

private:
    std::map<int, std::string> m_properties;
};

// The panel over the real camera manager with the default simulated
// scanner connected, the scan manager and a project on disk.
class ScanPanelSettings : public ::testing::Test
{
protected:
    // The simulated scanners the fixture starts with.
    virtual QString deviceFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/devices"); }

    void SetUp() override
    {
        kx::sim::reset(deviceFolder().toStdString());
        m_camera = std::make_unique<CameraManager>();
        m_scan = std::make_shared<ScanManager>(m_camera.get());
        m_scan->setProjectManagers(&m_projects, nullptr, [] { return 0; });
        ASSERT_TRUE(nltest::waitUntil([&] { return m_camera->getConnectedSerial(0) == kSerial; }, 15000));
        ASSERT_TRUE(m_projects.newProject(m_projectDir.path(), QStringLiteral("settings")));
        for (int id : {115, 116, 201, 714, 720, 800, 801, 802, 803, 804, 805}) {
            m_actions[id] = new QAction(&m_actionOwner);
        }
        m_panel = std::make_unique<ScanPanel>(nullptr, m_scan, [this](int id) { return m_actions.value(id); });
        m_panel->setScanTypeAccess([this] { return m_scanType; }, [this](int t) { m_scanType = t; });
        ASSERT_NE(m_panel->combo(Kind::Pattern), nullptr);
    }

    void TearDown() override
    {
        m_panel.reset();
        m_scan.reset();
        m_camera.reset();
        m_projects.closeProject();
        kx::sim::reset(m_emptyDir.pathStd());
    }

    nl::NlComboBox* combo(Kind kind) const { return m_panel->combo(kind); }

    void rebuildAll()
    {
        m_panel->rebuildPatternEntries();
        m_panel->rebuildAccuracyEntries();
        m_panel->rebuildAlignmentEntries();
        m_panel->rebuildObjectEntries();
    }

    int m_scanType = 1;
    QObject m_actionOwner;
    QMap<int, QAction*> m_actions;
    nltest::TempDir m_emptyDir;
    nltest::TempDir m_projectDir;
    NaloProjectManager m_projects;
    std::unique_ptr<CameraManager> m_camera;
    std::shared_ptr<ScanManager> m_scan;
    std::unique_ptr<ScanPanel> m_panel;
};

} // namespace

TEST_F(ScanPanelSettings, EntriesFollowScanTypeAndTables)
{
    struct Case
    {
        int scanType;
        QVector<int> patterns, accuracies, alignments;
    };
    const Case cases[] = {
        {1, {0, 1, 3, 4}, {1, 0}, {1, 2}},
        {2, {0, 4}, {1, 0}, {0}}, // feature scan: patterns 0 and 4 only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanType);
        m_scanType = c.scanType;
        rebuildAll();
        EXPECT_EQ(itemData(combo(Kind::Pattern)), c.patterns);
        EXPECT_EQ(itemData(combo(Kind::Accuracy)), c.accuracies);
        EXPECT_EQ(itemData(combo(Kind::Alignment)), c.alignments);
        EXPECT_EQ(itemData(combo(Kind::Object)), (QVector<int>{0, 4, 1, 2, 3, 6, 5, 7, 8}));
        // Entries carry the texts of their data.
        EXPECT_EQ(combo(Kind::Accuracy)->itemText(0), QStringLiteral("高精度"));
    }
}

TEST_F(ScanPanelSettings, ChoicesGoIntoTheSceneAndComeBack)
{
    rebuildAll();
    // On connection the new project's scene takes this scanner's type.
    m_panel->loadSceneFromProject();
    // Choices are written as item data, whatever their position.
    combo(Kind::Accuracy)->setCurrentIndex(combo(Kind::Accuracy)->findData(0));
    combo(Kind::Object)->setCurrentIndex(combo(Kind::Object)->findData(8));
    std::shared_ptr<nl::NaloProject> project = m_projects.project();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->scanSceneInt(scansettings::scenekey::kAccuracy, -1), 0);
    EXPECT_EQ(project->scanSceneInt(scansettings::scenekey::kObject, -1), 8);

    // Reopened with everything back at its first entry: the scene selects
    // the stored entries again.
    const QString file = QString::fromStdString(project->filePath());
    m_projects.closeProject();
    ASSERT_TRUE(m_projects.openProject(file));
    rebuildAll();
    ASSERT_EQ(currentData(combo(Kind::Accuracy)), 1);
    m_panel->loadSceneFromProject();
    EXPECT_EQ(currentData(combo(Kind::Accuracy)), 0);
    EXPECT_EQ(currentData(combo(Kind::Object)), 8);

    // A scene made with another scanner type is not applied.
    ASSERT_EQ(scansettings::storeScene(m_projects.project().get(), {{scansettings::scenekey::kCamType, "12345"}}), 0);
    m_panel->loadSceneFromProject();
    EXPECT_EQ(currentData(combo(Kind::Accuracy)), 1);
    EXPECT_EQ(currentData(combo(Kind::Object)), 0);
}

TEST_F(ScanPanelSettings, RestoreFromScanSubProject)
{
    using namespace scansettings;
    const std::map<int, std::string> marker{
        {propid::kAlignment, "2"},  {propid::kPattern, "1,3"},         {propid::kAccuracy, "0"},
        {propid::kObject, "4"},     {propid::kScannerName, kSerial},   {propid::kTexture, "1"},
        {propid::kRotateState, "1"}, {propid::kParamIndex, "3"},        {propid::kKind, "6"},
    };
    struct Case
    {
        const char* name;
        std::map<int, std::string> changes; // "" removes
        int scanTypeBefore;
        bool ok;
        int scanTypeAfter, pattern, accuracy, alignment, object;
    };
    const Case cases[] = {
        {"framework scan", {}, 1, true, 1, -1, 0, 2, 4},
        {"feature scan from marker type", {{propid::kAlignment, "0"}, {propid::kPattern, "4,0"}}, 1, true, 2, 4, 0, 0,
         4},
        {"no scan_texture", {{propid::kTexture, ""}}, 2, false, 2, -1, 1, 0, 0},
        {"no scan_accuracy", {{propid::kAccuracy, ""}, {propid::kAlignment, "1"}}, 2, false, 2, -1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_scanType = c.scanTypeBefore;
        rebuildAll();
        m_scan->setScanParam(QStringLiteral("rotate_state"), QStringLiteral("0"), 0x40000, 0);
        std::map<int, std::string> properties = marker;
        for (const auto& change : c.changes) {
            if (change.second.empty()) {
                properties.erase(change.first);
            } else {
                properties[change.first] = change.second;
            }
        }
        QSignalSpy colour(m_panel.get(), &ScanPanel::sigModelColor);
        QSignalSpy typeChanged(m_panel.get(), &ScanPanel::sigChangeScanType);
        QString failure;
        const bool restored = m_panel->restoreScanSettings(std::make_shared<FakeScan>(properties), &failure);
        EXPECT_EQ(restored, c.ok);
        EXPECT_EQ(m_scanType, c.scanTypeAfter);
        EXPECT_EQ(typeChanged.count(), c.scanTypeAfter != c.scanTypeBefore ? 1 : 0);
        if (c.pattern >= 0) {
            EXPECT_EQ(currentData(combo(Kind::Pattern)), c.pattern);
        }
        EXPECT_EQ(currentData(combo(Kind::Accuracy)), c.accuracy);
        EXPECT_EQ(currentData(combo(Kind::Alignment)), c.alignment);
        EXPECT_EQ(currentData(combo(Kind::Object)), c.object);
        if (c.ok) {
            EXPECT_TRUE(failure.isEmpty());
            ASSERT_FALSE(colour.isEmpty());
            EXPECT_TRUE(colour.last().at(0).toBool());
            EXPECT_EQ(m_scan->scanParam(QStringLiteral("rotate_state")), QStringLiteral("1"));
            EXPECT_EQ(m_scan->scanParam(QStringLiteral("param_index")), QStringLiteral("3"));
        } else {
            // Nothing of a failed restore is applied, and it says why.
            EXPECT_FALSE(failure.isEmpty());
            EXPECT_TRUE(colour.isEmpty());
            EXPECT_EQ(m_scan->scanParam(QStringLiteral("rotate_state")), QStringLiteral("0"));
        }
    }
}

// A settings record names entries by item data: applied on a panel whose
// entries stand in another order, it selects the same settings.
TEST_F(ScanPanelSettings, ImportedRecordSelectsByItemData)
{
    rebuildAll();
    const QVariantMap record{{"scanAcc", 0}, {"scanMode", 2}, {"scanObject", 4}, {"hasColor", false},
                             {"clearPlane", false}, {"hideSurfaceFactor", 60.0},
                             {"scanningDistanceLow", 150}, {"scanningDistanceHigh", 400}};
    m_panel->applyScanSettings(record);
    EXPECT_EQ(currentData(combo(Kind::Accuracy)), 0);
    EXPECT_EQ(currentData(combo(Kind::Alignment)), 2);
    EXPECT_EQ(currentData(combo(Kind::Object)), 4);
    int low = 0;
    int high = 0;
    m_panel->getDistanceLimits(low, high);
    EXPECT_EQ(low, 150);
    EXPECT_EQ(high, 400);
    // The record the panel writes names the same entries.
    const QVariantMap written = m_panel->scanSettingsRecord();
    EXPECT_EQ(written.value(QStringLiteral("scanAcc")).toInt(), 0);
    EXPECT_EQ(written.value(QStringLiteral("scanMode")).toInt(), 2);
    EXPECT_EQ(written.value(QStringLiteral("scanObject")).toInt(), 4);
    // A member the record lacks leaves its setting alone.
    m_panel->applyScanSettings({{"scanAcc", 1}});
    EXPECT_EQ(currentData(combo(Kind::Accuracy)), 1);
    EXPECT_EQ(currentData(combo(Kind::Object)), 0); // the accuracy change rebuilt the objects
}

// Pictures of the settings block with the scanner's entries, in Chinese and
// English, for a look by eye (build folder "shots").
TEST_F(ScanPanelSettings, Pictures)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
    QDir().mkpath(folder);
    m_panel->resize(340, 900);
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english) || !english);
        QCoreApplication::sendPostedEvents();
        rebuildAll();
        combo(Kind::Accuracy)->setCurrentIndex(1);
        const QImage image = m_panel->grab().toImage();
        EXPECT_TRUE(image.save(folder + (english ? QStringLiteral("/settings_en.png") : QStringLiteral("/settings_zh.png"))));
    }
    nltest::useEnglish(false);
}

// The continue button follows action 804: resetting the scan scene leaves
// it disabled while the action is, even when the colour rule would allow it.
TEST_F(ScanPanelSettings, ResetSceneKeepsContinueWithItsAction)
{
    rebuildAll();
    QPushButton* resume = m_panel->scanButton(804);
    ASSERT_NE(resume, nullptr);
    ASSERT_FALSE(m_panel->isTextureEnabled());
    {
        // The action's state as the scan control leaves it outside a scan.
        const QSignalBlocker quiet(m_actions[804]);
        m_actions[804]->setEnabled(false);
    }
    m_panel->slotResetScanScene();
    // The button's own state (its holders follow the connection).
    EXPECT_TRUE(resume->parentWidget()->testAttribute(Qt::WA_ForceDisabled));
}

// Choosing "特征扫描" (scan type 2) leaves the patterns 0 and 4, feature
// alignment alone and hides the alignment block; back in scan type 1 the
// pattern remembered for it returns.
TEST_F(ScanPanelSettings, FeatureScanTypeLeavesSurfaceAndTurntable)
{
    rebuildAll();
    m_panel->show();
    QWidget* alignmentBlock = combo(Kind::Alignment)->parentWidget();
    m_scanType = 2;
    m_panel->slotScanTypeChanged();
    EXPECT_EQ(itemData(combo(Kind::Pattern)), (QVector<int>{0, 4}));
    EXPECT_EQ(currentData(combo(Kind::Pattern)), 0);
    EXPECT_EQ(itemData(combo(Kind::Alignment)), (QVector<int>{0}));
    EXPECT_FALSE(alignmentBlock->isVisible());
    m_scanType = 1;
    m_panel->slotScanTypeChanged();
    EXPECT_EQ(itemData(combo(Kind::Pattern)), (QVector<int>{0, 1, 3, 4}));
    EXPECT_EQ(currentData(combo(Kind::Pattern)), 1);
    EXPECT_TRUE(alignmentBlock->isVisible());
}

// The default scanner without its depth format 265 streams.
class ScanPanelSettingsWithout265 : public ScanPanelSettings
{
protected:
    QString deviceFolder() override
    {
        const QString from = ScanPanelSettings::deviceFolder();
        QFile in(from + QStringLiteral("/tovani.json"));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QJsonObject device = QJsonDocument::fromJson(in.readAll()).object();
        QJsonObject streams = device.value(QStringLiteral("streams")).toObject();
        QJsonArray depth;
        for (const QJsonValue& s : streams.value(QStringLiteral("depth")).toArray()) {
            if (s.toObject().value(QStringLiteral("format")).toInt() != 265) {
                depth.append(s);
            }
        }
        streams.insert(QStringLiteral("depth"), depth);
        device.insert(QStringLiteral("streams"), streams);
        device.remove(QStringLiteral("brightnessGainMap"));
        QFile out(m_deviceDir.path() + QStringLiteral("/tovani.json"));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(device).toJson()) > 0);
        return m_deviceDir.path();
    }

    nltest::TempDir m_deviceDir;
};

// A scanner without depth format 265, which the surface pattern's stream
// needs for the framework alignment: the switch is refused, the alignment
// entry comes back and a notice says so.
TEST_F(ScanPanelSettingsWithout265, RefusedAlignmentStreamBringsTheEntryBack)
{
    m_panel->slotScannerConnect(QStringLiteral("scanner"), QString::fromLatin1(kSerial), ConnectModeUsb, QString(),
                                QString());
    m_panel->setScanPatternForTest(0);  // surface: the alignment picks the depth format
    nl::NlComboBox* alignment = combo(Kind::Alignment);
    ASSERT_EQ(itemData(alignment), (QVector<int>{1, 2}));
    alignment->setCurrentIndex(0);
    m_camera->setScannerStreamFormat(1, 1600, 1200);
    ASSERT_EQ(m_camera->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);

    int notices = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<NlMessageBox*>(QApplication::activeModalWidget())) {
            ++notices;
            box->reject();
        }
    });
    closer.start(5);
    alignment->setCurrentIndex(alignment->findData(2));
    EXPECT_EQ(currentData(alignment), 1);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(m_camera->scannerSwitchRefused());
}
