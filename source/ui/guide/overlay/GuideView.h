#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWebEngineView;
class QWidget;
class TipItem;

// Lays the guide page, a transparent local web page, over a widget (the
// anchor) and answers the page over a web channel, where it is registered
// as "webTransport": the page asks for the tips of the guide and closes the
// overlay when the user is through. GUI thread only.
class GuideView : public QObject
{
    Q_OBJECT

public:
    explicit GuideView(QObject* parent = nullptr);
    ~GuideView() override;

    // The process-wide guide view; made without parent on first use.
    static GuideView* instance();

    // Opens the overlay of guideName over anchor; an overlay still open is
    // closed first. The view shows once its page has loaded.
    void showGuide(const QString& guideName, QWidget* anchor);

    // The folder below which "guide/guide.html" lies; empty (the default)
    // means the program's folder. For tests.
    static void setPageFolder(const QString& folder);

public slots:
    // Closes the overlay: the view leaves the anchor at once and is deleted
    // when control returns to the event loop; the tips are deleted.
    void closeTips();
    // The tips of the current guide placed over the anchor's controls,
    // made anew on every call (those of the call before are deleted). The
    // items stay owned here.
    QList<TipItem*> guideConfig();

private slots:
    void slotLoadFinished(bool ok);

private:
    void hideView();
    void clearTips();

    QList<TipItem*> m_tips;
    QPointer<QWebEngineView> m_view;
    QString m_guideName;
    QPointer<QWidget> m_anchor;
    // The guide page has loaded in the current view.
    bool m_pageLoaded = false;
};
