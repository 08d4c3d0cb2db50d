/*
 * Gives tests a document whose cloud, mesh, node and measures they set directly, without reading
 * files. The push methods note what they received in pushes, wrap both objects in a
 * BaseEditCommand and put it on the mesh or the point cloud undo stack. Redo and undo then call
 * install on the document, which stores the object, sets step and measures and emits the change
 * signal. A QUndoStack runs redo when a command is pushed, so the first install comes from the
 * push itself.
 */
#pragma once

#include "NaloDocument.h"

#include "ScanSubProject.h"

#include <QThread>
#include <QUndoCommand>
#include <QUndoStack>

#include <memory>
#include <string>
#include <vector>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

// The command holds a pointer to the document and the document creates commands, so each needs the
// other. The bodies of redo and undo therefore follow after both classes.
class BaseTestDocument;

// What a whole-object push received.
struct PushRecord
{
    bool mesh = false;
    QString text;
    int stepBefore = 0;
    int stepAfter = 0;
    // Stays empty for point cloud pushes.
    std::string texturePath;
    // Addresses for identity checks only: the record does not keep the objects alive, so these are
    // to be compared and not dereferenced.
    const void* before = nullptr;
    const void* after = nullptr;
};

// Whole-object edit command: holds both objects and the measures of the
// document when it was made; undo and redo swap pointers only.
template <class T>
class BaseEditCommand : public QUndoCommand
{
public:
    BaseEditCommand(BaseTestDocument* doc, std::shared_ptr<T> before, std::shared_ptr<T> after, int stepBefore,
                    int stepAfter, double pitch, double level)
        : m_doc(doc), m_before(std::move(before)), m_after(std::move(after)), m_stepBefore(stepBefore),
          m_stepAfter(stepAfter), m_pitch(pitch), m_level(level)
    {
    }
    void redo() override;
    void undo() override;

private:
    // Not owned; the document must outlive the command.
    BaseTestDocument* m_doc;
    std::shared_ptr<T> m_before;
    std::shared_ptr<T> m_after;
    int m_stepBefore;
    int m_stepAfter;
    // One pitch and one level serve both directions, so undo and redo bring back the same measures
    // and only the object and the step differ.
    double m_pitch;
    double m_level;
};

// A concrete document of type 0 (scan) or 1 (model) whose data the tests
// set directly; its commands follow the whole-object contract.
class BaseTestDocument : public NaloDocument
{
public:
    explicit BaseTestDocument(int type = 1)
    {
        // Other values leave the type as the base class set it.
        if (type == 0 || type == 1) {
            setDocumentType(type);
        }
    }

    // Takes over the node and reads no data, so it succeeds for any node; the tests put the cloud
    // or mesh in separately.
    bool load(std::shared_ptr<nl::ProjectNode> node) override
    {
        setNode(std::move(node));
        return true;
    }
    bool canTexture() override { return false; }
    bool texture(double, int, int) override { return false; }
    // Replaces the mesh and tells the listeners, but makes no undo command and leaves step and
    // measures alone.
    void setTriMesh(std::shared_ptr<DIZ::TriMesh> mesh) override
    {
        storeTriMesh(std::move(mesh));
        emit signalDataChanged(ModelData::TriMesh);
    }
    void pushTriMeshCommand(std::shared_ptr<DIZ::TriMesh> before, std::shared_ptr<DIZ::TriMesh> after, QString text,
                            int stepBefore, int stepAfter, std::string texturePath) override
    {
        // Noted before the command is pushed, so the record exists when the first install runs.
        pushes.push_back({true, text, stepBefore, stepAfter, texturePath, before.get(), after.get()});
        // The measures are read now and frozen in the command; later changes through setMeasures
        // do not reach it.
        auto* cmd = new BaseEditCommand<DIZ::TriMesh>(this, before, after, stepBefore, stepAfter,
                                                      m_holeInfo.pointPitch, m_holeInfo.meshingLevel);
        cmd->setText(text);
        pushCommand(m_meshUndoStack, cmd);
    }
    void pushPointCloudCommand(std::shared_ptr<DIZ::PointCloud> before, std::shared_ptr<DIZ::PointCloud> after,
                               QString text, int stepBefore, int stepAfter) override
    {
        pushes.push_back({false, text, stepBefore, stepAfter, std::string(), before.get(), after.get()});
        auto* cmd = new BaseEditCommand<DIZ::PointCloud>(this, before, after, stepBefore, stepAfter,
                                                         m_holeInfo.pointPitch, m_holeInfo.meshingLevel);
        cmd->setText(text);
        // The stack takes ownership of the command, which in turn keeps both clouds alive for undo
        // and redo.
        pushCommand(m_pointCloudUndoStack, cmd);
    }

