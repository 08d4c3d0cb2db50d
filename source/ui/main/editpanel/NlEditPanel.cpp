#include "NlEditPanel.h"

#include "MainActionIds.h"
#include "MainActionTable.h"
#include "PanelNote.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

NlEditPanel::NlEditPanel(QWidget* frame, QWidget* /*mainWindow*/, ActionLookup actions)
    : QWidget(frame)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("NlEditPanel"));
    QVBoxLayout* layout = panelnote::makePanelColumn(this, m_title, m_note);
    layout->addStretch(1);

    auto find = [this](int id) { return m_actions ? m_actions(id) : nullptr; };
    for (int id = nlaction::ACTION_FUNC_QUICK_EDIT; id <= nlaction::ACTION_FUNC_TEXTURE; ++id) {
        if (QAction* a = find(id)) {
            connect(a, &QAction::triggered, this, [this, id] { selectOperation(id); });
        }
    }
    for (int id = nlaction::ACTION_FUNC_EXPORT_ALL; id <= nlaction::ACTION_FUNC_EXPORT_TEXTURED; ++id) {
        if (QAction* a = find(id)) {
            connect(a, &QAction::triggered, this, [this, id] { emit sigExportRequested(id); });
        }
    }
    if (QAction* a = find(nlaction::ACTION_FUNC_DESIGN)) {
        connect(a, &QAction::triggered, this, &NlEditPanel::slotDesignModel);
    }
    retranslate();
}

NlEditPanel::~NlEditPanel() = default;

void NlEditPanel::selectOperation(int id)
{
    m_operation = id;
    retranslate();
}

void NlEditPanel::slotDesignModel()
{
    // The design application is not installed with this program.
    qDebug() << "NlEditPanel::slotDesignModel";
}

void NlEditPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void NlEditPanel::retranslate()
{
    const nlmain::ActionDef* def = m_operation ? nlmain::findActionDef(m_operation) : nullptr;
    m_title->setText(def ? nlmain::actionText(*def) : tr("模型编辑"));
    m_note->setText(tr("编辑功能将在此处显示"));
}
