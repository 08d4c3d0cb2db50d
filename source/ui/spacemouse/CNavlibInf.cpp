#include "CNavlibInf.h"

CNavlibInf* CNavlibInf::instance()
{
    static CNavlibInf navigation;
    return &navigation;
}

bool CNavlibInf::enableNavigation()
{
    // No 3-D mouse driver exists here; nothing is opened.
    m_enabled = false;
    return false;
}

void CNavlibInf::disableNavigation()
{
    m_enabled = false;
}
