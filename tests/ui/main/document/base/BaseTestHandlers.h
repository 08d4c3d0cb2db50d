/*
 * Wraps the real point-cloud and mesh handlers, so that a document under test runs the real
 * geometry code while the test watches selected calls. The methods forward their arguments to the
 * object in real and hand back its result; some first count the call or keep an argument, and
 * reconstructMesh alone can answer by itself. A test gives the wrapper to the document with
 * setHandlers and keeps its own shared pointer to read the fields afterwards. Nothing here resets
 * the fields, so counts add up over the life of one wrapper.
 */
#pragma once

#include "IPointCloudHandler.h"
#include "ITriMeshHandler.h"

#include <memory>

// Handlers that pass every call to the real ones, except where a test
// overrides an answer.
class RecordingPointCloudHandler : public nl::IPointCloudHandler
{
public:
    using Cloud = std::shared_ptr<DIZ::PointCloud>;
    using Mesh = std::shared_ptr<DIZ::TriMesh>;

    // The forwarding methods dereference this without a check, so a replacement must not be null.
    std::shared_ptr<nl::IPointCloudHandler> real = nl::createPointCloudHandler();
    // Wins over meshingGivesNull when both are set, because reconstructMesh tests it first.
    bool meshingGivesEmptyMesh = false; // reconstructMesh: SUCCESS with a mesh without triangles
    bool meshingGivesNull = false;      // reconstructMesh: SUCCESS without a mesh
    // Shared by geometrySimplify and uniformSimplify, so it holds the target of whichever ran
    // last; -1 means that neither was called.
    int lastSimplifyTarget = -1;
    int reconstructCalls = 0;

    nl::NlResult gridSample(Cloud c, float p, Cloud& o) override { return real->gridSample(c, p, o); }
    nl::NlResult geometrySimplify(Cloud c, int n, Cloud& o) override
    {
        // Stored before the forward, so the target can be read even when the real call fails.
        lastSimplifyTarget = n;
        return real->geometrySimplify(c, n, o);
    }
    nl::NlResult uniformSimplify(Cloud c, int n, Cloud& o) override
    {
        lastSimplifyTarget = n;
        return real->uniformSimplify(c, n, o);
    }
    nl::NlResult detectIsolation(Cloud c, const nl::IsolationParam& p, std::set<int>& i) override
    {
        return real->detectIsolation(c, p, i);
    }
    nl::NlResult smooth(Cloud c, const nl::PointCloudSmoothParam& p, Cloud& o, const std::vector<int>* i) override
    {
        return real->smooth(c, p, o, i);
    }
    nl::NlResult localSmooth(Cloud c, const nl::PointCloudSmoothParam& p, const std::vector<int>& i) override
    {
        return real->localSmooth(c, p, i);
    }
    nl::NlResult deletePoints(Cloud c, const std::set<int>& i, Cloud& o) override { return real->deletePoints(c, i, o); }
    nl::NlResult detectOverlap(Cloud c, const double& d, std::set<int>& i) override { return real->detectOverlap(c, d, i); }
    nl::NlResult calcPointPitch(Cloud c, double& p) override { return real->calcPointPitch(c, p); }
    nl::NlResult calcMeshingLevel(double p, const DIZ::Vector3& l, const DIZ::Vector3& h, double& lv, double lo,
                                  double hi) override
    {
        return real->calcMeshingLevel(p, l, h, lv, lo, hi);
    }
    nl::NlResult recommendMeshingLevel(Cloud c, double& l) override { return real->recommendMeshingLevel(c, l); }
    nl::NlResult reconstructMesh(Cloud c, const nl::MeshingParam& p, Mesh& o) override
    {
        // Counted before the flags are looked at, so a faked answer is a counted call as well.
        ++reconstructCalls;
        if (meshingGivesEmptyMesh) {
            o = std::make_shared<DIZ::TriMesh>();
            return nl::SUCCESS;
        }
        if (meshingGivesNull) {
            // Drops whatever mesh the caller passed in, so an old one cannot be taken for the
            // result.
            o.reset();
            return nl::SUCCESS;
        }
        return real->reconstructMesh(c, p, o);
    }
    nl::NlResult boundingBox(Cloud c, DIZ::Vector3& l, DIZ::Vector3& h) override { return real->boundingBox(c, l, h); }
    nl::NlResult meshingPitchForLevel(double l, const DIZ::Vector3& lo, const DIZ::Vector3& hi, double& p) override
    {
        // Lets a test show that the document settled a level without asking the handler, as it
        // expects for level 0.05.
        ++pitchForLevelCalls;
        return real->meshingPitchForLevel(l, lo, hi, p);
    }
    nl::NlResult moveBottomCenterTo(Cloud c, const DIZ::Vector3& t) override { return real->moveBottomCenterTo(c, t); }
    DIZ::Vector3 bottomCenter(Cloud c) override { return real->bottomCenter(c); }
    nl::NlResult initNNQuery(Cloud c, int k) override { return real->initNNQuery(c, k); }

