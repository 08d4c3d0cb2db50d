#pragma once

#include "CalibCollectionComple.h"

// The smaller, opaque variant of CalibCollectionComple.
class CalibCollectionCompleTest : public CalibCollectionComple
{
    Q_OBJECT

public:
    explicit CalibCollectionCompleTest(QWidget* parent = nullptr);
};
