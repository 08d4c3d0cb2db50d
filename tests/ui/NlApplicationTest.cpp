#include "CustomToolTipStyle.h"
#include "LogRecord.h"
#include "MainActionIds.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NlApplication.h"
#include "NlMainWindow.h"
#include "NlShadowPanel.h"
#include "ProjectInfo.h"
#include "ProjectInfoIconView.h"
#include "IconButton.h"
#include "NaloProject.h"
#include "ProjectPropertyId.h"
#include "ProjectFixtures.h"
#include "StartPageWidget.h"
#include "TerminationSignals.h"
#include "TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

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

// The program's first window is the start page: the main window shows
// when the page's new-project tile makes a new project or a project card is
// opened, and its return home hides it and brings the page back with the
// project in the list.
TEST(NlApplicationTest, ProgramOpensOnTheStartPage)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    NaloScanConfig::setSavePath(root.path());
    NaloScanConfig::setChoosePrjSavePath(false);
    NaloScanConfig::clearRecentProjects();
    // A returning user: no first-start test, no example project.
    NaloScanConfig::setEnvironmentCheckFlag(true);
    NaloScanConfig::setProjectDemoFlag(true);
    NaloProjectManager work;
    NaloProjectManager library;
    NlMainWindowServices services;
    services.workProjectManager = [&work] { return &work; };
    services.currentProjectManager = [&work] { return &work; };
    services.globalMarkerProjectManager = [&library] { return &library; };
    {
        NlMainWindow window(services);
        StartPageWidget page;
        NlApplication::connectStartPage(page, window);
        page.show();
        EXPECT_TRUE(page.isVisible());
        EXPECT_FALSE(window.isVisible());

        auto* tile = page.findChild<IconButton*>(QStringLiteral("startNewScan"));
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        ASSERT_NE(work.project(), nullptr) << "no project made";
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isMaximized());
        EXPECT_FALSE(page.isVisible());
        const QString made = NaloScanConfig::getRecentProjects().value(0);
        ASSERT_FALSE(made.isEmpty());
        // An empty project has no card: the main window saves a scan-less
        // project, and the list shows only projects with content. The
        // return home here checks the hand-back.
        window.action(nlaction::ACTION_FILE_HOME)->trigger();
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(page.isVisible());
        EXPECT_EQ(work.project(), nullptr) << "the project stayed open at home";

        // A card opened from the grid brings the main window up with it.
        auto* grid = page.findChild<ProjectInfoIconView*>(QStringLiteral("ProjectInfoIconView"));
        ASSERT_NE(grid, nullptr);
        ASSERT_NE(grid->model(), nullptr);
        const QString scanned = projectfixture::make(root.path(), {QStringLiteral("Scanned"), 1700000000, QColor(), 0, true});
        ASSERT_FALSE(scanned.isEmpty());
        {
            // Scanned by this program's own series (model code 0L1), so the
            // project check lets it through.
            const std::shared_ptr<nl::NaloProject> project = projectfixture::open(scanned);
            ASSERT_NE(project, nullptr);
            for (const std::shared_ptr<nl::ProjectNode>& child : project->children()) {
                child->setProperty(nl::PropertyId::ScannerSn, std::string("TST20240100010L11"));
            }
            ASSERT_EQ(project->save(), 0);
        }
        NaloScanConfig::addRecentProject(scanned);
        page.slotReturnStartHome(true);
        ASSERT_TRUE(nltest::waitUntil([grid] { return grid->model()->rowCount() >= 1; }, 3000));
        const QModelIndex first = grid->model()->index(0, 0);
        EXPECT_EQ(QDir::cleanPath(first.data(Qt::UserRole).value<nlPrj::ProjectInfo>().path),
                  QDir::cleanPath(scanned));
        emit grid->sigItemDoubleClicked(first);
        EXPECT_TRUE(nltest::waitUntil([&work] { return work.project() != nullptr; }, 3000))
            << "project card not opened";
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(page.isVisible());
    }
    work.closeProject();
    library.closeProject();
    NaloScanConfig::clearRecentProjects();
}

