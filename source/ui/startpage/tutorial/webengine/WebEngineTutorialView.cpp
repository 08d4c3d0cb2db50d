/*
 * Wraps a QWebEngineView and its WebPage behind the TutorialView interface, forwarding load() and
 * url() and relaying the engine's loadFinished signal. install() registers a maker that builds
 * this view, which lets TutorialWidget work without including any web engine header.
 */
#include "WebEngineTutorialView.h"

#include "TutorialWidget.h"
#include "WebPage.h"

#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

WebEngineTutorialView::WebEngineTutorialView(QWidget* parent)
    : TutorialView(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_page = new WebPage(this);
    m_page->setBackgroundColor(QColor(0x1E, 0x1E, 0x1E));
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    QWebEngineSettings* settings = m_view->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // The pages are installed with the program and need nothing remote.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_view);

    connect(m_view, &QWebEngineView::loadFinished, this, &TutorialView::loadFinished);
}

// Both objects are children of this widget, so the base destructor would delete them in an order
// set by the child list; deleting them here also takes them off that list.
WebEngineTutorialView::~WebEngineTutorialView()
{
    // The view goes before the page it shows.
    delete m_view;
    delete m_page;
}

void WebEngineTutorialView::install()
{
    TutorialWidget::setViewMaker([](QWidget* parent) { return new WebEngineTutorialView(parent); });
}

void WebEngineTutorialView::load(const QUrl& url)
{
    m_view->load(url);
}

QUrl WebEngineTutorialView::url() const
{
    return m_view->url();
}
