// The gallery's pictures of the small widgets of operation pages and the
// start page: the help browser with a help page beside the program, the
// link-like label and the picture-and-text button.
#include "GallerySupport.h"

#include "HelpBrowser.h"
#include "HyperlinkLabel.h"
#include "IconButton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using gallery::Gallery;

void enter(QWidget* widget)
{
    QEvent event(QEvent::Enter);
    QCoreApplication::sendEvent(widget, &event);
}

void helpBrowser(Gallery& g)
{
    const QString page = QStringLiteral("%1/tutorial/meshsmoothpage/index-%2.html")
                             .arg(QCoreApplication::applicationDirPath(), g.language());
    ASSERT_TRUE(QFileInfo::exists(page)) << page.toStdString();
    g.host();
    auto* browser = new HelpBrowser;
    browser->setFixedWidth(320);
    browser->setSource(QUrl::fromLocalFile(page));
    g.add(browser);
    EXPECT_GT(browser->toPlainText().size(), 80);
    g.shot(QStringLiteral("HelpBrowser"), QStringLiteral("meshsmoothpage"));
}

void hyperlinkLabel(Gallery& g)
{
    g.host();
    auto* normal = new HyperlinkLabel;
    normal->setText(g.pick("隐私政策", "Privacy policy"));
    g.add(normal);
    auto* hovered = new HyperlinkLabel;
    hovered->setText(g.pick("用户协议", "User agreement"));
    g.add(hovered);
    auto* plain = new HyperlinkLabel;
    plain->setText(g.pick("不可点击的说明", "Not clickable"));
    plain->setClickable(false);
    g.add(plain);
    enter(hovered);
    enter(plain);
    g.shot(QStringLiteral("HyperlinkLabel"), QStringLiteral("normal_hover_not_clickable"));
}

void iconButton(Gallery& g)
{
    g.host();
    auto* refresh = new IconButton(QStringLiteral("refreshQRCode"), g.pick("刷新", "Refresh"),
                                   QStringLiteral("#CCCCCC"), QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"),
                                   QStringLiteral(":/res/icon/button/refresh_default.png"),
                                   QStringLiteral(":/res/icon/button/refresh_hover.png"),
                                   QStringLiteral(":/res/icon/button/refresh_hover.png"), nullptr, true);
    g.add(refresh);
    auto* hovered = new IconButton(QStringLiteral("refreshHovered"), g.pick("刷新", "Refresh"),
                                   QStringLiteral("#CCCCCC"), QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"),
                                   QStringLiteral(":/res/icon/button/refresh_default.png"),
                                   QStringLiteral(":/res/icon/button/refresh_hover.png"),
                                   QStringLiteral(":/res/icon/button/refresh_hover.png"), nullptr, true);
    hovered->setUnderline(true);
    g.add(hovered);
    enter(hovered);
    auto* start = new IconButton(QStringLiteral("startNewScan"),
                                 QCoreApplication::translate("StartPage", "新建工程"), QStringLiteral("#CCCCCC"),
                                 QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"),
                                 QStringLiteral(":/res/svg/icon_start_add_normal.svg"),
                                 QStringLiteral(":/res/svg/icon_start_add_hover.svg"),
                                 QStringLiteral(":/res/svg/icon_start_add_hover.svg"), nullptr, false);
    start->setFontSize(28);
    g.add(start);
    g.shot(QStringLiteral("IconButton"), QStringLiteral("normal_hover_text_first"));
}

} // namespace

std::vector<gallery::Part> gallery::helpParts()
{
    return {helpBrowser, hyperlinkLabel, iconButton};
}
