#pragma once

#include <QUrl>
#include <QWidget>

// What TutorialWidget needs of a web view: load a page and say how the load
// ended. The program uses the web engine view (WebEngineTutorialView);
// tests use StubTutorialView.
class TutorialView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    ~TutorialView() override;

    // Starts loading url; loadFinished follows from the event loop.
    virtual void load(const QUrl& url) = 0;
    // The page shown or being loaded.
    virtual QUrl url() const = 0;

signals:
    void loadFinished(bool ok);
};
