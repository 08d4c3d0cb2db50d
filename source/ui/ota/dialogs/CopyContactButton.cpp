/*
 * Builds the copy button with its click handler already connected, so a caller only has to place
 * it in a layout.
 */
#include "CopyContactButton.h"

#include "FirmwareUpgradeRules.h"
#include "NlToast.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QPointer>
#include <QPushButton>

QPushButton* makeCopyContactButton(QWidget* parent, QWidget* toastOwner)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("copyContactBtn"));
    button->setFixedSize(16, 16);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    // The guarded pointer becomes null if the toast owner is destroyed before a click, so the
    // handler never holds a dangling widget.
    QPointer<QWidget> owner = toastOwner;
    QObject::connect(button, &QPushButton::clicked, button, [owner]() {
        QApplication::clipboard()->setText(otarules::serviceContact());
        NlToast::showToastGlobal(QApplication::translate("OTAUpgradeTipDialog", "已复制"), owner.data(),
                                 QCursor::pos(), 2000);
    });
    return button;
}
