// The instruction web view over the local pages beside the program. Runs
// on the X server of the test run: the web engine cannot make its GL
// context on the offscreen platform.
#include "InstructWebView.h"
#include "TestSupport.h"
#include "WebPageEval.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <QDir>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using nltest::evaluate;

// The web engine shares its GL context with the widgets' one; the flag must
// be set before the application object exists.
const bool kShareContexts = []() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

QUrl pageUrl(const QString& relative)
{
    return QUrl::fromUserInput(QCoreApplication::applicationDirPath() + QStringLiteral("/tutorial/") + relative);
}

// Runs a script in the page and waits for its answer.
// Loads a page into the view and waits until the view has its height answer.
bool loadAndMeasure(InstructWebView& view, const QUrl& url)
{
    bool finished = false;
    auto connection = QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) { finished = true; });
    view.load(url);
    const bool ok = nltest::waitUntil([&]() { return finished; }, 30000);
    QObject::disconnect(connection);
    // The measuring script queued by the view is answered before this one.
    evaluate(view.page(), QStringLiteral("0"));
    return ok;
}

// The start page's survey box: a fixed 208 x 140 container around the view.
struct SurveyBox
{
    QWidget box;
    InstructWebView* view = new InstructWebView;
    SurveyBox()
    {
        box.setObjectName(QStringLiteral("guidewdg"));
        box.setFixedSize(208, 140);
        auto* layout = new QVBoxLayout(&box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(view);
        box.show();
    }
};

} // namespace

TEST(InstructWebView, SurveyPageSizesTheViewWhichNeitherScrollsNorShowsAMenu)
{
    ASSERT_TRUE(kShareContexts);
    SurveyBox survey;
    InstructWebView* view = survey.view;
    auto* page = new QWebEnginePage(view);
    page->setBackgroundColor(QColor(QStringLiteral("#1E1E1E")));
    view->setPage(page);
    EXPECT_EQ(view->objectName(), QStringLiteral("instructWebView"));
    EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);

    ASSERT_TRUE(loadAndMeasure(*view, pageUrl(QStringLiteral("surveys/survey-en_US.html"))));
    const int body = evaluate(page, QStringLiteral("document.body.scrollHeight;")).toInt();
    EXPECT_GT(body, 20);
    EXPECT_EQ(view->pageHeight(), body);
    EXPECT_EQ(view->height(), body);

    // A right click on the page, as from the window system, opens no menu.
    QWidget* input = view->focusProxy();
    ASSERT_NE(input, nullptr);
    const QPoint at(20, 20);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, input->mapToGlobal(at), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&click);
        qApp->notify(input, &click);
    }
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, input->mapToGlobal(at));
    QSpontaneKeyEvent::setSpontaneous(&menu);
    qApp->notify(input, &menu);
    QTest::qWait(800);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QDir().mkpath(QStringLiteral(NALOSCAN_WEBVIEW_PICTURES));
    view->setFixedHeight(body);
    survey.box.setFixedSize(208, body);
    QTest::qWait(300);
    EXPECT_TRUE(survey.box.grab().save(QStringLiteral(NALOSCAN_WEBVIEW_PICTURES "/survey-en_US.png")));
}

TEST(InstructWebView, HeightFollowsEachLoadOfTheHelpPages)
{
    InstructWebView view;
    view.setFixedWidth(300);
    view.show();
    int previous = -1;
    for (const QString& relative : {QStringLiteral("meshingpage/index-en_US.html"),
                                    QStringLiteral("scanpage/index-zh_CN.html"),
                                    QStringLiteral("surveys/survey-en_US.html")}) {
        SCOPED_TRACE(relative.toStdString());
        ASSERT_TRUE(loadAndMeasure(view, pageUrl(relative)));
        const int body = evaluate(view.page(), QStringLiteral("document.body.scrollHeight;")).toInt();
        EXPECT_EQ(view.height(), body);
        EXPECT_NE(body, previous);
        previous = body;
    }
    // Reloading the same page leaves the geometry alone; a 0 answer too.
    const int height = view.height();
    ASSERT_TRUE(loadAndMeasure(view, pageUrl(QStringLiteral("surveys/survey-en_US.html"))));
    EXPECT_EQ(view.height(), height);
    EXPECT_FALSE(view.applyPageHeight(height));
    EXPECT_TRUE(view.applyPageHeight(0));
    EXPECT_EQ(view.height(), 0);

    // Squeezed below a long page, the view still ignores the wheel, as it
    // comes from the window system to the engine's input widget.
    ASSERT_TRUE(loadAndMeasure(view, pageUrl(QStringLiteral("pointcloudfusionpage/index-en_US.html"))));
    view.setFixedHeight(40);
    QTest::qWait(300);
    QWidget* input = view.focusProxy();
    ASSERT_NE(input, nullptr);
    const QPoint at(10, 10);
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(at, input->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(input, &wheel);
    }
    QTest::qWait(800);
    EXPECT_EQ(evaluate(view.page(), QStringLiteral("window.scrollY;")).toInt(), 0);
}

// The page belongs to its owner and outlives the view: the height answer
// that arrives after the view is gone must not reach it.
TEST(InstructWebView, LateHeightAnswerIsDropped)
{
    QWebEnginePage page;
    auto view = std::make_unique<InstructWebView>();
    view->setPage(&page);
    view->show();
    ASSERT_TRUE(loadAndMeasure(*view, pageUrl(QStringLiteral("surveys/survey-en_US.html"))));

    view->handleLoadFinished();
    view.reset();
    // Answered in order: once this one is back, the view's answer was too.
    EXPECT_EQ(evaluate(&page, QStringLiteral("1 + 1")).toInt(), 2);
}
