#pragma once

// The geode registry of a view container; included by the container's .cpp
// files only (it brings in OpenSceneGraph).

#include "SphereGeode.h"
#include "ViewContainerRules.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <osg/Geode>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <memory>
#include <mutex>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

inline osg::Vec4f toOsgColour(const viewrules::Rgba& c)
{
    return osg::Vec4f(c[0], c[1], c[2], c[3]);
}

// The scan manager's state as the container's installed source reports it.
int containerScanState();

struct ASGLWidgetContainerRegistry
{
    // GUI thread only.
    QMap<QString, osg::ref_ptr<osg::Geode>> geodes;
    QMap<QString, osg::ref_ptr<osg::Geode>> pointCloudGeodes;
    QMap<QString, osg::ref_ptr<osg::Geode>> meshGeodes;
    QVector<osg::ref_ptr<nl::SphereGeode>> labelNodes;
    QMap<QString, std::shared_ptr<DIZ::PointCloud>> pointClouds;
    QMap<QString, std::shared_ptr<DIZ::TriMesh>> triMeshes;

    // A read-only copy of name -> geode for drawing calls on other threads;
    // written by the GUI thread whenever geodes changes.
    mutable std::mutex publishedLock;
    QMap<QString, osg::ref_ptr<osg::Geode>> published;

    void publish()
    {
        std::lock_guard<std::mutex> lock(publishedLock);
        published = geodes;
    }
    osg::ref_ptr<osg::Geode> publishedGeode(const QString& name) const
    {
        std::lock_guard<std::mutex> lock(publishedLock);
        return published.value(name);
    }

    // How often the pending draws of a name were dropped: a drawing queued
    // for the GUI thread before a drop is not made.
    QMap<QString, unsigned long long> drops;  // under publishedLock
    unsigned long long dropsOf(const QString& name) const
    {
        std::lock_guard<std::mutex> lock(publishedLock);
        return drops.value(name, 0);
    }
    void noteDrop(const QString& name)
    {
        std::lock_guard<std::mutex> lock(publishedLock);
        ++drops[name];
    }
};
