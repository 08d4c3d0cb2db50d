#pragma once

#include <QPointer>
#include <QWebEngineView>

// A web view for a short local page embedded in a panel: no context menu,
// no wheel scrolling or pinch zoom, and the view's height set to the loaded
// page's body height once per finished load, so the page never scrolls
// inside the view.
class InstructWebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit InstructWebView(QWidget* parent = nullptr);

    int pageHeight() const { return m_pageHeight; }

    // Applies a body height answer: fixes the view's height to it unless it
    // equals the last applied one. Returns whether the height changed.
    bool applyPageHeight(int height);

public slots:
    // Asks the current page for its body height; the answer arrives later on
    // the GUI thread. An answer that arrives after the view is gone, or
    // after a newer load has finished, is dropped.
    void handleLoadFinished();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The input child (the engine's render widget); a page change replaces
    // it, and the next polished child is watched then.
    QPointer<QObject> m_watchedChild;
    int m_pageHeight = 0;
    quint64 m_measureSerial = 0;
};
