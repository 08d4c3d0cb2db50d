// The guide overlay over a widget that holds the controls of a guide: the
// tips it publishes, the page drawing them in the web engine and closing
// the overlay, and the page's confinement to its own file. Runs on the X
// server of the test run: the web engine cannot make its GL context on the
// offscreen platform.
#include "ExternalLinkOpener.h"
#include "GuideView.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "WebPageEval.h"
#include "TipItem.h"
#include "UiLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using nltest::evaluate;

// The web engine shares its GL context with the widgets' one; the flag must
// be set before the application object exists.
const bool kShareContexts = []() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Tip items alive, counted by the messages their constructors and
// destructor write.
std::atomic<int> g_tipsMade{0};
std::atomic<int> g_tipsGone{0};
QtMessageHandler g_previousHandler = nullptr;

void countTips(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("++++")) {
        ++g_tipsMade;
    } else if (message == QLatin1String("-----")) {
        ++g_tipsGone;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

int tipsAlive()
{
    return g_tipsMade - g_tipsGone;
}

QWidget* colouredChild(QWidget* parent, const QString& name, const QRect& geometry, const char* colour)
{
    auto* child = new QWidget(parent);
    child->setObjectName(name);
    child->setGeometry(geometry);
    child->setAutoFillBackground(true);
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, QColor(colour));
    child->setPalette(palette);
    return child;
}

// A window like the scan page: the depth view inside a panel, the delete
// button inside a tool bar inside another panel.
struct ScanWindow
{
    ScanWindow()
    {
        anchor.setObjectName(QStringLiteral("anchor"));
        anchor.resize(1000, 700);
        anchor.setAutoFillBackground(true);
        QPalette palette = anchor.palette();
        palette.setColor(QPalette::Window, QColor(QStringLiteral("#c0c0c0")));
        anchor.setPalette(palette);
        QWidget* panel = colouredChild(&anchor, QStringLiteral("panel"), QRect(40, 60, 500, 400), "#808080");
        colouredChild(panel, QStringLiteral("depthView"), QRect(20, 30, 300, 200), "#00c000");
        QWidget* tools = colouredChild(&anchor, QStringLiteral("tools"), QRect(700, 200, 200, 400), "#a0a0a0");
        QWidget* bar = colouredChild(tools, QStringLiteral("bar"), QRect(50, 100, 60, 250), "#909090");
        colouredChild(bar, QStringLiteral("menuDeleteBtn"), QRect(10, 40, 32, 32), "#0000c0");
    }

    QList<QWebEngineView*> views() const { return anchor.findChildren<QWebEngineView*>(); }

    QWidget anchor;
};

// Where the depth view and the strip of the delete button's tool bar lie in
// the anchor.
const QRect kDepthView(60, 90, 300, 200);
const QRect kDeleteStrip(760, 330, 32, 150);

QString step(QWebEngineView* view)
{
    return evaluate(view->page(), QStringLiteral("document.body.dataset.step || ''")).toString();
}

QRect highlight(QWebEngineView* view)
{
    const QVariantList box =
        evaluate(view->page(), QStringLiteral("(function () { var r = document.getElementById('highlight')"
                                              ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()"))
            .toList();
    if (box.size() != 4) {
        return QRect();
    }
    return QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
}

// Opens the guide over the window and waits until the page shows its first
// step; null when it does not.
QWebEngineView* openAndWait(GuideView& guide, const QString& name, ScanWindow& window)
{
    guide.showGuide(name, &window.anchor);
    const QList<QWebEngineView*> views = window.views();
    EXPECT_EQ(views.size(), 1);
    if (views.size() != 1) {
        return nullptr;
    }
    QPointer<QWebEngineView> view = views.first();
    EXPECT_TRUE(nltest::waitUntil([&]() { return view && view->isVisible(); }, 30000));
    EXPECT_TRUE(nltest::waitUntil([&]() { return view && step(view) == QLatin1String("0"); }, 20000));
    return view;
}

// Waits until the object is deleted. Objects deleted later go at the next
// turn of the event loop, which a test body outside any loop has to send
// itself.
bool waitGone(const QPointer<QObject>& object)
{
    return nltest::waitUntil(
        [&]() {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return object.isNull();
        },
        30000);
}

void save(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(NALOSCAN_GUIDE_PICTURES));
    widget.grab().save(QStringLiteral(NALOSCAN_GUIDE_PICTURES "/%1.png").arg(name));
}

class GuideViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { g_previousHandler = qInstallMessageHandler(countTips); }
    static void TearDownTestSuite() { qInstallMessageHandler(g_previousHandler); }
    void TearDown() override
    {
        GuideView::setPageFolder(QString());
        nltest::useEnglish(false);
    }
};

} // namespace

