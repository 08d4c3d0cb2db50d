#pragma once

class QIcon;
class QString;

// Registers the icons of the project lists (":/res/icon/button/..."); the
// check marks and the "more" icon come with the widget kit's resources,
// which this registers too. A static library drops its resources unless
// they are registered. Safe to call any number of times, from any thread.
void initProjectInfoListResources();

// The icon of a resource path, made once and kept: a kept icon keeps the
// pictures it has rendered, so an SVG is not parsed and drawn anew for
// every cell of every repaint. GUI thread only.
const QIcon& projectListIcon(const QString& path);
