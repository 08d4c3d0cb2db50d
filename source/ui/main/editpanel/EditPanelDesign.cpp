// The edit panel's hand-over of the shown model to the design application.
#include "NlEditPanel.h"

#include "AppContext.h"
#include "DesignLaunchRules.h"
#include "PanelExportRules.h"
#include "LanguageMgr.h"
#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NaloScanConfig.h"
#include "NlMessageBox.h"
#include "ProjectNode.h"
#include "UtilConfine.h"
#include "UtilRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <string>

namespace {

void showDesignAppDamaged(QWidget* parent)
{
    NlMessageBox::information(parent, designlaunch::boxTitle(), designlaunch::damagedText(), 0x400, 0);
}

// Not installed: what the application is, with a way to the maker's page.
void showDesignAppDescription(QWidget* parent)
{
    NlMessageBox box(designlaunch::boxTitle(), designlaunch::descriptionText(), 0, 0, parent);
    box.addButton(designlaunch::learnMoreText(), designlaunch::kLearnMoreValue);
    // Any result other than the learn-more value ends here without opening a page.
    if (box.exec() != designlaunch::kLearnMoreValue) {
        return;
    }
    const QUrl page =
        designlaunch::pageForLanguage(LanguageMgr::currentLanguage(), QUrl(NaloScanConfig::getDesignAppChinesePage()),
                                      QUrl(NaloScanConfig::getDesignAppInternationalPage()));
    if (!designlaunch::openPage(page)) {
        NL_WARN << "open nalo design page failed: " << page.toString();
    }
}

// Writes the document's model of the given kind; true on success.
bool exportForDesign(NaloDocument* document, int dataType, const QString& path)
{
    // These numbers must stay in step with modelKindFor, which picks the file suffix while this
    // switch picks the writer. A number known only there would fail the export here; one known
    // only here would never be reached, because the slot stops at unsupported kinds.
    switch (dataType) {
    case 1:
        return document->exportModel(ModelData::PointCloud, path);
    case 2:
        return document->exportTriMesh(path);
    case 3: {
        QString texture;
        return document->exportTextureMesh(path, texture);
    }
    default:
        return false;
    }
}

} // namespace

// Runs in stages, each of which can end the slot: find the installation, check what is shown,
// settle the file path, export, start. The installation comes first, so a user without the
// application gets its description even when no project is open.
void NlEditPanel::slotDesignModel()
{
    QWidget* parent = appctx::mainWindow();
    const std::wstring key = designlaunch::registryKey(NaloScanConfig::getDesignAppVendorKey()).toStdWString();
    const QString location = QString::fromStdWString(
        util::readRegistryString(key, designlaunch::registryValueName().toStdWString()));
    // A blank registry text gives NotInstalled and leads to the description; a text that points to
    // no usable executable gives Damaged and leads to the warning.
    const designlaunch::Installation install =
        designlaunch::installationFrom(location, NaloScanConfig::getDesignAppExecutable());
    if (install.state == designlaunch::InstallState::NotInstalled) {
        showDesignAppDescription(parent);
        return;
    }
    if (install.state != designlaunch::InstallState::Ready) {
        NL_ERROR << "nalo design exe not exist";
        showDesignAppDamaged(parent);
        return;
    }
    NL_INFO << "design exe path: " << install.executable;

    // Only the working project's model goes out; the global-marker library
    // has none to give.
    NaloProjectManager* manager = appctx::workProjectManager();
    // Each lookup allows for a null from the one before it, so a missing manager simply leaves
    // project, document, node and renderer null. The flags below then turn the whole set into one
    // decision.
    std::shared_ptr<nl::NaloProject> project = manager != nullptr ? manager->project() : nullptr;
    NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr;
    std::shared_ptr<nl::ProjectNode> node = document != nullptr ? document->projectNode() : nullptr;
    NaloFrame* frame = NaloFrame::instance();
    NaloRenderer* renderer = frame != nullptr && node ? frame->currentRenderer() : nullptr;
    designlaunch::ModelSource source;
    source.workProjectCurrent = manager != nullptr && appctx::currentProjectManager() == manager;
    source.hasManager = manager != nullptr;
    source.hasProject = project != nullptr;
    source.hasDocument = document != nullptr;
    source.hasNode = node != nullptr;
    // A renderer that belongs to another document counts as none, because its data type decides
    // below what is exported from this document.
    source.hasRenderer = renderer != nullptr && renderer->document() == document;
    if (!designlaunch::modelSourceUsable(source)) {
        NL_ERROR << "can't get model when design";
        return;
    }

    // From here on project, document, node and renderer are used without tests; modelSourceUsable
    // has required each of them.
    QString folder;
    if (!designlaunch::dataFolderOf(QString::fromStdString(project->directory()), QString::fromStdString(node->guid()),
                                    folder)) {
        NL_ERROR << "can't get model when design: no data folder for the sub-project " << node->guid();
        return;
    }
    const int dataType = static_cast<int>(renderer->modelDataType());
    const designlaunch::ModelKind kind = designlaunch::modelKindFor(dataType);
    // Types outside 1 to 3 end the slot quietly, with neither a log entry nor a box.
    if (!kind.supported) {
        return;
    }
    // The name is numbered until it is free, so handing over the same mesh again leaves the
    // earlier file in place and writes one ending in "(1)", then "(2)".
    const QString fileName =
        designlaunch::uniqueExportName(folder, panelexport::safeFileStem(document->name()), kind,
                                       [](const QString& path) { return QFile::exists(path); });
    std::string confined;
    // The path written to is the one confinePath returns, not a plain join of folder and name. A
    // refusal is logged with the same text as a failed export.
    if (!util::confinePath(folder.toStdString(), fileName.toStdString(), confined)) {
        NL_ERROR << kind.failureLog;
        return;
    }
    const QString modelPath = QString::fromStdString(confined);
    // The application is started only after the export has reported success, so it is not handed
    // the path of a failed export.
    if (!exportForDesign(document, dataType, modelPath)) {
        NL_ERROR << kind.failureLog;
        return;
    }
    NL_INFO << "design model path: " << QDir::toNativeSeparators(modelPath);

    // The path goes as one argument, without a shell: no quoting to break.
    QProcess process;
    process.setProgram(install.executable);
    process.setArguments({modelPath});
    // A detached process does not depend on the local QProcess object and goes on running after
    // this program ends. If it cannot be started, the exported model stays in the data folder and
    // the user sees the same box as for a damaged installation.
    if (!process.startDetached()) {
        NL_ERROR << "nalo design open error: " << process.errorString();
        showDesignAppDamaged(parent);
    }
}
