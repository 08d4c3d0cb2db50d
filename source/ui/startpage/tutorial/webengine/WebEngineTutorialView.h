#pragma once

#include "TutorialView.h"

class QWebEngineView;
class WebPage;

// The tutorial view of the program: a web engine view over a WebPage with
// the pages' dark background. Local pages may read local files but reach
// nothing remote, and the view has no context menu.
class WebEngineTutorialView : public TutorialView
{
    Q_OBJECT

public:
    explicit WebEngineTutorialView(QWidget* parent = nullptr);
    ~WebEngineTutorialView() override;

    // Makes every TutorialWidget made afterwards use this view. Called once
    // by the program before the start page is built; the web engine also
    // wants Qt::AA_ShareOpenGLContexts set before the application object.
    static void install();

    void load(const QUrl& url) override;
    QUrl url() const override;

    QWebEngineView* webView() const { return m_view; }
    WebPage* page() const { return m_page; }

private:
    WebPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
};
