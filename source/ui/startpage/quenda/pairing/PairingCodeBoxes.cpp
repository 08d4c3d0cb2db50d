/*
 * Lays out the pairing code as a centred row of boxes and moves text in and out of them, one
 * character per box. The constructor ties the style of each box to its text, so showVerifyCode and
 * clear only change text and the underline follows by itself.
 */
#include "PairingCodeBoxes.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

PairingCodeBoxes::PairingCodeBoxes(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch(1);
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("connectPhoneLineEdit%1").arg(i + 1));
        // The validator limits typed input only; setText in showVerifyCode is not refused by it.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), edit));
        edit->setMaxLength(1);
        edit->setFixedSize(41, 66);
        edit->setAlignment(Qt::AlignCenter);
        edit->setEnabled(false);
        edit->setStyleSheet(boxStyle(false));
        // The box is its own context object, so the connection ends with the box the lambda
        // captured.
        connect(edit, &QLineEdit::textChanged, edit,
                [edit](const QString& text) { edit->setStyleSheet(boxStyle(!text.isEmpty())); });
        layout->addWidget(edit);
        m_boxes[i] = edit;
    }
    layout->addStretch(1);
}

bool PairingCodeBoxes::showVerifyCode(const std::string& code)
{
    // Checked before the first write, so the row never mixes characters of a new and an old code.
    if (code.size() < m_boxes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i]->setText(QString::fromStdString(code.substr(i, 1)));
    }
    return true;
}

void PairingCodeBoxes::clear()
{
    for (QLineEdit* edit : m_boxes) {
        edit->clear();
    }
}

QString PairingCodeBoxes::shownCode() const
{
    QString code;
    for (const QLineEdit* edit : m_boxes) {
        // An empty box adds nothing and its position is lost: "1", "", "3", "4" reads as "134".
        code += edit->text();
    }
    return code;
}

QString PairingCodeBoxes::boxStyle(bool filled)
{
    return filled ? QStringLiteral("QLineEdit{ border:null; font-size: 42px; border-bottom: 2px solid #FF5557; "
                                   "background-color: #474747;}")
                  : QStringLiteral("QLineEdit{ border:null; font-size: 42px; border-bottom: 2px solid #504F4F; "
                                   "background-color: #474747;}");
}
