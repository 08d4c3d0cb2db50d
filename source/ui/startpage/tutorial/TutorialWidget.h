#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class TutorialView;

// One local page of the start page (the learning or the contact page) in a
// web view. When a page fails to load, the local tutorial page of the
// current language is shown instead, once per load.
//
// The view comes from the view maker installed for the process: the web
// engine view in the program (WebEngineTutorialView::install), a
// StubTutorialView when none is installed.
class TutorialWidget : public QWidget
{
    Q_OBJECT

public:
    using ViewMaker = std::function<TutorialView*(QWidget* parent)>;

    explicit TutorialWidget(QWidget* parent = nullptr);
    ~TutorialWidget() override;

    // Used by every TutorialWidget made afterwards; null restores the stub.
    static void setViewMaker(ViewMaker maker);

    // Loads url into the view and shows the view; a failure of this load
    // brings the fallback page.
    void load(const QUrl& url);

    TutorialView* view() const { return m_view; }

public slots:
    void slotTutorialLoadFinished(bool ok);

private:
    TutorialView* m_view = nullptr;
    bool m_fallbackPending = false;
};
