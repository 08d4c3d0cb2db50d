#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace nl { class ProjectConvert; }

// One conversion as the worker runs it. The worker holds the job by shared
// pointer, so the converter and the result outlive the dialog that started
// it; the dialog reads result and newProjectFile only after the task ended.
struct ConvertJob
{
    std::shared_ptr<nl::ProjectConvert> converter;
    QString oldProjectFile;
    QString projectsFolder;
    QString targetFolder;   // made empty by this run
    QString name;
    QString newProjectFile; // targetFolder/name.nalo
    std::atomic<unsigned int> result{0};

    // Runs the conversion; when it did not succeed, removes the target
    // folder this run made. Returns the converter's code.
    unsigned int run();
};
