/*
 * Ties the label and the movie to the dialog, which owns both as their parent; movie() returns
 * null until setGif has been called.
 */
#pragma once

#include <QDialog>

class QLabel;
class QMovie;
class QVBoxLayout;

// A frameless bubble that only plays an animation.
class CommonGifTip : public QDialog
{
    Q_OBJECT

public:
    explicit CommonGifTip(QWidget* parent = nullptr);

    void setGif(const QString& path);
    void setGifSize(int w, int h);
    QMovie* movie() const { return m_movie; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    int m_shadowWidth = 6;
    QLabel* m_gifLabel = nullptr;
    QMovie* m_movie = nullptr;
};
