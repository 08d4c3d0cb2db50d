#pragma once

class QPushButton;
class QWidget;

// The 16 x 16 button "copyContactBtn" beside the customer-service address
// of the firmware dialogs. Its picture is drawn here (two overlapping
// sheets), so that it reads as a copy button whatever the style sheet
// offers; the caller connects its click.
QPushButton* makeCopyContactButton(QWidget* parent);
