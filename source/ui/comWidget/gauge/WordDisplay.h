#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A word written top to bottom: the label of one zone of the distance
// gauge. It paints when its text or the language changes, not otherwise.
class WordDisplay : public QWidget
{
    Q_OBJECT

public:
    explicit WordDisplay(QWidget* parent = nullptr);

    // Repaints when the text differs from the one shown.
    void setText(const QString& text);
    QString text() const { return m_text; }
    // Kept for callers; the word is painted in #EEEEEE.
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};
