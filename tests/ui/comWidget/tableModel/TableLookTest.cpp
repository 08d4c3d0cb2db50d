// The three tables as the panels show them, grabbed in Chinese and English
// into artefacts/tables/ beside the test program.
#include "UiLanguage.h"
#include "FrameInfoDelegate.h"
#include "FrameInfoHorizontalHeader.h"
#include "FrameInfoModel.h"
#include "ModelInfoDelegate.h"
#include "ModelInfoHorizontalHeader.h"
#include "ModelInfoModel.h"
#include "ModelTableRules.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "NlSkin.h"
#include "PointCloud.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

#include <set>

namespace {

using nltest::hasHan;

using namespace modeltable;

// A failed mkpath is not reported here; it shows up later, when image.save() into the folder
// returns false. An existing folder counts as success, so repeated runs write over their own
// pictures.
QString artefactFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/tables");
    QDir().mkpath(folder);
    return folder;
}

// Samples every third pixel in both directions, so the result is a lower bound on the colours in
// the picture. A picture filled with one colour gives 1 and a null image gives 0, which is what
// the callers' thresholds rule out.
int distinctColours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// The columns the model table shows in a mode.
bool columnShown(int column, int mode)
{
    // Five columns show in every mode and the rest depend on it: mode 2, for instance, adds the
    // feature check and colour columns and so shows seven. The order columns fall to the default
    // and stay hidden, although the test fills them with data.
    switch (column) {
    case LeftMarginColumn:
    case StatusColumn:
    case NameColumn:
    case MoreColumn:
    case RightMarginColumn:
        return true;
    case KeyframeColumn:
        return mode == 0;
    case BatchCheckColumn:
        return mode == 1;
    case FeatureCheckColumn:
    case FeatureColourColumn:
        return mode == 2;
    case MarkerCheckColumn:
    case MarkerColourColumn:
        return mode == 3;
    default:
        return false;
    }
}

// Style sheet and translator belong to the application, not to a widget, so whatever a test leaves
// behind would change the look of the tests after it. SetUp puts the skin on and TearDown takes
// both off again.
class TableLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
        const QString qm = QCoreApplication::applicationDirPath() + QStringLiteral("/lang/NaloScan_en_US.qm");
        // A fatal failure in SetUp skips the test body, so no English picture is ever taken with
        // Chinese text for want of the translation file.
        ASSERT_TRUE(m_english.load(qm));
    }
    void TearDown() override
    {
        // Repeats what the tests do at their end, because a failed ASSERT leaves a test body
        // before its own setEnglish(false). Removing a translator that is not installed does no
        // harm.
        QCoreApplication::removeTranslator(&m_english);
        qApp->setStyleSheet(QString());
    }

    // The source strings are Chinese, so taking the translator away is all it needs to get Chinese
    // back. Qt sends a LanguageChange event on both calls, which lets widgets already on screen
    // renew their texts.
    void setEnglish(bool on)
    {
        if (on) {
            QCoreApplication::installTranslator(&m_english);
        } else {
            QCoreApplication::removeTranslator(&m_english);
        }
    }

    QTranslator m_english;
};

