// The tutorial widget over a stub view, the places of the local pages, and
// the links that may leave the program.
#include "ExternalLinkOpener.h"
#include "LanguageMgr.h"
#include "StubTutorialView.h"
#include "TutorialPages.h"
#include "TutorialWidget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(TutorialWidget, FailedLoadShowsTheLanguagesTutorialPageOncePerLoad)
{
    // The fallback page is chosen by the current language, so the language is fixed first and
    // verified before the addresses are compared.
    LanguageMgr::switchLanguage(QStringLiteral("en_US"), QStringLiteral("NaloScan"),
                                QCoreApplication::applicationDirPath() + QStringLiteral("/lang"));
    ASSERT_EQ(LanguageMgr::currentLanguage(), QStringLiteral("en_US"));
    const QUrl fallback = QUrl::fromLocalFile(QCoreApplication::applicationDirPath()
                                              + QStringLiteral("/tutorial/startpage/tutorial_en_US.html"));
    // Neither page has to exist: the stub keeps the addresses it was given, and the test reports
    // the outcome through finishLoad().
    const QUrl page = QUrl::fromLocalFile(QStringLiteral("/nowhere/index-en_US.html"));
    const QUrl other = QUrl::fromLocalFile(QStringLiteral("/nowhere/other.html"));

    TutorialWidget widget;
    auto* view = qobject_cast<StubTutorialView*>(widget.view());
    ASSERT_NE(view, nullptr) << "without an installed view the widget uses the stub";

    widget.load(page);
    // The first failure loads the fallback. Without the limit of one per load, a missing fallback
    // page would be requested again and again.
    view->finishLoad(false);
    view->finishLoad(false); // the fallback fails too: nothing more
    EXPECT_EQ(view->loads(), (QList<QUrl>{page, fallback}));

    // A success does not use up the fallback of a load.
    widget.load(other);
    view->finishLoad(true);
    // The failure after a success still belongs to the load of the other page, whose fallback is
    // unused, so a fourth address is added.
    view->finishLoad(false);
    EXPECT_EQ(view->loads(), (QList<QUrl>{page, fallback, other, fallback}));
}

TEST(TutorialPages, EveryLocalPageIsInstalledInBothLanguages)
{
    for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        // Existence is checked on the address for exactly this language. indexPage() would not do,
        // because it swaps in the English page and so would hide a missing one.
        for (const QUrl& url : {tutorialpages::indexPageAsIs(QStringLiteral("startpage"), language),
                                tutorialpages::indexPageAsIs(QStringLiteral("support"), language),
                                tutorialpages::fallbackPage(language)}) {
            EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << url.toLocalFile().toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo::exists(tutorialpages::surveyPage().toLocalFile()));
    // A language without pages gets the English one.
    EXPECT_EQ(tutorialpages::indexPage(QStringLiteral("support"), QStringLiteral("de_DE")),
              tutorialpages::indexPageAsIs(QStringLiteral("support"), QStringLiteral("en_US")));
}

TEST(ExternalLinkOpener, OnlyWebLinksGoToTheBrowser)
{
    QList<QUrl> opened;
    // Replaces the browser for the whole process. It always reports success, so a false from
    // open() means that the link was refused before it got here. It holds a reference to the local
    // list, so it must be removed before the test returns.
    ExternalLinkOpener::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const struct
    {
        const char* link;
        bool opens;
    } cases[] = {
        {"https://example.com/help", true},
        {"http://example.com/a?b=c", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"file:///etc/passwd", false},
        {"file:///usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"ftp://example.com/x", false},
        {"smb://server/share", false},
        {"http:///no-host", false},
        {"index.html", false},
        {"", false},
    };
    for (const auto& c : cases) {
        opened.clear();
        const QUrl url(QString::fromUtf8(c.link));
        EXPECT_EQ(ExternalLinkOpener::open(url), c.opens) << c.link;
        // Compares the calls as well as the result, so a link that is opened but reported as
        // refused would be caught.
        EXPECT_EQ(opened, c.opens ? QList<QUrl>{url} : QList<QUrl>{}) << c.link;
    }
    ExternalLinkOpener::setOpener(nullptr);
}