// Tool tips are clipped to a rectangle with corners rounded by 5 pixels;
// other hints and a mask request without option or mask go to the wrapped
// style.
TEST(NlApplicationTest, ToolTipMaskHasRoundedCorners)
{
    CustomToolTipStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOption option;
    option.rect = QRect(0, 0, 120, 40);
    QStyleHintReturnMask mask;
    ASSERT_EQ(style.styleHint(QStyle::SH_ToolTip_Mask, &option, nullptr, &mask), 1);
    struct Case
    {
        QPoint point;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0}, false},  {{119, 0}, false}, {{0, 39}, false}, {{119, 39}, false},
        {{5, 5}, true},   {{60, 0}, true},   {{0, 20}, true},  {{60, 20}, true},   {{114, 34}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mask.region.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
    }

    QStyleHintReturnMask untouched;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_Mask, nullptr, nullptr, &untouched),
              style.baseStyle()->styleHint(QStyle::SH_ToolTip_Mask, nullptr, nullptr, nullptr));
    EXPECT_TRUE(untouched.region.isEmpty());
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay),
              style.baseStyle()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
}

// A menu with see-through corners is cut to its rounded panel where the
// desktop would show the corners black, and left whole where they blend;
// a menu without them is never cut.
TEST(NlApplicationTest, MenuWithSeeThroughCornersIsCutWithoutACompositor)
{
    const struct
    {
        bool composites;
        bool translucent;
        bool cut;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.composites) + " " + std::to_string(c.translucent));
        overrideDesktopComposites(c.composites);
        CustomToolTipStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
        QMenu menu;
        // Through the style sheet's style, as the program's menus are.
        menu.setStyle(&style);
        menu.setStyleSheet(QStringLiteral("QMenu { border-radius: 6px; background: #3D3D3D; }"));
        menu.setWindowFlags(menu.windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        menu.setAttribute(Qt::WA_TranslucentBackground, c.translucent);
        menu.addAction(QStringLiteral("Open"));
        menu.addAction(QStringLiteral("Save"));
        menu.popup(QPoint(100, 100));
        ASSERT_TRUE(nltest::waitUntil([&menu] { return menu.isVisible(); }));
        const QRegion mask = menu.mask();
        EXPECT_EQ(!mask.isEmpty(), c.cut);
        if (c.cut) {
            const QRect r = menu.rect();
            for (const QPoint& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
                EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
            }
            EXPECT_TRUE(mask.contains(r.center()));
            EXPECT_TRUE(mask.contains(QPoint(r.center().x(), r.top())));
        }
        menu.close();
    }
    overrideDesktopComposites(std::nullopt);
}

// The medium font's family at 14 pixels becomes the application font; a
// folder without the font files leaves the font as it was.
TEST(NlApplicationTest, ApplicationFontComesFromTheFontFolder)
{
    const QFont before = QApplication::font();
    nltest::TempDir empty;
    EXPECT_FALSE(NlApplication::loadApplicationFonts(empty.path()));
    EXPECT_EQ(QApplication::font(), before);

    const QString source = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFile::exists(source)) {
        GTEST_SKIP() << "no font file to stand in";
    }
    nltest::TempDir fonts;
    ASSERT_TRUE(QFile::copy(source, fonts.file(QStringLiteral("SourceHanSansCN-Medium.ttf"))));
    EXPECT_TRUE(NlApplication::loadApplicationFonts(fonts.path()));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QApplication::font().pixelSize(), 14);
    QApplication::setFont(before);
}

// The look keeps the file dialogs the kit's own, so the dark look reaches
// them on every desktop, and gives the start page its dark ground.
TEST(NlApplicationTest, LookKeepsTheKitsOwnFileDialogs)
{
    const QString sheet = qApp->styleSheet();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    NlApplication::applyLook(*qApp, QString());
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    QFileDialog dialog;
    dialog.resize(600, 400);
    EXPECT_LT(qGray(dialog.grab().toImage().pixel(300, 395)), 110) << "the file dialog's ground is dark";
    StartPageWidget page;
    page.resize(960, 600);
    EXPECT_LT(qGray(page.grab().toImage().pixel(480, 590)), 110) << "the start page's ground is dark";
    qApp->setStyleSheet(sheet);
}

// A termination signal arrives as a Qt signal on the GUI thread; the
// previous handling is back once the watcher is gone.
TEST(NlApplicationTest, TerminationSignalBecomesAQtSignal)
{
    struct sigaction original {};
    ::sigaction(SIGTERM, nullptr, &original);
    {
        TerminationSignals watcher;
        ASSERT_TRUE(watcher.isActive());
        QSignalSpy spy(&watcher, &TerminationSignals::terminationRequested);
        ::raise(SIGTERM);
        ASSERT_TRUE(nltest::waitUntil([&] { return !spy.isEmpty(); }));
        EXPECT_EQ(spy.first().first().toInt(), SIGTERM);
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, original.sa_handler);
}

} // namespace
