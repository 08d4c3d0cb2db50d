// Pictures of the main window's frame, function bar, status bar and docks,
// in Chinese and English, for a person to look at (build/<folder>/shots).
#include "NlBaseResources.h"
#include "NlDockWidget.h"
#include "NlFunctionBar.h"
#include "NlMainWindowBase.h"
#include "NlSkin.h"
#include "NlStatusBar.h"
#include "UiLanguage.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A main window as the program composes it from the frame and the bars.
class ShotWindow : public NlMainWindowBase
{
public:
    // The order of the steps matters: the actions go into the hash before the function bar is
    // built, and the lines that grey or check an action look it up there. Texts are fetched once,
    // here, so the interface language must be chosen before a window is constructed.
    explicit ShotWindow(bool english)
    {
        const QStringList menus = english ? QStringList{"File", "Edit", "Display", "Accessories", "Help"}
                                          : QStringList{"文件", "编辑", "显示", "配件", "帮助"};
        for (const QString& title : menus) {
            m_menuBar->addMenu(title);
        }
        auto* central = new QWidget;
        central->setStyleSheet(QStringLiteral("background-color: #202020;"));
        setCentralWidget(central);

        // A QActionGroup is exclusive unless told otherwise, so at most one of the checkable
        // functions is checked at a time. Functions that are not checkable stay outside the group.
        auto* group = new QActionGroup(this);
        for (const FunctionActionDef& def : NlFunctionBar::functionActions()) {
            auto* action = new QAction(NlFunctionBar::actionText(def.id), this);
            action->setCheckable(def.checkable);
            if (def.checkable) {
                group->addAction(action);
            }
            actions.insert(def.id, action);
        }
        // The bar asks for its actions through this lookup, which gives a null pointer for an id
        // that is not in the hash. The scan type is a fixed stand-alone answer: reading always
        // gives 1 and writing is ignored, so no settings are touched.
        bar = new NlFunctionBar([this](int id) { return actions.value(id); },
                                NlFunctionBar::ScanTypeAccess{[] { return 1; }, [](int) {}});
        auto* barHolder = new QToolBar(this);
        barHolder->setObjectName(QStringLiteral("functionBar"));
        barHolder->setFloatable(false);
        barHolder->setMovable(false);
        barHolder->addWidget(bar);
        addToolBar(Qt::TopToolBarArea, barHolder);
        // Some functions are not available yet: they show greyed.
        for (const int id : {ActionFuncTexture, ActionFuncMerge, ActionFuncExport, ActionFuncMeshSimplify}) {
            // The lookup is not checked for null, so each id listed here must be among
            // functionActions().
            actions.value(id)->setEnabled(false);
        }
        // Checking one member of the exclusive group shows the pressed look in the pictures.
        actions.value(ActionFuncPcSmooth)->setChecked(true);

        status = new NlStatusBar(this);
        status->setFixedHeight(40);
        status->setIndentWidth(8);
        setStatusBar(status);
        status->setSuffixText(english ? QStringLiteral("CPU acceleration") : QStringLiteral("CPU加速"));

        auto* panel = new QLabel(english ? QStringLiteral("Project panel") : QStringLiteral("工程面板"));
        panel->setAlignment(Qt::AlignCenter);
        panel->setStyleSheet(QStringLiteral("color: white;"));
        panel->setMinimumWidth(260);
        addDockWidget(Qt::LeftDockWidgetArea, new NlDockWidget(panel, NlDockWidget::Left, this));
        setWindowTitle(QStringLiteral("part.nalo"));
        resize(1370, 760);
    }

    // Maps the function id to its action. The window is the parent of the actions and deletes
    // them; the hash only points to them.
    QHash<int, QAction*> actions;
    NlFunctionBar* bar = nullptr;
    NlStatusBar* status = nullptr;
};

// The folder is a sibling of the one that holds the test program. mkpath also succeeds when the
// folder already exists, so every call may ask for it.
QString shotsDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
    QDir().mkpath(dir);
    return dir;
}

// Failures are reported with EXPECT, so one picture that cannot be written does not stop the
// others. The name is used without its suffix, for example window_zh becomes window_zh.png.
void save(QWidget* widget, const QString& name)
{
    // Pending layout, resize and style events are handled first; otherwise the grab could show the
    // state before the last change.
    QCoreApplication::processEvents();
    const QImage image = widget->grab().toImage();
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_TRUE(image.save(shotsDir() + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

} // namespace

TEST(BarsShots, FrameBarsAndDocksInBothLanguages)
{
    nlInitBaseResources();
    NlSkin::installFontSubstitutes();
    // The application's style sheet with the bars' looks, as the program
    // applies it.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(NlSkin::styleSheetText() + NlMainWindowBase::styleSheetFragment()
                        + NlFunctionBar::styleSheetFragment() + NlStatusBar::styleSheetFragment());
    for (const bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        // A new window per language, built after the switch because its constructor reads the
        // texts.
        ShotWindow window(english);
        window.show();
        window.status->setScanner(ScannerLinkState::Connected, 0, QStringLiteral("USB3.0"));
        window.status->setStabilizerText(english ? QStringLiteral("Stabilizer connected")
                                                 : QStringLiteral("手持稳定器已连接"));
        save(&window, QStringLiteral("window_%1").arg(lang));
        save(window.bar, QStringLiteral("functionbar_expanded_%1").arg(lang));
        save(window.status, QStringLiteral("statusbar_connected_%1").arg(lang));
        // The same window is taken through its link states, one picture after each change.
        window.status->setScanner(ScannerLinkState::Absent, 0);
        window.status->setStabilizerText(QString());
        save(window.status, QStringLiteral("statusbar_disconnected_%1").arg(lang));
        window.status->setScanner(ScannerLinkState::Connecting, 1);
        save(window.status, QStringLiteral("statusbar_connecting_%1").arg(lang));
        // The bar is folded last, since the earlier pictures of it and of the window need it
        // expanded.
        window.bar->slotExpand();
        save(window.bar, QStringLiteral("functionbar_collapsed_%1").arg(lang));
        save(&window, QStringLiteral("window_collapsed_%1").arg(lang));
    }
    // The language is also shared by the whole process, so it goes back to Chinese.
    nltest::useEnglish(false);
    qApp->setStyleSheet(before);
}
