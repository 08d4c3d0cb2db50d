#pragma once

#include "NlDialog.h"

class QLabel;

// Finds and connects an accessory (dual-axis turntable, stabiliser, large
// turntable). Until the Bluetooth search arrives it shows the page of the
// chosen accessory type.
class PartConnectDialog : public NlDialog
{
    Q_OBJECT

public:
    explicit PartConnectDialog(QWidget* parent = nullptr);
    ~PartConnectDialog() override;

    // 0, 1 or 2 selects that type's page; other values are ignored.
    void selectAccessoryType(int type);
    int accessoryType() const { return m_type; }

signals:
    // The dialog was shown (true) or hidden (false).
    void sigOnShow(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* m_note = nullptr;
    int m_type = 0;
};
