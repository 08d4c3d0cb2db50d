// Applies 20 mixed edits (simplify, smooth, delete, crop, detect and delete
// isolated points) to a 2-million-point cloud through a model document, undoes and
// redoes them all, and prints the cloud's size, the memory the edits hold,
// the peak memory and the undo/redo times. Whole-object commands share the
// objects: N edits must hold about N clouds, not 2N.
#include "../support/BenchView.h"
#include "ModelDocument.h"
#include "ModelPointCloudCommand.h"

#include "Logger.h"

#include "NlResult.h"
#include "PointCloud.h"
#include "TriMesh.h"
#include "UtilProcessStart.h"

#include <QCoreApplication>
#include <QUndoCommand>
#include <QUndoStack>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every distinct cloud the commands on the stack hold (the loaded one
// included), by address.
std::map<const DIZ::PointCloud*, std::shared_ptr<DIZ::PointCloud>> heldClouds(const QUndoStack& stack)
{
    std::map<const DIZ::PointCloud*, std::shared_ptr<DIZ::PointCloud>> held;
    for (int i = 0; i < stack.count(); ++i) {
        if (const auto* command = dynamic_cast<const ModelPointCloudCommand*>(stack.command(i))) {
            for (const std::shared_ptr<DIZ::PointCloud>& cloud : {command->before(), command->after()}) {
                if (cloud) {
                    held[cloud.get()] = cloud;
                }
            }
        }
    }
    return held;
}

// n points on a sphere of radius 100 with normals, plus a few far-away
// points for the isolation detection.
std::shared_ptr<DIZ::PointCloud> makeCloud(int n)
{
    auto cloud = std::make_shared<DIZ::PointCloud>(true);
    cloud->Reserve(n + 8);
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double y = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - y * y);
        const double a = golden * i;
        const int id = cloud->InsertPoint(static_cast<float>(100.0 * std::cos(a) * r), static_cast<float>(100.0 * y),
                                          static_cast<float>(100.0 * std::sin(a) * r));
        cloud->SetPointNormal(id, DIZ::Vector3{std::cos(a) * r, y, std::sin(a) * r});
    }
    for (int i = 0; i < 8; ++i) {
        const int id = cloud->InsertPoint(500.0f + 40.0f * static_cast<float>(i), 500.0f, 500.0f);
        cloud->SetPointNormal(id, DIZ::Vector3{0.0, 0.0, 1.0});
    }
    return cloud;
}

