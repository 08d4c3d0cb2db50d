#pragma once

#include <QTextBrowser>

// Height in pixels of a help browser that shows a document of the given
// height: the height truncated, plus 4 px so the last line is never cut.
int helpBrowserHeight(qreal documentHeight);

// A read-only view of a local help page inside an operation page. It grows
// to the full height of its content on every relayout, so the page around
// it scrolls instead of the view, and it passes wheel turns on to that page.
// The owner calls setSource with the page's URL.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit HelpBrowser(QWidget* parent = nullptr);

protected:
    // Leaves the event unaccepted: the enclosing scroll area scrolls.
    void wheelEvent(QWheelEvent* event) override;
};
