#include "WaitingDialog.h"

#include "LogRecord.h"
#include "NlBaseResources.h"

#include <QLabel>
#include <QMovie>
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

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(animationLabel, 0, Qt::AlignCenter);
    layout->addWidget(textLabel, 0, Qt::AlignCenter);
}

WaitingDialog::~WaitingDialog()
{
    NL_DEBUG << "~WaitingDialog end";
}
