#pragma once

// The 3-D mouse connection. No 3-D mouse driver is used on this platform:
// enabling reports false and nothing is opened.
class CNavlibInf
{
public:
    // Created on first use.
    static CNavlibInf* instance();

    // Opens the connection under the profile name "NaloScan5"; false when
    // none could be opened.
    bool enableNavigation();
    // Closes the connection and forgets its handle.
    void disableNavigation();
    bool isEnabled() const { return m_enabled; }

private:
    CNavlibInf() = default;

    bool m_enabled = false;
};
