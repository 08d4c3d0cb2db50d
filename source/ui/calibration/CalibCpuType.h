#pragma once

#include "LogRecord.h"

#include <QString>
#include <QSysInfo>

// Logs the processor architecture ("cpu: x86_64") and tells whether it is an
// x86-64 one.
inline bool isX86CpuArchitecture()
{
    const QString architecture = QSysInfo::currentCpuArchitecture();
    NL_INFO << "cpu: " << architecture.toStdString();
    return architecture.contains(QStringLiteral("x86_64"));
}

// The tips log the processor once per tip for the scanner families whose
// tutorial clips depend on it (device types 1, 2 and 14 on board code 3).
inline void logCpuForStepGuide(int deviceType, int stateCode)
{
    if ((deviceType == 1 || deviceType == 2 || deviceType == 14) && stateCode == 3)
        isX86CpuArchitecture();
}