TEST_F(GuideViewTest, TipsArePlacedOverTheNamedControls)
{
    struct Expected
    {
        QRect box;
        const char* position;
        const char* button;
    };
    struct Case
    {
        const char* guide;
        std::vector<Expected> tips;
    };
    const Case cases[] = {
        {"scanPreview", {{kDepthView, "right", "下一步"}, {kDeleteStrip, "right", "完成1"}}},
        // No "deviceWidget" in the window: the tip stays at 0, 0, 0 x 0.
        {"promptScan", {{QRect(0, 0, 0, 0), "bottom", "完成1"}}},
        {"noSuchGuide", {}},
    };
    ScanWindow window;
    GuideView guide;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guide);
        guide.showGuide(QString::fromLatin1(c.guide), &window.anchor);
        // Asked before the page runs, so the page's own call does not
        // replace the items looked at.
        const QList<TipItem*> tips = guide.guideConfig();
        ASSERT_EQ(tips.size(), static_cast<int>(c.tips.size()));
        for (int i = 0; i < tips.size(); ++i) {
            const Expected& e = c.tips[static_cast<size_t>(i)];
            EXPECT_EQ(QRect(tips[i]->x(), tips[i]->y(), tips[i]->width(), tips[i]->height()), e.box) << i;
            EXPECT_EQ(tips[i]->position(), QString::fromLatin1(e.position)) << i;
            EXPECT_EQ(tips[i]->rightBtnText(), QString::fromUtf8(e.button)) << i;
            EXPECT_FALSE(tips[i]->tip().isEmpty()) << i;
            EXPECT_EQ(tips[i]->parent(), nullptr) << i;
        }
        // Asked again: new items, those of the first call are gone.
        QList<QPointer<TipItem>> first;
        for (TipItem* tip : tips) {
            first << tip;
        }
        const QList<TipItem*> again = guide.guideConfig();
        EXPECT_EQ(again.size(), tips.size());
        for (const QPointer<TipItem>& old : first) {
            EXPECT_TRUE(old.isNull());
        }
    }
}

TEST_F(GuideViewTest, TipTextsAreTranslated)
{
    ASSERT_TRUE(nltest::useEnglish(true));
    const struct
    {
        const char* guide;
        int tips;
        const char* lastButton;
    } cases[] = {
        {"promptScan", 1, "Done"}, {"scanPreview", 2, "Done"}, {"scanFinish", 1, "Done"},
        {"renderMode", 1, "Done"}, {"export", 1, "Done"},      {"manualExport", 1, "Done"},
    };
    ScanWindow window;
    GuideView guide;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guide);
        guide.showGuide(QString::fromLatin1(c.guide), &window.anchor);
        const QList<TipItem*> tips = guide.guideConfig();
        ASSERT_EQ(tips.size(), c.tips);
        for (TipItem* tip : tips) {
            EXPECT_FALSE(tip->tip().isEmpty());
            EXPECT_FALSE(nltest::hasHan(tip->tip())) << tip->tip().toStdString();
            EXPECT_FALSE(nltest::hasHan(tip->rightBtnText())) << tip->rightBtnText().toStdString();
        }
        EXPECT_EQ(tips.last()->rightBtnText(), QString::fromLatin1(c.lastButton));
        if (c.tips == 2) {
            EXPECT_EQ(tips.first()->rightBtnText(), QStringLiteral("Next"));
        }
    }
}

