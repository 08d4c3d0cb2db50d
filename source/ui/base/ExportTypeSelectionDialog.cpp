/*
 * Lays out a prompt, two radio buttons and an OK button, and keeps the chosen format in
 * m_selectedType as the buttons are clicked. OK ends the dialog through slotSelected, and the
 * choice stays readable afterwards.
 */
#include "ExportTypeSelectionDialog.h"

#include "NlDefaultButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

ExportTypeSelectionDialog::ExportTypeSelectionDialog(QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    m_prompt = new QLabel(tr("请选择导出的文件格式类型"), this);
    m_prompt->setWordWrap(true);
    m_prompt->setObjectName(QStringLiteral("titleLabel"));

    // One parent and no group: Qt's automatic exclusivity keeps one checked.
    m_ply = new QRadioButton(QStringLiteral("ply(*.ply)"), this);
    // Has to agree with the initial m_selectedType, Ply, because checking a button in code does
    // not send clicked.
    m_ply->setChecked(true);
    m_obj = new QRadioButton(QStringLiteral("obj(*.obj)"), this);

    m_ok = new NlDefaultButton(tr("确定"), this);

    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(24, 16, 24, 20);
    layout->setSpacing(0);
    layout->addWidget(m_prompt, 1);
    layout->addSpacing(20);
    auto* options = new QVBoxLayout();
    options->setSpacing(10);
    options->addWidget(m_ply);
    options->addWidget(m_obj);
    layout->addLayout(options);
    layout->addSpacing(36);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch();
    buttonRow->addWidget(m_ok);
    layout->addLayout(buttonRow);
    layout->addStretch();
    setContentLayout(layout);

    // The type follows clicked, so a later setChecked on either button would move the mark without
    // changing m_selectedType.
    connect(m_ply, &QRadioButton::clicked, this, [this] { m_selectedType = Ply; });
    connect(m_obj, &QRadioButton::clicked, this, [this] { m_selectedType = Obj; });
    connect(m_ok, &QPushButton::clicked, this, &ExportTypeSelectionDialog::slotSelected);

    setTitle(tr("格式选择"));
    setFixedWidth(440);
}

void ExportTypeSelectionDialog::slotSelected()
{
    done(1);
}
