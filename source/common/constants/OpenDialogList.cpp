/*
 * Defines the shared dialog list, whose raw pointers own nothing.
 */
#include "OpenDialogList.h"

QList<QDialog*> openDialogList;
