#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class StripedProgressBar;

// A 440 px wide panel with a title, a close button, a line of text and a
// thin striped progress bar, kept moving by a repaint timer while shown.
class NlProgressWidget : public QWidget
{
    Q_OBJECT

public:
    NlProgressWidget(const QString& title, const QString& text, QWidget* parent = nullptr);
    ~NlProgressWidget() override;

    void setTitle(const QString& title);
    void setText(const QString& text);
    void setValue(int value);

    int timerId() const { return m_timerId; }
    // startTimer gives 0 when it fails, -1 marks no timer.
    bool isTimerRunning() const { return m_timerId > 0; }
    StripedProgressBar* bar() const { return m_bar; }

signals:
    void sigClosed();

public slots:
    void slotCloseBtnClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QLabel* m_text = nullptr;
    StripedProgressBar* m_bar = nullptr;
    int m_timerId = -1;
};
