#pragma once

#include <QMetaType>

#include <memory>

// Opaque project nodes travel as std::shared_ptr<void> in the QVariants and
// queued signals of several models; the meta-type is declared once, here.
Q_DECLARE_METATYPE(std::shared_ptr<void>)
