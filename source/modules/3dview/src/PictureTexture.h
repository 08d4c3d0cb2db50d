#pragma once

#include <osg/ref_ptr>

#include <string>

namespace osg {
class Texture2D;
}

namespace nl {

// A picture file as a texture: 8-bit pictures with 3 or 4 channels (alpha
// kept unless keepAlpha is false), first row at the bottom, linear filters,
// clamped. Null for an empty path, a file that cannot be read or another
// kind of picture.
osg::ref_ptr<osg::Texture2D> readPictureTexture(const std::string& path, bool keepAlpha = true);

} // namespace nl
