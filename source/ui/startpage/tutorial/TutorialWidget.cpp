/*
 * Shows a page in a view that comes from a process-wide maker. load() arms m_fallbackPending; when
 * the view's loadFinished signal then reports a failure, the slot disarms it and loads the local
 * fallback page for the current language. Only the constructor consults the maker, so it has to be
 * installed before a widget is built.
 */
#include "TutorialWidget.h"

#include "LanguageMgr.h"
#include "LogRecord.h"
#include "StubTutorialView.h"
#include "TutorialPages.h"

#include <QDebug>
#include <QVBoxLayout>

namespace {

TutorialWidget::ViewMaker& viewMaker()
{
    // A function-local static is built on first use, so installing a maker does not depend on
    // static initialization order.
    static TutorialWidget::ViewMaker maker;
    return maker;
}

// The colour the pages are written for; shown before and between loads.
const QColor kPageBackground(0x1E, 0x1E, 0x1E);

} // namespace

TutorialWidget::TutorialWidget(QWidget* parent)
    : QWidget(parent)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kPageBackground);
    setPalette(palette);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = viewMaker() ? viewMaker()(this) : nullptr;
    if (!m_view) {
        m_view = new StubTutorialView(this);
    }
    layout->addWidget(m_view);
    connect(m_view, &TutorialView::loadFinished, this, &TutorialWidget::slotTutorialLoadFinished);
}

TutorialWidget::~TutorialWidget()
{
    qDebug() << "~TutorialWidget end";
}

void TutorialWidget::setViewMaker(ViewMaker maker)
{
    viewMaker() = std::move(maker);
}

void TutorialWidget::load(const QUrl& url)
{
    m_fallbackPending = true;
    m_view->load(url);
    m_view->show();
}

void TutorialWidget::slotTutorialLoadFinished(bool ok)
{
    if (!m_fallbackPending || ok) {
        return;
    }
    // Cleared before the second load, so a fallback page that fails as well is not requested
    // again.
    m_fallbackPending = false;
    QString language = LanguageMgr::currentLanguage();
    if (language.isEmpty()) {
        language = LanguageMgr::sourceLanguage();
    }
    const QUrl fallback = tutorialpages::fallbackPage(language);
    NL_WARN << "tutorial page failed to load: " << m_view->url().toDisplayString() << "; showing "
            << fallback.toDisplayString();
    m_view->load(fallback);
}
