#pragma once

// What assistive clients (screen readers, the AT-SPI bus) see of a plain
// scroll area: QScrollArea and scroll areas without an interface of their
// own. Its children are those Qt's interface names (the viewport, the
// containers of the visible scroll bars, a visible corner widget), but a
// child asked for past the current count is none. AT-SPI asks for the
// children one call at a time: a client that counted them before a scroll
// bar went away made Qt's interface read past its list and crash the
// program.
namespace nlbase {

// Installs the interface for the whole process, before its first window is
// read; later calls do nothing.
void installScrollAreaAccessibility();

} // namespace nlbase