    void install(std::shared_ptr<DIZ::PointCloud> cloud, int step, double pitch, double level)
    {
        // Lets a test check on which thread a command was applied, with one entry for each undo or
        // redo.
        installThreads.push_back(QThread::currentThread());
        storePointCloud(std::move(cloud));
        // Step and measures are set before the signal, so a listener that reads them in its slot
        // sees values that fit the new object.
        installCommon(step, pitch, level);
        emit signalDataChanged(ModelData::PointCloud);
    }
    // The overload is chosen by the object type of the command, so a mesh edit announces a mesh
    // change and not a cloud change.
    void install(std::shared_ptr<DIZ::TriMesh> mesh, int step, double pitch, double level)
    {
        installThreads.push_back(QThread::currentThread());
        storeTriMesh(std::move(mesh));
        installCommon(step, pitch, level);
        emit signalDataChanged(ModelData::TriMesh);
    }

    // The put methods store without a signal and without an undo command, for preparing a state
    // before the part under test runs.
    void putPointCloud(std::shared_ptr<DIZ::PointCloud> cloud) { storePointCloud(std::move(cloud)); }
    void putTriMesh(std::shared_ptr<DIZ::TriMesh> mesh) { storeTriMesh(std::move(mesh)); }
    void putNode(std::shared_ptr<nl::ProjectNode> node) { setNode(std::move(node)); }
    void putTextureMesh(std::shared_ptr<DIZ::TriMesh> mesh, std::string texture)
    {
        storeTextureMesh(std::move(mesh), std::move(texture));
    }
    // An edit that changes nothing, so that the stack holds a command.
    void pushEmptyEdit(QUndoStack* stack) { pushCommand(stack, new QUndoCommand(QStringLiteral("edit"))); }
    void setMeasures(double pitch, double level)
    {
        m_holeInfo.pointPitch = pitch;
        m_holeInfo.meshingLevel = level;
    }
    double cachedPitch() const { return m_holeInfo.pointPitch; }
    double cachedLevel() const { return m_holeInfo.meshingLevel; }
    bool holesDirty() const { return m_holeInfo.holesDirty; }
    DIZ::Vector3 boxMin() const { return m_boundingBoxMin; }
    DIZ::Vector3 boxMax() const { return m_boundingBoxMax; }
    // A null argument keeps the present handler, so a test can replace just one of them.
    void setHandlers(std::shared_ptr<nl::IPointCloudHandler> cloud, std::shared_ptr<nl::ITriMeshHandler> mesh)
    {
        if (cloud) {
            m_pointCloudHandler = std::move(cloud);
        }
        if (mesh) {
            m_triMeshHandler = std::move(mesh);
        }
    }
    // A reference to the live hash: changes made through it act on the document.
    QHash<int, FrameDisplayState>& displayStates() { return m_displayStateHash; }
    // The scan step of a scan node, else the step the last command installed.
    int step() const
    {
        // The cast also yields null when there is no node. The result is then m_step, which is -1
        // until the first install.
        if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(projectNode())) {
            return scan->scanStep();
        }
        return m_step;
    }

    std::vector<PushRecord> pushes;
    std::vector<QThread*> installThreads;

private:
    // Writes the step to the document and, for a scan, to the node too, so that step() agrees with
    // the last command in both cases.
    void installCommon(int step, double pitch, double level)
    {
        m_step = step;
        if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(projectNode())) {
            scan->setScanStep(step);
        }
        m_holeInfo.pointPitch = pitch;
        m_holeInfo.meshingLevel = level;
    }
    int m_step = -1;
};

// T selects the install overload. With steps 2 and 3 in the command, redo installs the new object
// at step 3 and undo the old one at step 2.
template <class T>
void BaseEditCommand<T>::redo()
{
    m_doc->install(m_after, m_stepAfter, m_pitch, m_level);
}

template <class T>
void BaseEditCommand<T>::undo()
{
    m_doc->install(m_before, m_stepBefore, m_pitch, m_level);
}
