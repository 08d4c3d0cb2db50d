/*
 * Works out the base name and the extension of result files, with a default for each when the
 * model record or the format gives nothing usable.
 */
#include "ResultFiles.h"

#include "Model.h"

#include "FileUtils.h"
#include "ModelParser.h"

namespace nl {

std::string resultFileBaseName(const Model* model, std::string Model::*file, const char* fallback)
{
    if (!model) {
        return fallback;
    }
    // The checks below look at the stripped name, since only that part goes into the result's
    // path.
    std::string base = AS::FileUtils::GetNameLessExtension(model->*file);
    if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos ||
        base.find('\\') != std::string::npos) {
        return fallback;
    }
    return base;
}

std::string resultFormatSuffix(int format)
{
    std::string suffix = AS::ModelParser::FormatString(format);
    return suffix.empty() ? std::string("ply") : suffix;
}

} // namespace nl
