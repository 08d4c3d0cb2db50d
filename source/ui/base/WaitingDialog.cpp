#include "WaitingDialog.h"

#include "LogRecord.h"
#include "NlBaseResources.h"
#include "NlShadowPanel.h"

#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QVBoxLayout>

WaitingDialog::WaitingDialog(QWidget* parent, const QString& text)
    : QDialog(parent)
    , m_text(text)
{
    nlInitBaseResources();
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    auto* animationLabel = new QLabel(this);
    animationLabel->setObjectName(QStringLiteral("WaitingLabel"));
    auto* movie = new QMovie(QStringLiteral(":/res/gif/save_loading.gif"), QByteArray(), this);
    movie->setScaledSize(QSize(25, 25));
    animationLabel->setMovie(movie);
    movie->start();

    auto* textLabel = new QLabel(m_text, this);
    textLabel->setObjectName(QStringLiteral("WaitingLabel"));
    // Without a text the spinner alone is the dialog (an empty line below it
    // would leave the spinner off its centre).
    textLabel->setVisible(!m_text.isEmpty());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(animationLabel, 0, Qt::AlignCenter);
    layout->addWidget(textLabel, 0, Qt::AlignCenter);
}

WaitingDialog::~WaitingDialog()
{
    NL_DEBUG << "~WaitingDialog end";
}

void WaitingDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    // The spinner's grey dots are drawn for the dark look's darkest panel
    // (the 3-D view's), which a composited desktop shows through it.
    QPainter painter(this);
    fillWhereNothingBlends(painter, size(), QColor(0x29, 0x29, 0x29));
}