// A copy without the points beyond x = limit (what the clipping tool hands in).
std::shared_ptr<DIZ::PointCloud> cropped(const DIZ::PointCloud& cloud, float limit)
{
    auto out = std::make_shared<DIZ::PointCloud>(true);
    out->Reserve(cloud.GetPointCount());
    const auto& xs = *cloud.GetCoordXList();
    const auto& ys = *cloud.GetCoordYList();
    const auto& zs = *cloud.GetCoordZList();
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        if (xs[i] <= limit) {
            const int id = out->InsertPoint(xs[i], ys[i], zs[i]);
            out->SetPointNormal(id, cloud.GetPointNormal(i));
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    // Large blocks straight from the kernel and back, so that resident
    // memory shows what is held rather than what malloc keeps cached.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    // Only warnings and errors of the edits reach the console.
    nl::Logger::setSinks(2);
    nl::Logger::setLevel(3);
    nl::Logger::setup();
    const int pointCount = argc > 1 ? std::atoi(argv[1]) : 2000000;

    // A model document without a sub-project: its real commands, no files.
    ModelDocument doc;
    doc.setPointCloud(makeCloud(pointCount));
    const std::weak_ptr<DIZ::PointCloud> loaded = doc.pointCloud();
    const double cloudMb = static_cast<double>(doc.pointCloud()->GetMemoryBytes()) / (1024.0 * 1024.0);
    const double rssStart = benchview::residentMb();
    std::printf("cloud: %d points, %.1f MB\n", doc.pointCount(), cloudMb);

    struct Edit
    {
        const char* name;
        std::function<int()> run;
    };
    float cropLimit = 100.0f;
    const std::vector<Edit> cycle = {
        {"detect isolation + delete",
         [&] {
             int code = doc.detectPointCloudIsolation(0.05f, 16, 80);
             std::set<int> found;
             doc.detectResult(found);
             if (code != nl::SUCCESS || found.empty()) {
                 found = {1, 2, 3}; // nothing isolated any more: delete a few points
             }
             std::printf("  isolation: 0x%x, %zu points to delete\n", static_cast<unsigned>(code), found.size());
             doc.clearDetectResult();
             return doc.deletePointCloudIndexes(found);
         }},
        {"simplify uniform 0.99", [&] { return doc.simplifyPointCloud(0.99f, false); }},
        {"delete 100 points",
         [&] {
             std::set<int> ids;
             const int stride = doc.pointCount() / 100;
             for (int i = 0; i < 100; ++i) {
                 ids.insert(i * stride);
             }
             return doc.deletePointCloudIndexes(ids);
         }},
        {"crop",
         [&] {
             cropLimit -= 2.0f;
             return doc.crop(nullptr, cropped(*doc.pointCloud(), cropLimit));
         }},
        {"smooth", [&] { return doc.smoothPointCloud(8, 1); }},
    };
    std::vector<Edit> edits;
    for (int i = 0; i < 20; ++i) {
        edits.push_back(cycle[static_cast<std::size_t>(i) % cycle.size()]);
    }
    edits[10] = {"simplify geometry 0.99", [&] { return doc.simplifyPointCloud(0.99f, true); }};

    const auto editStart = Clock::now();
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const auto t = Clock::now();
        const int code = edits[i].run();
        std::printf("edit %2zu %-26s result 0x%x  %8.0f ms  points %d  commands %d\n", i + 1, edits[i].name,
                    static_cast<unsigned>(code), msSince(t), doc.pointCount(), doc.pointCloudUndoStack()->count());
        if (code != nl::SUCCESS) {
            return 1;
        }
    }
    const double editMs = msSince(editStart);
    const int commands = doc.pointCloudUndoStack()->count();
    const double rssAfter = benchview::residentMb();

    int alive = 0;
    double aliveMb = 0.0;
    for (const auto& entry : heldClouds(*doc.pointCloudUndoStack())) {
        ++alive;
        aliveMb += static_cast<double>(entry.second->GetMemoryBytes()) / (1024.0 * 1024.0);
    }

    const auto undoStart = Clock::now();
    while (doc.pointCloudUndoStack()->canUndo()) {
        doc.pointCloudUndoStack()->undo();
    }
    const double undoMs = msSince(undoStart);
    const bool backToLoaded = doc.pointCloud() == loaded.lock();
    const auto redoStart = Clock::now();
    while (doc.pointCloudUndoStack()->canRedo()) {
        doc.pointCloudUndoStack()->redo();
    }
    const double redoMs = msSince(redoStart);
    const double rssEnd = benchview::residentMb();

    std::printf("\nedits: %d commands in %.0f ms\n", commands, editMs);
    std::printf("cloud objects alive: %d (loaded + %d edits), %.1f MB of geometry\n", alive, alive - 1, aliveMb);
    std::printf("resident: start %.1f MB, after edits %.1f MB, after undo/redo %.1f MB\n", rssStart, rssAfter,
                rssEnd);
    const double perEdit = (rssAfter - rssStart) / commands;
    std::printf("memory per edit: %.1f MB = %.2f clouds of %.1f MB (1 expected, 2 would mean copies)\n", perEdit,
                perEdit / cloudMb, cloudMb);
    std::printf("peak memory (VmHWM): %.1f MB\n", benchview::peakMb());
    std::printf("undo all %d: %.3f ms, redo all: %.3f ms, back to loaded cloud: %s\n", commands, undoMs, redoMs,
                backToLoaded ? "yes" : "NO");
    return backToLoaded ? 0 : 1;
}
