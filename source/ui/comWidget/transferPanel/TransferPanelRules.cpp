/*
 * Chooses the panel's buttons and height by type, 437 with a button row and 407 without, and keeps
 * progress from falling.
 */
#include "TransferPanelRules.h"

TransferPanelLayout transferPanelLayout(int type)
{
    TransferPanelLayout layout;
    layout.leftButton = type == 1;
    layout.rightButton = type == 0 || type == 1;
    layout.size = QSize(460, layout.rightButton || layout.leftButton ? 437 : 407);
    return layout;
}

int nextTransferProgress(int current, int polled)
{
    return polled >= current ? polled : current;
}
