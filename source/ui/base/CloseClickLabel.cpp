/*
 * Lays a close button over a label and passes its click on as sigCloseClicked; hiding or closing
 * is left to the receiver.
 */
#include "CloseClickLabel.h"

#include "NlBaseResources.h"

#include <QGridLayout>
#include <QPushButton>

CloseClickLabel::CloseClickLabel(QWidget* parent)
    : QLabel(parent)
{
    nlInitBaseResources();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(0);
    auto* close = new QPushButton(this);
    close->setFixedSize(20, 21);
    close->setObjectName(QStringLiteral("feedbackCloseBtn"));
    row->addWidget(close);
    grid->addLayout(row, 0, 0);
    // The empty second row takes the spare height and so keeps the button at the top.
    grid->setRowStretch(1, 1);
    connect(close, &QPushButton::clicked, this, [this] { emit sigCloseClicked(); });
}
