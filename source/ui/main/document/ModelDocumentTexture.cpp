// Texturing of a merged model; until merged projects can be textured, a
// model document offers no texture.
#include "ModelDocument.h"

#include "LogRecord.h"

bool ModelDocument::canTexture()
{
    return false;
}

bool ModelDocument::texture(double /*simplify*/, int /*unfoldType*/, int /*texType*/)
{
    NL_WARN << "model document: texturing a model is not available";
    return false;
}

float ModelDocument::estimateTextureTime(int /*size*/)
{
    return 0.0f;
}
