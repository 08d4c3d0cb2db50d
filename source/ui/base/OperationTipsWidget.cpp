/*
 * Creates a fixed grid of four rows by three labels and fills it from the rows of the chosen tip
 * set. The type is remembered, so a language change can run the same fill again with the new
 * translations. The check states of the two actions are read during the fill, so a later change of
 * them shows only after another setTipsType call. The lookup has to be set before that call to
 * have an effect.
 */
#include "OperationTipsWidget.h"

#include "NlBaseResources.h"
#include "OperationTips.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

OperationTipsWidget::OperationTipsWidget(QWidget* parent)
    : QWidget(parent)
{
    nlInitBaseResources();
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto& row : m_labels) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(5);
        for (int c = 0; c < 3; ++c) {
            row[c] = new QLabel(this);
            row[c]->setObjectName(c == 0 ? QStringLiteral("tipsTitleLabel") : QStringLiteral("tipsLabel"));
            row[c]->setAlignment(Qt::AlignCenter);
            line->addWidget(row[c]);
        }
        line->addStretch();
        layout->addLayout(line);
    }
    layout->addStretch();
}

QLabel* OperationTipsWidget::label(int row, int column) const
{
    if (row < 0 || row > 3 || column < 0 || column > 2) {
        return nullptr;
    }
    return m_labels[row][column];
}

bool OperationTipsWidget::actionChecked(int id) const
{
    // Without a lookup, or when it finds no action, the state counts as unchecked.
    QAction* action = m_lookup ? m_lookup(id) : nullptr;
    return action && action->isChecked();
}

void OperationTipsWidget::setTipsType(int type)
{
    if (type < 0 || type >= kOperationTipSets) {
        return;
    }
    // Needed because the new set may be shorter: going from four rows to two would otherwise leave
    // two old rows visible.
    clearTips();
    m_type = type;
    const auto rows = operationTipRows(type, actionChecked(kLocalSmoothingActionId), actionChecked(kRegionSelectActionId));
    auto tr = [](const char* text) {
        return text ? QCoreApplication::translate("OperationTipsWidget", text) : QString();
    };
    for (int i = 0; i < rows.size() && i < 4; ++i) {
        const OperationTipRow& r = rows.at(i);
        const QString key = r.keyTranslated ? tr(r.key) : QString::fromUtf8(r.key ? r.key : "");
        setRowTexts(i, tr(r.title) + QLatin1Char(':'), key, tr(r.action));
        // A label holds either text or a picture, so setPixmap replaces the title that setRowTexts
        // has just put there.
        if (r.picture) {
            m_labels[i][0]->setScaledContents(true);
            m_labels[i][0]->setPixmap(QPixmap(QString::fromLatin1(kExposureNoticePicture)));
        }
    }
}

void OperationTipsWidget::clearTips()
{
    for (auto& row : m_labels) {
        for (QLabel* label : row) {
            label->clear();
        }
    }
}

void OperationTipsWidget::setRowTexts(int row, const QString& title, const QString& key, const QString& action)
{
    if (row < 0 || row > 3) {
        return;
    }
    m_labels[row][0]->setText(title);
    m_labels[row][1]->setText(key);
    m_labels[row][2]->setText(action);
}

void OperationTipsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Refills the whole grid, so texts placed directly through setRowTexts are lost on a
        // language change.
        setTipsType(m_type);
    }
    QWidget::changeEvent(event);
}
