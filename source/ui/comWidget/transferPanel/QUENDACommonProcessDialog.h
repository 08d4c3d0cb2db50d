#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class StripedProgressBar;
class WidgetTitleBar;

// The progress of copying projects from the companion scanner: a panel
// drawn inside its parent with a title, a tip line, a striped bar for the
// project being copied, the finished projects (newest first, each with a
// success or failure icon) and buttons chosen by type (TransferPanelRules).
// Escape never closes it; only the left button does.
class QUENDACommonProcessDialog : public QDialog
{
    Q_OBJECT

public:
    QUENDACommonProcessDialog(int type, const QString& title, const QString& tipText, const QString& rightText,
                              const QString& leftText, QWidget* parent = nullptr);
    ~QUENDACommonProcessDialog() override;

    void setTipText(const QString& text);
    void setItemFormat(const QString& format);
    // true: value 0 and the bar shown; false: value 100 and the bar hidden.
    void setProgressVisible(bool visible);
    // Callable from any thread: the function is handed to the panel's thread
    // together with the (re)start of the one 100 ms poll timer. It runs on
    // the GUI thread and must only read what is safe to read while the
    // worker writes it.
    void setProgressFunc(std::function<int()> progressFunc);
    void hideCloseButton();

    // 1: running or the right button used; 2: the left button used.
    int closeResult = 1;
    // Repaints the striped bar every 100 ms until the value reaches 100; the
    // owner may stop and restart it.
    QTimer* animationTimer = nullptr;

    StripedProgressBar* progressBar() const { return m_progressBar; }
    QListWidget* resultList() const { return m_resultList; }
    QLabel* tipLabel() const { return m_tipLabel; }
    QPushButton* rightButton() const { return m_rightButton; }
    QPushButton* leftButton() const { return m_leftButton; }
    QString rightText() const { return m_rightText; }

signals:
    void sigCloseClick();
    void sigLeftBtnClick();
    void sigRightBtnClick();

public slots:
    void setValue(int value);
    void setRightText(const QString& text);
    int getValue() const;
    void slotTransferProjecFinished(bool ok);
    void slotSelectedProjectTransferFinished();

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();

    QVBoxLayout* m_mainLayout = nullptr;
    QString m_title;
    QString m_tipText;
    QString m_itemFormat;
    QString m_rightText;
    QString m_leftText;
    WidgetTitleBar* m_titleBar = nullptr;
    QLabel* m_tipLabel = nullptr;
    StripedProgressBar* m_progressBar = nullptr;
    QPushButton* m_rightButton = nullptr;
    QPushButton* m_leftButton = nullptr;
    QListWidget* m_resultList = nullptr;
    int m_type = 0;
    int m_shadowWidth = 6;
    std::function<int()> m_progressFunc;
    int m_progressTimerId = 0;
};
