#pragma once

class QPushButton;
class QWidget;

// The 16 x 16 button "copyContactBtn" beside the customer-service address
// of the firmware dialogs (its pictures come from the style rules). A click
// puts the address on the system clipboard and shows "已复制" for 2 s at the
// mouse pointer, over toastOwner.
QPushButton* makeCopyContactButton(QWidget* parent, QWidget* toastOwner);
