#pragma once

#include "TutorialView.h"

#include <QList>

// A view that loads nothing: it records the addresses asked for, and the
// load result is given by finishLoad. TutorialWidget uses it until the
// program installs a real view (WebEngineTutorialView::install), so widget
// tests of the start page need no web engine.
class StubTutorialView : public TutorialView
{
    Q_OBJECT

public:
    using TutorialView::TutorialView;

    void load(const QUrl& url) override;
    QUrl url() const override;

    // Every address asked for, in order.
    const QList<QUrl>& loads() const { return m_loads; }
    // Ends the current load with ok.
    void finishLoad(bool ok);

private:
    QList<QUrl> m_loads;
};
