#pragma once

#include <QLabel>

// The caption beside a vertical pose bar: one character per line for
// Chinese, Korean and Japanese, turned by 90 degrees for other languages.
class CalibVLabel : public QLabel
{
public:
    explicit CalibVLabel(const QString& text, QWidget* parent = nullptr);

    void setVText(const QString& text);
    void setRotated(bool rotated);
    void updateLanguageMode();

    QString plainText() const { return m_plainText; }
    bool isRotated() const { return m_rotated; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_plainText;
    bool m_rotated = false;
};
