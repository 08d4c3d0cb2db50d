// The local pages in the web engine view, as the start page shows them.
// Runs on the X server of the test run: the web engine cannot make its GL
// context on the offscreen platform.
#include "TestSupport.h"
#include "WebPageEval.h"
#include "TutorialPages.h"
#include "TutorialWidget.h"
#include "WebEngineTutorialView.h"
#include "WebPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

using nltest::evaluate;

// The web engine shares its GL context with the widgets' one; the flag must
// be set before the application object exists.
const bool kShareContexts = []() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// The program's view installed for the widgets made while it lives.
struct Installed
{
    Installed() { WebEngineTutorialView::install(); }
    ~Installed() { TutorialWidget::setViewMaker(nullptr); }
};

struct Shown
{
    Shown()
    {
        widget.resize(1040, 760);
        widget.show();
        view = qobject_cast<WebEngineTutorialView*>(widget.view());
        QObject::connect(view, &TutorialView::loadFinished, [this](bool ok) { results << ok; });
    }

    // Loads url and waits for the results the load brings (two when the
    // fallback follows).
    void loadAndWait(const QUrl& url, int results_)
    {
        results.clear();
        widget.load(url);
        EXPECT_TRUE(nltest::waitUntil([&]() { return results.size() >= results_; }, 30000));
        // Let the page paint before it is looked at.
        QVariant painted = evaluate(view->page(), QStringLiteral("document.readyState"));
        EXPECT_EQ(painted.toString(), QStringLiteral("complete"));
        nltest::waitUntil([]() { return false; }, 300);
    }

    Installed installed;
    TutorialWidget widget;
    WebEngineTutorialView* view = nullptr;
    QList<bool> results;
};

} // namespace

TEST(WebEngineTutorialView, LocalPagesLoadDarkWithoutRemoteAccess)
{
    ASSERT_TRUE(kShareContexts);
    Shown shown;
    ASSERT_NE(shown.view, nullptr);
    QDir().mkpath(QStringLiteral(NALOSCAN_TUTORIAL_PICTURES));
    for (const QString& folder : {QStringLiteral("startpage"), QStringLiteral("support")}) {
        for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
            SCOPED_TRACE((folder + QLatin1Char(' ') + language).toStdString());
            const QUrl url = tutorialpages::indexPageAsIs(folder, language);
            shown.loadAndWait(url, 1);
            EXPECT_EQ(shown.results, QList<bool>{true});
            EXPECT_EQ(shown.view->url(), url);
            QWebEnginePage* page = shown.view->page();
            EXPECT_EQ(evaluate(page, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
                      QStringLiteral("rgb(30, 30, 30)"));
            // Nothing but the page's own folder is asked for.
            EXPECT_EQ(evaluate(page, QStringLiteral("performance.getEntriesByType('resource')"
                                                    ".filter(e => !e.name.startsWith('file:')).length"))
                          .toInt(),
                      0);
            shown.widget.grab().save(QStringLiteral(NALOSCAN_TUTORIAL_PICTURES "/%1-%2.png").arg(folder, language));
        }
    }
    EXPECT_FALSE(shown.view->webView()->settings()->testAttribute(
        QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    EXPECT_EQ(shown.view->webView()->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST(WebEngineTutorialView, MissingPageShowsTheTutorialPage)
{
    Shown shown;
    const QUrl missing = QUrl::fromLocalFile(tutorialpages::folderPath(QStringLiteral("support"))
                                             + QStringLiteral("/index-xx_XX.html"));
    shown.loadAndWait(missing, 2);
    EXPECT_EQ(shown.results, (QList<bool>{false, true}));
    const QFileInfo shownPage(shown.view->url().toLocalFile());
    EXPECT_TRUE(shownPage.fileName().startsWith(QStringLiteral("tutorial_"))) << shownPage.filePath().toStdString();
    EXPECT_EQ(shownPage.absolutePath(), tutorialpages::folderPath(QStringLiteral("startpage")));
}