TEST_F(TableLookTest, ModelTableInEveryModeAndLanguage)
{
    // Locals are destroyed in reverse order: the folder outlives the manager that has its project
    // in it, and the manager outlives the model, whose callable refers to it.
    nltest::TempDir dir;
    NaloProjectManager manager;
    ASSERT_TRUE(manager.newProject(dir.path() + QStringLiteral("/proj"), QStringLiteral("proj")));
    ModelInfoModel model([&manager] { return &manager; }, nullptr);
    model.slotCurrentProjectChanged(manager.project());
    auto early = manager.createScanSubProject(QStringLiteral("扫描 1"));
    early->setScanStep(1);
    auto fused = manager.createScanSubProject(QStringLiteral("扫描 2"));
    fused->setScanStep(2);
    auto meshed = manager.createScanSubProject(QStringLiteral("扫描 3 一个很长很长很长很长很长的名字"));
    meshed->setScanStep(4);
    meshed->setProperty(nl::PropertyId::ColorType, "1");
    auto cloud = std::make_shared<DIZ::PointCloud>(false, false);
    cloud->Resize(20);
    manager.createModelSubProject(QStringLiteral("合并模型"), cloud)->setProperty(nl::PropertyId::ModelType, "1");
    auto marker = manager.createScanSubProject(QStringLiteral("标志点框架"));
    marker->setType(4);
    // Fatal, because the row numbers used below only mean something with exactly these five rows.
    ASSERT_EQ(model.rowCount(), 5);
    // Rows: marker, model, scan 3, scan 2, scan 1. Checks on the model and
    // scan 3, with order numbers and colours.
    for (int row : {1, 2}) {
        model.setData(model.index(row, BatchCheckColumn), true);
        model.setData(model.index(row, FeatureCheckColumn), true);
        model.setData(model.index(row, MarkerCheckColumn), true);
        model.setData(model.index(row, FeatureOrderColumn), row);
        model.setData(model.index(row, MarkerOrderColumn), row);
        const bool first = row == 1;
        model.setData(model.index(row, FeatureColourColumn), first ? QColor(0x3C, 0xB3, 0x71) : QColor(0x41, 0x8C, 0xF0));
        model.setData(model.index(row, MarkerColourColumn), first ? QColor(0xF0, 0xA0, 0x30) : QColor(0x9B, 0x59, 0xB6));
    }

    // The view does not own its model, so it is declared after the model and goes first. Delegate
    // and header are children of the view and are deleted with it.
    QTableView view;
    auto* delegate = new ModelInfoDelegate(&view);
    auto* header = new ModelInfoHorizontalHeader(&view);
    header->setObjectName(QStringLiteral("ModelInfoHorizHeader"));
    header->setMinimumSectionSize(0);
    view.setHorizontalHeader(header);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(60);
    view.setShowGrid(false);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setStyleSheet(QStringLiteral("QTableView { background: #383838; border: none; }"));
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The widths add up to 526 pixels, more than the 420 of the view, so the table relies on each
    // mode hiding columns. With the scroll bars off, whatever does not fit is simply cut from the
    // picture.
    const int widths[] = {8, 24, 48, 48, 36, 170, 40, 52, 52, 40, 8};
    for (int column = 0; column < 11; ++column) {
        view.setColumnWidth(column, widths[column]);
    }
    header->setCheckState(1);
    view.resize(420, 46 + 5 * 60 + 2);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.selectRow(2);

    // The same view serves all eight pictures, so the English ones also depend on a live table
    // taking up the new language.
    for (bool english : {false, true}) {
        setEnglish(english);
        EXPECT_EQ(hasHan(ModelInfoHorizontalHeader::sectionTip(MoreColumn)), !english);
        for (int mode = 0; mode <= 3; ++mode) {
            delegate->setTableMode(mode);
            // By the table in ModelTableRulesTest.cpp, 712 accepts coloured scans at step 3 and
            // meshes that can be textured, but no marker scans and no scans at step 1 or 2. Mode 1
            // therefore shows usable and unusable rows together.
            delegate->setEditAction(mode == 1 ? 712 : 0);
            for (int column = 0; column < model.columnCount(); ++column) {
                // Set for every column on each pass, since the previous mode left its own columns
                // visible and others hidden.
                view.setColumnHidden(column, !columnShown(column, mode));
            }
            const QImage image = view.grab().toImage();
            const QString file = QStringLiteral("%1/model_table_mode%2_%3.png")
                                     .arg(artefactFolder())
                                     .arg(mode)
                                     .arg(english ? QStringLiteral("en_US") : QStringLiteral("zh_CN"));
            EXPECT_TRUE(image.save(file)) << file.toStdString();
            // Only guards against an empty or unpainted table; the picture is not compared with a
            // reference.
            EXPECT_GT(distinctColours(image), 8) << file.toStdString();
        }
    }
    setEnglish(false);
}

TEST_F(TableLookTest, FrameListInBothLanguages)
{
    FrameInfoModel model;
    QList<nl::FrameListInfo> frames;
    for (int i = 0; i < 4; ++i) {
        nl::FrameListInfo frame;
        frame.frameId = i;
        frame.flag = 1;
        frame.name = "第 " + std::to_string(i + 1) + " 帧";
        frames << frame;
    }
    model.setFrames(frames);
    // The model hands out its rows in portions, so all of them are fetched before the view is
    // sized and grabbed.
    while (model.canFetchMore(QModelIndex())) {
        model.fetchMore(QModelIndex());
    }
    QTableView view;
    auto* header = new FrameInfoHorizontalHeader(&view);
    header->setObjectName(QStringLiteral("FrameInfoHorizHeader"));
    header->setMinimumSectionSize(0);
    view.setHorizontalHeader(header);
    view.setItemDelegate(new FrameInfoDelegate(&view));
    view.setModel(&model);
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(40);
    view.setShowGrid(false);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setStyleSheet(QStringLiteral("QTableView { background: #383838; border: none; }"));
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 8 + 200 + 60 + 8 makes 276, exactly the width given to the view below; columns 4 and 5 must
    // be hidden for that to hold.
    const int widths[] = {8, 200, 60, 8};
    for (int column = 0; column < 4; ++column) {
        view.setColumnWidth(column, widths[column]);
    }
    view.setColumnHidden(4, true);
    view.setColumnHidden(5, true);
    view.resize(276, 42 + 4 * 40 + 2);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.selectRow(1);
    for (bool english : {false, true}) {
        setEnglish(english);
        // Compares two truth values: the text has to be "Delete" in English and must not be in
        // Chinese.
        EXPECT_EQ(FrameInfoHorizontalHeader::tr("删除") == QStringLiteral("Delete"), english);
        const QImage image = view.grab().toImage();
        const QString file = QStringLiteral("%1/frame_list_%2.png")
                                 .arg(artefactFolder(), english ? QStringLiteral("en_US") : QStringLiteral("zh_CN"));
        EXPECT_TRUE(image.save(file));
        EXPECT_GT(distinctColours(image), 4);
    }
    setEnglish(false);
}

} // namespace
