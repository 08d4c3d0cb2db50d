/*
 * Runs one conversion on a worker thread and turns its ending, thrown exceptions included, into a
 * code.
 */
#include "ConvertJob.h"

#include "ConvertRules.h"
#include "LogRecord.h"
#include "ProjectConvert.h"
#include "ProjectResult.h"

#include <exception>

unsigned int ConvertJob::run()
{
    NL_INFO << "thread begin";
    // Starts as a failure, so an exception leaves that code in place.
    unsigned int code = static_cast<unsigned int>(nl::ProjectResult::ConvertFileFailed);
    try {
        code = converter->convert(oldProjectFile.toStdString(), targetFolder.toStdString(), name.toStdString());
    } catch (const std::exception& error) {
        NL_ERROR << "Project conversion failed: " << error.what();
    } catch (...) {
        NL_ERROR << "Project conversion failed";
    }
    // A code other than 0 triggers the removal.
    if (code != 0) {
        convertrules::removeTargetFolder(projectsFolder, targetFolder);
    }
    result = code;
    NL_INFO << "thread end " << static_cast<qint64>(code);
    return code;
}
