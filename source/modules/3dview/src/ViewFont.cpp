/*
 * Finds a CJK font file through fontconfig and turns it into one osgText font object that callers
 * share. sharedViewFont asks viewFontFile for a path, loads it or falls back to the default font,
 * and keeps the result in a static, so later calls skip the search once a font is held.
 */
#include "ViewFont.h"

#include "LogRecord.h"

#include <fontconfig/fontconfig.h>
#include <osgText/Font>

#include <mutex>

namespace nl {

std::string viewFontFile()
{
    std::string file;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        return file;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Noto Sans CJK SC"));
    // FcFontMatch expects a pattern that has been through both substitutions, so these calls stay
    // ahead of it.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match != nullptr) {
        FcChar8* family = nullptr;
        FcChar8* path = nullptr;
        // fontconfig always answers with some font; only a CJK family will do.
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
            std::string(reinterpret_cast<const char*>(family)).find("CJK") != std::string::npos) {
            // The path belongs to match, so it is copied before match is destroyed.
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return file;
}

osg::ref_ptr<osgText::Font> sharedViewFont()
{
    static std::mutex lock;
    static osg::ref_ptr<osgText::Font> font;
    std::lock_guard<std::mutex> guard(lock);
    if (!font.valid()) {
        const std::string file = viewFontFile();
        if (!file.empty()) {
            font = osgText::readRefFontFile(file);
        }
        if (!font.valid()) {
            NL_WARN << "3-D view: no CJK font found, labels use the default font";
            font = osgText::Font::getDefaultFont();
        }
    }
    return font;
}

} // namespace nl
