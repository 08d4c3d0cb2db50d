#pragma once

#include <QSize>

// The button layouts of the transfer panel by type: 0 right button only,
// 1 left and right button, 2 no button row. Other types show no buttons.
struct TransferPanelLayout
{
    bool leftButton = false;
    bool rightButton = false;
    QSize size;
};

TransferPanelLayout transferPanelLayout(int type);

// The bar's next value when a progress source reports polled: the bar
// never moves backwards.
int nextTransferProgress(int current, int polled);
