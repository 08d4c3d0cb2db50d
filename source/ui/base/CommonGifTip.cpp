/*
 * Plays a movie in a label inside a painted panel. setGif starts the movie and setGifSize sizes
 * label and dialog; either may come first, as both scale the movie to the label.
 */
#include "CommonGifTip.h"

#include "NlShadowPanel.h"

#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QVBoxLayout>

CommonGifTip::CommonGifTip(QWidget* parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("QWidget{ background-color: #474747; }"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(7, 7, 7, 7);
    m_layout->setSpacing(0);
    m_gifLabel = new QLabel(this);
    m_layout->addWidget(m_gifLabel);
    // Hidden until setGif supplies a movie.
    m_gifLabel->hide();
}

void CommonGifTip::setGif(const QString& path)
{
    m_movie = new QMovie(path, QByteArray(), this);
    m_gifLabel->show();
    m_movie->setScaledSize(m_gifLabel->size());
    m_gifLabel->setMovie(m_movie);
    m_movie->start();
}

void CommonGifTip::setGifSize(int w, int h)
{
    m_gifLabel->setFixedSize(w, h);
    // The layout margins take 14 each way, so the dialog is slightly larger than needed: a 200 by
    // 100 animation gives 216 by 118.
    setFixedWidth(w + 16);
    setFixedHeight(h + 18);
    if (m_movie) {
        m_movie->setScaledSize(m_gifLabel->size());
    }
}

void CommonGifTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The animation bubble's rings are a shade darker than the text tip's.
    paintShadowedPanel(painter, size(), m_shadowWidth, QColor(0x47, 0x47, 0x47), 4.0, 4.0, 24);
}