    int pitchForLevelCalls = 0;
};

class RecordingTriMeshHandler : public nl::ITriMeshHandler
{
public:
    using Mesh = std::shared_ptr<DIZ::TriMesh>;

    std::shared_ptr<nl::ITriMeshHandler> real = nl::createTriMeshHandler();
    // The start value differs from the 0.5 that the smoothing test expects, so a call that never
    // came fails the comparison.
    double lastLaplaceWeight = -100.0;
    int laplaceCalls = 0;
    int smoothGeometryCalls = 0;
    int lastSimplifyTarget = -1;
    // Holds the vertex loops that reached the handler, not the hole numbers given to the document,
    // so a test can see how the numbers were turned into loops.
    std::vector<std::vector<int>> lastFillSelection;
    int fillCalls = 0;

    nl::NlResult simplify(Mesh m, const int& n, Mesh& o) override
    {
        lastSimplifyTarget = n;
        return real->simplify(m, n, o);
    }
    nl::NlResult detectIsolation(Mesh m, const float& r, std::set<int>& t) override { return real->detectIsolation(m, r, t); }
    nl::NlResult laplaceSmooth(Mesh m, const double& w, Mesh& o) override
    {
        // Together with smoothGeometryCalls this tells the smoothing paths apart: the tests expect
        // type 0 to arrive here and type 1 in smoothGeometry.
        ++laplaceCalls;
        lastLaplaceWeight = w;
        return real->laplaceSmooth(m, w, o);
    }
    nl::NlResult smoothGeometry(Mesh m, const nl::TriMeshSmoothParam& p, Mesh& o) override
    {
        ++smoothGeometryCalls;
        return real->smoothGeometry(m, p, o);
    }
    nl::NlResult localSmooth(Mesh m, const nl::TriMeshSmoothParam& p, const std::vector<int>& v) override
    {
        return real->localSmooth(m, p, v);
    }
    nl::NlResult initNNQuery(Mesh m) override { return real->initNNQuery(m); }
    nl::NlResult deleteVertices(Mesh m, const std::set<int>& v, Mesh& o) override { return real->deleteVertices(m, v, o); }
    nl::NlResult deleteTriangles(Mesh m, const std::set<int>& t, Mesh& o) override { return real->deleteTriangles(m, t, o); }
    nl::NlResult sharpen(Mesh m, const float& i, Mesh& o) override { return real->sharpen(m, i, o); }
    nl::NlResult detectHoles(Mesh m, std::vector<std::vector<int>>& h, bool r) override { return real->detectHoles(m, h, r); }
    nl::NlResult fillHoles(Mesh m, int t, const std::vector<std::vector<int>>& h, Mesh& o) override
    {
        ++fillCalls;
        // Copied, because h refers to a list of the caller that need not outlive the call.
        lastFillSelection = h;
        return real->fillHoles(m, t, h, o);
    }
    nl::NlResult extractPointCloud(Mesh m, std::shared_ptr<DIZ::PointCloud>& o) override
    {
        return real->extractPointCloud(m, o);
    }
    nl::NlResult repairManifold(Mesh m) override { return real->repairManifold(m); }
    nl::NlResult moveBottomCenterTo(Mesh m, const DIZ::Vector3& t) override { return real->moveBottomCenterTo(m, t); }
    DIZ::Vector3 bottomCenter(Mesh m) override { return real->bottomCenter(m); }
};
