/*
 * Runs the guide overlay from opening to teardown. showGuide builds a web view with its page,
 * request filter and channel, lays it over the anchor and starts the load; slotLoadFinished then
 * makes it visible. The page calls back through the channel: guideConfig hands it the placed tips,
 * closeTips ends the overlay. m_view tells whether an overlay is open, and being a QPointer it
 * also turns null when the anchor is destroyed and takes its child view along.
 */
#include "GuideView.h"

#include "GuidePage.h"
#include "GuideRequestFilter.h"
#include "GuideTipTable.h"
#include "TipItem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QDebug>
#include <QWebChannel>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace {

GuideView* g_instance = nullptr;

QString& pageFolder()
{
    static QString folder;
    return folder;
}

QUrl pageUrl()
{
    const QString folder = pageFolder().isEmpty() ? QCoreApplication::applicationDirPath() : pageFolder();
    return QUrl::fromLocalFile(folder + QStringLiteral("/guide/guide.html"));
}

const QString kFontFamily = QStringLiteral("Source Han Sans CN Medium");
constexpr int kFontSize = 14;

} // namespace

GuideView::GuideView(QObject* parent)
    : QObject(parent)
{
    // The object constructed last becomes the shared instance, which is why instance() can drop
    // the result of new.
    g_instance = this;
    qRegisterMetaType<QList<TipItem*>>("QList<TipItem*>");
}

GuideView::~GuideView()
{
    if (g_instance == this) {
        g_instance = nullptr;
    }
    clearTips();
    if (m_view) {
        // Disconnected before the delete so that no signal sent during the view's destruction
        // enters this half-destroyed object.
        m_view->disconnect(this);
        delete m_view.data();
    }
}

GuideView* GuideView::instance()
{
    if (!g_instance) {
        new GuideView();
    }
    return g_instance;
}

void GuideView::setPageFolder(const QString& folder)
{
    pageFolder() = folder;
}

void GuideView::showGuide(const QString& guideName, QWidget* anchor)
{
    qDebug() << "showGuide";
    if (m_view) {
        closeTips();
    }
    m_anchor = anchor;
    m_guideName = guideName;
    m_pageLoaded = false;
    // With a null anchor the call has still closed the previous overlay, and no new one opens.
    if (!anchor) {
        return;
    }

    const QUrl url = pageUrl();
    m_view = new QWebEngineView();
    auto* page = new GuidePage(url, m_view);
    m_view->setPage(page);
    // The filter belongs to the page and the page to the view, so deleting the view frees them
    // all.
    page->setUrlRequestInterceptor(new GuideRequestFilter(QFileInfo(url.toLocalFile()).absolutePath(), page));
    QWebEngineSettings* settings = m_view->settings();
    for (QWebEngineSettings::FontFamily family :
         {QWebEngineSettings::StandardFont, QWebEngineSettings::FixedFont, QWebEngineSettings::SerifFont,
          QWebEngineSettings::SansSerifFont, QWebEngineSettings::CursiveFont, QWebEngineSettings::FantasyFont,
          QWebEngineSettings::PictographFont}) {
        settings->setFontFamily(family, kFontFamily);
    }
    for (QWebEngineSettings::FontSize size :
         {QWebEngineSettings::MinimumFontSize, QWebEngineSettings::MinimumLogicalFontSize,
          QWebEngineSettings::DefaultFontSize, QWebEngineSettings::DefaultFixedFontSize}) {
        settings->setFontSize(size, kFontSize);
    }
    // The page is installed with the program and needs nothing remote; it
    // reaches nothing beyond its own folder either (GuideRequestFilter).
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    auto* channel = new QWebChannel(m_view);
    // Registered before the load starts, so the object is there when the page's script connects.
    channel->registerObject(QStringLiteral("webTransport"), this);
    page->setWebChannel(channel);
    page->setBackgroundColor(Qt::transparent);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->grabGesture(Qt::PinchGesture, Qt::IgnoredGesturesPropagateToParent);

    connect(m_view, &QWebEngineView::loadFinished, this, &GuideView::slotLoadFinished);

    // QWidget::setParent hides the widget, so the view stays unseen until slotLoadFinished shows
    // it.
    m_view->setParent(anchor);
    m_view->move(0, 0);
    // The size is taken once; a later resize of the anchor does not carry over to the overlay.
    m_view->setFixedSize(anchor->frameGeometry().size());
    m_view->load(url);
}

void GuideView::slotLoadFinished(bool ok)
{
    qDebug() << "load guide finished:" << ok;
    if (!m_view) {
        return;
    }
    if (ok) {
        m_pageLoaded = true;
        m_view->show();
        m_view->setFocus();
    } else if (!m_pageLoaded) {
        closeTips();
    }
    // A failure after the guide page has loaded is a navigation the page
    // refused: the guide stays as it is.
}

QList<TipItem*> GuideView::guideConfig()
{
    // Pointers returned by an earlier call dangle from here on.
    clearTips();
    m_tips = guidetips::makeTips(m_guideName);
    for (TipItem* tip : qAsConst(m_tips)) {
        tip->updateGeometry(m_anchor);
    }
    return m_tips;
}

void GuideView::closeTips()
{
    // Goes first, while m_view is still set, since hideView needs it to detach the page from this
    // object.
    hideView();
    clearTips();
    if (m_view) {
        // The page may be the caller (over the channel) or the view may be
        // emitting: deleted once control is back in the event loop.
        m_view->deleteLater();
        // Cleared at once so that showGuide can create a new view while the old one still awaits
        // deletion.
        m_view = nullptr;
    }
}

void GuideView::hideView()
{
    if (!m_view) {
        return;
    }
    // Nothing the closing view still does reaches this object.
    m_view->disconnect(this);
    if (QWebChannel* channel = m_view->page()->webChannel()) {
        channel->deregisterObject(this);
    }
    m_view->stop();
    m_view->hide();
    m_view->setParent(nullptr);
}

void GuideView::clearTips()
{
    qDeleteAll(m_tips);
    m_tips.clear();
}
