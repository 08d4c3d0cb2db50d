#pragma once

#include <QFrame>
#include <QPointer>

class NlDefaultButton;
class QLabel;
class QParallelAnimationGroup;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The non-modal notice that slides up into the bottom-right corner of its
// parent to report an event, optionally with one action button. Each
// message starts with a button that does nothing: hideMessage disconnects
// whatever the owner connected for the previous message.
class CommonSysMessage : public QFrame
{
    Q_OBJECT

public:
    explicit CommonSysMessage(QWidget* parent = nullptr);

    // type 1: no action button; any other value shows it.
    void setMessage(int type, const QString& title, const QString& content, const QString& linkText,
                    const QString& buttonText, int messageId, int width = 380);
    void setSuccessIcon(bool success);
    void showMessage(bool autoHide);
    void hideMessage();

    int messageId() const { return m_messageId; }
    NlDefaultButton* actionButton() const { return m_actionButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* contentLabel() const { return m_contentLabel; }
    QTimer* hideTimer() const { return m_hideTimer; }

    // Height of the notice for a content of text width w wrapped at
    // width - 40 (162 when it fits on one line).
    static int heightFor(int textWidth, int width);
    // Milliseconds before an auto-hiding notice hides itself.
    static constexpr int kAutoHideMs = 10000;

signals:
    void sigHided();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void slide(bool in);

    int m_type = 1;
    QString m_title;
    QString m_linkText;
    QString m_content;
    QString m_buttonText;
    QTimer* m_hideTimer = nullptr;
    QWidget* m_anchor = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_contentLabel = nullptr;
    QLabel* m_linkLabel = nullptr;
    NlDefaultButton* m_actionButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_closeButton = nullptr;
    int m_width = 380;
    int m_messageId = -1;
    QLabel* m_iconLabel = nullptr;
    QPointer<QParallelAnimationGroup> m_slide;
};