TEST_F(GuideViewTest, InstanceFollowsTheObject)
{
    {
        GuideView guide;
        EXPECT_EQ(GuideView::instance(), &guide);
    }
    GuideView* made = GuideView::instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), nullptr);
    EXPECT_EQ(GuideView::instance(), made);
    delete made;
}

TEST_F(GuideViewTest, PageDrawsTheStepsAndItsButtonCloses)
{
    ASSERT_TRUE(kShareContexts);
    ScanWindow window;
    window.anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.anchor));
    GuideView guide;
    QPointer<QWebEngineView> view = openAndWait(guide, QStringLiteral("scanPreview"), window);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), window.anchor.frameGeometry().size()));
    EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(view->settings()->fontFamily(QWebEngineSettings::StandardFont),
              QStringLiteral("Source Han Sans CN Medium"));
    EXPECT_EQ(view->settings()->fontSize(QWebEngineSettings::DefaultFontSize), 14);
    EXPECT_EQ(evaluate(view->page(), QStringLiteral("document.body.dataset.steps")).toString(), QStringLiteral("2"));
    EXPECT_EQ(tipsAlive(), 2);

    struct Step
    {
        QRect box;
        const char* button;
        const char* shot;
    };
    const Step steps[] = {{kDepthView, "下一步", "step1"}, {kDeleteStrip, "完成1", "step2"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(steps[i].shot);
        ASSERT_TRUE(nltest::waitUntil([&]() { return step(view) == QString::number(i); }, 10000));
        EXPECT_EQ(highlight(view), steps[i].box);
        EXPECT_EQ(evaluate(view->page(), QStringLiteral("document.getElementById('next').textContent")).toString(),
                  QString::fromUtf8(steps[i].button));
        // Let the step paint before it is looked at.
        nltest::waitUntil([]() { return false; }, 500);
        save(window.anchor, QString::fromLatin1(steps[i].shot));
        const QImage shot = window.anchor.grab().toImage();
        // The page is transparent: the window shows through, dimmed
        // outside the highlight, as it is inside.
        const QPoint inside = steps[i].box.center();
        const QColor under = i == 0 ? QColor(QStringLiteral("#00c000")) : QColor(QStringLiteral("#909090"));
        EXPECT_EQ(shot.pixelColor(inside).name(), under.name());
        const QColor dimmed = shot.pixelColor(20, 680);
        EXPECT_GT(dimmed.red(), 40);
        EXPECT_LT(dimmed.red(), 0xc0 * 3 / 5);
        EXPECT_EQ(dimmed.red(), dimmed.blue());
        if (i == 0) {
            evaluate(view->page(), QStringLiteral("document.getElementById('next').click()"));
        }
    }

    // The last button is clicked with the mouse.
    const QVariantList button =
        evaluate(view->page(), QStringLiteral("(function () { var r = document.getElementById('next')"
                                              ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"))
            .toList();
    ASSERT_EQ(button.size(), 2);
    QWidget* target = view->focusProxy() ? view->focusProxy() : view.data();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(button[0].toInt(), button[1].toInt()));
    EXPECT_TRUE(waitGone(view.data()));
    EXPECT_TRUE(window.views().isEmpty());
    EXPECT_EQ(tipsAlive(), 0);
    save(window.anchor, QStringLiteral("closed"));
}

TEST_F(GuideViewTest, ShowingAgainMovesTheOverlay)
{
    ScanWindow first;
    ScanWindow second;
    first.anchor.show();
    second.anchor.show();
    GuideView guide;
    guide.showGuide(QStringLiteral("scanPreview"), &first.anchor);
    QPointer<QWebEngineView> old = first.views().value(0);
    ASSERT_TRUE(old);
    QPointer<QWebEngineView> view = openAndWait(guide, QStringLiteral("scanPreview"), second);
    ASSERT_TRUE(view);
    EXPECT_TRUE(first.views().isEmpty());
    EXPECT_TRUE(waitGone(old.data()));
    // The first page ending does not close the second.
    nltest::waitUntil([]() { return false; }, 300);
    EXPECT_TRUE(view);
    EXPECT_EQ(second.views().size(), 1);
}

TEST_F(GuideViewTest, OverlayClosesWhenThereIsNothingToShow)
{
    // No page beside the program, or a guide without tips: the overlay does
    // not stay over the window.
    nltest::TempDir empty;
    const struct
    {
        const char* guide;
        bool pageThere;
    } cases[] = {{"scanPreview", false}, {"noSuchGuide", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guide);
        GuideView::setPageFolder(c.pageThere ? QString() : empty.path());
        ScanWindow window;
        window.anchor.show();
        GuideView guide;
        guide.showGuide(QString::fromLatin1(c.guide), &window.anchor);
        QPointer<QWebEngineView> view = window.views().value(0);
        ASSERT_TRUE(view);
        EXPECT_TRUE(waitGone(view.data()));
        EXPECT_TRUE(window.views().isEmpty());
        EXPECT_EQ(tipsAlive(), 0);
    }
}

TEST_F(GuideViewTest, OnlyTheGuidePageLoads)
{
    QList<QUrl> handedOut;
    ExternalLinkOpener::setOpener([&](const QUrl& url) {
        handedOut << url;
        return true;
    });
    ScanWindow window;
    window.anchor.show();
    GuideView guide;
    QPointer<QWebEngineView> view = openAndWait(guide, QStringLiteral("scanPreview"), window);
    ASSERT_TRUE(view);
    const QUrl page = view->url();
    ASSERT_TRUE(page.isLocalFile());
    EXPECT_EQ(page, QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/guide/guide.html")));

    const struct
    {
        const char* script;
        const char* refused;
    } cases[] = {
        {"location.href = 'https://example.invalid/page'", "https://example.invalid/page"},
        {"(function () { var a = document.createElement('a'); a.href = 'https://example.invalid/link';"
         " document.body.appendChild(a); a.click(); })()",
         "https://example.invalid/link"},
        {"(function () { var f = document.createElement('iframe'); f.src = 'https://example.invalid/frame';"
         " document.body.appendChild(f); })()",
         "https://example.invalid/frame"},
        {"location.href = 'file:///etc/hostname'", "file:///etc/hostname"},
    };
    nltest::LogCapture& log = nltest::LogCapture::instance();
    log.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        evaluate(view->page(), QString::fromUtf8(c.script));
        const std::string refused = std::string("navigation refused: ") + c.refused;
        EXPECT_TRUE(nltest::waitUntil([&]() { return log.contains(refused); }, 10000));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->url(), page);
        // Still the guide's own document, on its step.
        EXPECT_EQ(step(view), QStringLiteral("0"));
    }

    // A link for a new window goes to the browser, not into the overlay.
    evaluate(view->page(), QStringLiteral("(function () { var a = document.createElement('a');"
                                          " a.href = 'https://example.invalid/window'; a.target = '_blank';"
                                          " document.body.appendChild(a); a.click(); })()"));
    EXPECT_TRUE(nltest::waitUntil([&]() { return !handedOut.isEmpty(); }, 10000));
    EXPECT_EQ(handedOut, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/window"))});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->url(), page);
    ExternalLinkOpener::setOpener(nullptr);

    // Pictures and scripts from a server (a loopback one here) or from
    // elsewhere on the disk are not asked for either.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&]() {
        ++connections;
        server.nextPendingConnection()->close();
    });
    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    evaluate(view->page(), QStringLiteral("(function () { var i = document.createElement('img'); i.src = '%1picture';"
                                          " document.body.appendChild(i); var s = document.createElement('script');"
                                          " s.src = '%1script'; document.body.appendChild(s);"
                                          " var o = document.createElement('script'); o.src = 'file:///etc/hostname';"
                                          " document.body.appendChild(o); })()")
                               .arg(remote));
    for (const QString& url : {remote + QStringLiteral("picture"), remote + QStringLiteral("script"),
                               QStringLiteral("file:///etc/hostname")}) {
        EXPECT_TRUE(nltest::waitUntil(
            [&]() { return log.contains("request refused: " + url.toStdString()); }, 10000))
            << url.toStdString();
    }
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(step(view), QStringLiteral("0"));
}
