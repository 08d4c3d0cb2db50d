#pragma once

#include <osg/ref_ptr>

#include <string>

namespace osgText {
class Font;
}

namespace nl {

// The file of the CJK font the view's labels use ("Noto Sans CJK SC"), as
// fontconfig finds it; empty when the machine has none.
std::string viewFontFile();

// One font object for every label of every view: the CJK font through the
// freetype plugin, or the default font when that font is missing.
osg::ref_ptr<osgText::Font> sharedViewFont();

} // namespace nl
