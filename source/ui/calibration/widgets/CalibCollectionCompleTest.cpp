/*
 * Passes its own object name, 50-pixel height and smaller margins to the base label.
 */
#include "CalibCollectionCompleTest.h"

#include <QMargins>

CalibCollectionCompleTest::CalibCollectionCompleTest(QWidget* parent)
    : CalibCollectionComple(parent, QStringLiteral("calibCollectionCompleLabelTest"), 50, QMargins(30, 16, 30, 16),
                            false)
{
}
