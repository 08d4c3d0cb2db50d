#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A persistent white notice bar with a text and a close button. Its owner
// creates it hidden, places and shows it; the close button hides it and
// emits sigClose().
class NlUsbToast : public QWidget
{
    Q_OBJECT

public:
    explicit NlUsbToast(QWidget* parent = nullptr);
    ~NlUsbToast() override;

    // The bar is as wide as the text plus 82, at most 400; a wider text wraps
    // at 318 pixels.
    void setText(const QString& text);

public slots:
    void slotButtonClicked();

signals:
    void sigClose();

private:
    QLabel* m_label = nullptr;
    QPushButton* m_closeButton = nullptr;
    QWidget* m_frame = nullptr;
};
