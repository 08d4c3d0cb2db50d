/*
 * Ties a text browser's height to that of its laid-out document, so it needs no scroll bars of its
 * own.
 */
#include "HelpBrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QWheelEvent>

int helpBrowserHeight(qreal documentHeight)
{
    // A document 100.7 px high gives 100 + 4 = 104.
    return static_cast<int>(documentHeight) + 4;
}

HelpBrowser::HelpBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setStyleSheet(QStringLiteral("QTextBrowser { margin: 0px; padding: 0px; border: none; outline: none;}"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This also switches off links: a click on one opens nothing.
    setTextInteractionFlags(Qt::NoTextInteraction);
    document()->setDocumentMargin(0);
    // The layout outlives no document: setSource reuses this document, so
    // one connection covers every page shown.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            [this]() { setFixedHeight(helpBrowserHeight(document()->size().height())); });
}

void HelpBrowser::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}
