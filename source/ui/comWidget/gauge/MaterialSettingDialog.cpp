/*
 * Lets the user choose a colour and a material through two exclusive button groups whose button
 * ids are the colour and material ids. A click reaches a slot that reports both current ids by
 * signal, so listeners hear of a choice before the dialog closes. A colour click also restyles the
 * material buttons to match. The groups hold the selection; colorId and materialId read it from
 * there.
 */
#include "MaterialSettingDialog.h"

#include "LogRecord.h"
#include "MaterialRules.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The object name matters beyond styling: slotChangeColor finds the colour word through it.
QPushButton* checkableButton(const QString& objectName, int size, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setFixedSize(size, size);
    return button;
}

} // namespace

MaterialSettingDialog::MaterialSettingDialog(QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    auto* mainLayout = new QVBoxLayout;
    mainLayout->setContentsMargins(24, 20, 24, 20);
    mainLayout->setSpacing(0);

    auto* colorRow = new QHBoxLayout;
    colorRow->setContentsMargins(0, 0, 0, 0);
    colorRow->setSpacing(15);
    m_colorGroup = new QButtonGroup(this);
    m_colorGroup->setExclusive(true);
    // Addresses of the member pointers in id order, so the loop can fill the members. The order
    // must match the table in the material rules.
    QPushButton** colorButtons[materialrules::kColors] = {&m_blueColorBtn, &m_whiteColorBtn, &m_brownColorBtn,
                                                          &m_purpleColorBtn};
    for (int id = 0; id < materialrules::kColors; ++id) {
        *colorButtons[id] = checkableButton(materialrules::colorButtonName(id), 36, this);
        colorRow->addWidget(*colorButtons[id]);
        // The explicit id is what checkedId() returns later; without it the group would assign
        // negative ids of its own.
        m_colorGroup->addButton(*colorButtons[id], id);
    }
    colorRow->addStretch();

    auto* materialRow = new QHBoxLayout;
    materialRow->setContentsMargins(0, 20, 0, 0);
    materialRow->setSpacing(16);
    m_materialGroup = new QButtonGroup(this);
    m_materialGroup->setExclusive(true);
    QPushButton** materialButtons[materialrules::kMaterials] = {&m_diffuseBtn, &m_matteBtn, &m_metalBtn};
    QLabel** captions[materialrules::kMaterials] = {&m_diffuseLabel, &m_matteLabel, &m_metalLabel};
    for (int id = 0; id < materialrules::kMaterials; ++id) {
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        QPushButton* button = checkableButton(materialrules::materialButtonName(id), 120, this);
        // Matches the blue button checked at the end of the constructor, so the first display is
        // consistent without a restyle.
        button->setProperty("color", QStringLiteral("blue"));
        *materialButtons[id] = button;
        m_materialGroup->addButton(button, id);
        auto* caption = new QLabel(this);
        caption->setFixedWidth(120);
        caption->setAlignment(id == 2 ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignHCenter);
        *captions[id] = caption;
        column->addWidget(button);
        column->addWidget(caption);
        materialRow->addLayout(column);
    }

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    m_cancelBtn = new NlNormalButton(this);
    m_applyBtn = new NlDefaultButton(this);
    buttonRow->addStretch();
    buttonRow->addWidget(m_cancelBtn);
    buttonRow->addWidget(m_applyBtn);

    mainLayout->addLayout(colorRow);
    mainLayout->addLayout(materialRow);
    mainLayout->addLayout(buttonRow);
    setContentLayout(mainLayout);
    setFixedSize(440, 349);
    // Writes into the captions and both bottom buttons, so it must run after they are created.
    retranslate();

    // Starts with colour 0 and material 1. The exclusive groups then keep one button checked each,
    // as clicking a checked button does not clear it.
    m_blueColorBtn->setChecked(true);
    m_matteBtn->setChecked(true);

    // The group overloads this signal in Qt 5, so the variant carrying the button is picked
    // explicitly. It fires on clicks, not on setChecked.
    connect(m_colorGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &MaterialSettingDialog::slotChangeColor);
    connect(m_materialGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &MaterialSettingDialog::slotChangeMaterial);
    connect(m_cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_applyBtn, &QPushButton::clicked, this, &QDialog::accept);
}

MaterialSettingDialog::~MaterialSettingDialog()
{
    NL_DEBUG << "~MaterialSettingDialog end";
}

int MaterialSettingDialog::colorId() const
{
    return m_colorGroup->checkedId();
}

int MaterialSettingDialog::materialId() const
{
    return m_materialGroup->checkedId();
}

void MaterialSettingDialog::slotChangeColor(QAbstractButton* button)
{
    // A null button or an unknown name gives an empty word; the material buttons then keep their
    // look, but the signal is still sent.
    const QString word = button ? materialrules::colorWordOfButton(button->objectName()) : QString();
    if (!word.isEmpty()) {
        for (QPushButton* material : {m_diffuseBtn, m_matteBtn, m_metalBtn}) {
            material->setProperty("color", word);
            // Style sheet rules that select on a property are not evaluated again when it changes.
            // Unpolishing and polishing makes the new colour word take effect.
            material->style()->unpolish(material);
            material->style()->polish(material);
        }
    }
    emit sigChangeColorAndMaterial(m_colorGroup->checkedId(), m_materialGroup->checkedId());
}

// The button is not needed, because the group has already updated its checked id when the click
// arrives.
void MaterialSettingDialog::slotChangeMaterial(QAbstractButton* /*button*/)
{
    emit sigChangeColorAndMaterial(m_colorGroup->checkedId(), m_materialGroup->checkedId());
}

void MaterialSettingDialog::setColorAndMaterial(int colorId, int materialId)
{
    // An id without a button gives null, so that selection stays as it was; colour and material
    // are handled independently.
    if (QAbstractButton* color = m_colorGroup->button(colorId)) {
        color->setChecked(true);
        // setChecked does not raise buttonClicked, so the slot is called directly to restyle the
        // material buttons.
        slotChangeColor(color);
    }
    if (QAbstractButton* material = m_materialGroup->button(materialId)) {
        material->setChecked(true);
    }
}

// Sets every visible text in one place, so the constructor and a language change share it.
void MaterialSettingDialog::retranslate()
{
    setTitle(tr("颜色和材质"));
    m_diffuseLabel->setText(tr("漫射"));
    m_matteLabel->setText(tr("哑光"));
    m_metalLabel->setText(tr("金属"));
    m_applyBtn->setText(tr("应用"));
    m_cancelBtn->setText(tr("取消"));
}

void MaterialSettingDialog::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed, which lets an open dialog
    // switch language at once.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    NlDialog::changeEvent(event);
}
