#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedWidget;

// The calibration window: a top-level window that deletes itself when
// closed, for the scanner or the tracker calibration flow. enterFirstPage
// shows the flow's first page.
class CalibrationMainPage : public QWidget
{
    Q_OBJECT

public:
    // owner: the window calibration was opened from (the start page); it
    // is not the Qt parent.
    CalibrationMainPage(bool trackerFlow, QWidget* owner, QWidget* parent = nullptr);
    ~CalibrationMainPage() override;

    // Makes the window for the flow, enters its first page and shows it;
    // it deletes itself when closed.
    static CalibrationMainPage* openWindow(bool trackerFlow, QWidget* owner);

    bool isTrackerFlow() const { return m_trackerFlow; }
    QWidget* owner() const { return m_owner.data(); }
    // The flow's first page.
    void enterFirstPage();
    // Index of the page on show; -1 before enterFirstPage.
    int currentPage() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    bool m_trackerFlow = false;
    QPointer<QWidget> m_owner;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_flowTitle = nullptr;
    QLabel* m_firstPageText = nullptr;
    bool m_entered = false;
};
