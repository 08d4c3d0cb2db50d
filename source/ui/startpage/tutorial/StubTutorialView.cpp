/*
 * Appends each requested address to a list and reports the last one as the current address, or an
 * empty QUrl before the first load.
 */
#include "StubTutorialView.h"

void StubTutorialView::load(const QUrl& url)
{
    m_loads << url;
}

QUrl StubTutorialView::url() const
{
    return m_loads.isEmpty() ? QUrl() : m_loads.last();
}

void StubTutorialView::finishLoad(bool ok)
{
    emit loadFinished(ok);
}
