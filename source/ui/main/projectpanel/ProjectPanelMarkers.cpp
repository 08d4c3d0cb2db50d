// The project panel's global-marker library page: the page around the
// marker table, choosing a set, a new set, importing and exporting
// framework files, and moving a framework scan of the work project into the
// library. Its rules are globalmarker:: (GlobalMarkerRules.h).
#include "ProjectPanel.h"

#include "AppContext.h"
#include "ASGLWidgetContainer.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "GlobalMarkerInfoModel.h"
#include "GlobalMarkerInfoTableView.h"
#include "GlobalMarkerRules.h"
#include "LogRecord.h"
#include "ModelInfoTableView.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "PanelExportRules.h"
#include "ProjectNode.h"
#include "ScanSubProject.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace {

// The page's look on the program's dark ground, like the model page's.
const char* const kMarkerPageStyle =
    "QLabel#GlobalMarkerPageTitle { background-color: transparent; color: #FFFFFF; font-size: 14px; }"
    "QTableView#globalMarkerInfoTableView { background-color: transparent; border: none; color: #FFFFFF; }"
    "QPushButton#NewGlobalMarkerBtn, QPushButton#ImportGlobalMarkerBtn { color: #FFFFFF; font-size: 14px;"
    " background-color: #4A4A4A; border: 1px solid #5C5C5C; border-radius: 4px; }"
    "QPushButton#NewGlobalMarkerBtn:hover, QPushButton#ImportGlobalMarkerBtn:hover { border-color: #F25555; }"
    "QPushButton#NewGlobalMarkerBtn:disabled { color: #808080; background-color: #3A3A3A; }";

// Both prompts live at file scope, so one setting serves all panels. While a prompt is empty, the
// import and export slots use the static QFileDialog functions instead.
ProjectPanel::OpenFilesPrompt g_markerOpenPrompt;
ProjectPanel::SavePathPrompt g_markerSavePrompt;

// QT_TRANSLATE_NOOP only marks a literal for translation and yields it unchanged. The lookup
// happens in this call, so a text already set on a widget keeps its old language until it is set
// again.
QString markerText(const char* source)
{
    return globalmarker::text(source);
}

// The cast is unchecked: the void pointer must have been made from a shared_ptr to
// nl::ProjectNode, not from one to a derived class, or the address may be wrong. Null stays null.
// The slots that need a ScanSubProject narrow the result with a dynamic cast afterwards.
std::shared_ptr<nl::ProjectNode> markerNodeOf(const std::shared_ptr<void>& node)
{
    return std::static_pointer_cast<nl::ProjectNode>(node);
}

// The dialog is modal and exec returns only when the user has closed it, so a caller's next
// statement, such as the import of the remaining files, waits for that.
void showMarkerError(const QString& text)
{
    CommonDialog dialog(0, 3, markerText(QT_TRANSLATE_NOOP("GlobalMarkerPage", "错误提示")), text, QString(),
                        markerText(QT_TRANSLATE_NOOP("GlobalMarkerPage", "确定")), QString(), appctx::mainWindow());
    dialog.exec();
}

// Calls back when the watched widget's language changes.
class MarkerLanguageWatch : public QObject
{
public:
    // The parent owns the filter. connectMarkerPage passes the watched page itself as parent, so
    // the filter goes when the page does.
    MarkerLanguageWatch(QObject* parent, std::function<void()> onChange)
        : QObject(parent), m_onChange(std::move(onChange))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The callback runs before the widget handles the event itself. The base class call then
        // returns false, so the event is passed on and not swallowed.
        if (event->type() == QEvent::LanguageChange) {
            m_onChange();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onChange;
};

// One button of fixed size in a "PlaceHolder" of the button row.
QPushButton* placeMarkerButton(QWidget* page, QHBoxLayout* row, const char* name, const char* icon)
{
    // The row is not yet part of the page's layout when this runs, so the holder gets the page as
    // its parent here instead of relying on the layout to supply one.
    auto* holder = new QWidget(page);
    holder->setObjectName(QStringLiteral("PlaceHolder"));
    holder->setFixedHeight(37);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* button = new QPushButton(holder);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(140, 37);
    layout->addWidget(button);
    row->addWidget(holder);
    return button;
}

// Writes a copy of source at target, replacing target as a whole only once
// the copy is complete (the user agreed to replace it in the save dialog).
bool writeMarkerCopy(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        NL_ERROR << "export framework: cannot read " << source;
        return false;
    }
    // The whole file is held in memory. readAll gives back what it had read when an error struck,
    // so the byte array alone cannot show a failure and the device's error state is checked after
    // it.
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        NL_ERROR << "export framework: cannot read " << source;
        return false;
    }
    QSaveFile out(target);
    // QSaveFile writes to a temporary file and puts it in the target's place only in commit. A
    // failed open, a short write or a failed commit ends the chain, and an existing target keeps
    // its old content.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        NL_ERROR << "export framework: cannot write " << target;
        return false;
    }
    return true;
}

} // namespace

// Passing empty functions brings the Qt file dialogs back.
void ProjectPanel::setMarkerFilePrompts(OpenFilesPrompt open, SavePathPrompt save)
{
    g_markerOpenPrompt = std::move(open);
    g_markerSavePrompt = std::move(save);
}

// Runs after the page stack, the marker table and the model table exist. The main window, library,
// camera manager and frame are each looked up once for the wiring, so one that is absent now gets
// no connection here later.
void ProjectPanel::connectMarkerPage()
{
    m_markerPage = new QWidget(this);
    m_markerPage->setObjectName(QStringLiteral("GlobalMarkerPage"));
    m_markerPage->setStyleSheet(QString::fromLatin1(kMarkerPageStyle));
    auto* column = new QVBoxLayout(m_markerPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 16, 16, 0);
    header->setSpacing(0);
    m_markerTitle = new QLabel(m_markerPage);
    m_markerTitle->setObjectName(QStringLiteral("GlobalMarkerPageTitle"));
    m_markerTitle->setText(markerText(QT_TRANSLATE_NOOP("GlobalMarkerPage", "全局标记点")));
    header->addWidget(m_markerTitle);
    header->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    column->addLayout(header);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(16, 16, 16, 16);
    buttons->setSpacing(8);
    m_newMarkerButton =
        placeMarkerButton(m_markerPage, buttons, "NewGlobalMarkerBtn", ":/res/icon/button/icon_marker_new.svg");
    // The button starts disabled; slotMarkerScannerConnected decides from the scanner's series
    // whether it may be used.
    m_newMarkerButton->setEnabled(false);
    m_importMarkerButton =
        placeMarkerButton(m_markerPage, buttons, "ImportGlobalMarkerBtn", ":/res/icon/button/icon_marker_import.svg");
    column->addLayout(buttons);

    // The table moves from the stack onto the page, which takes its place.
    const int index = m_pages->indexOf(m_markerTable);
    // The index was taken before this removal because indexOf gives -1 for a widget that is no
    // longer in the stack. removeWidget neither deletes nor reparents the table, hence the
    // explicit setParent, which also hides it.
    m_pages->removeWidget(m_markerTable);
    m_markerTable->setParent(m_markerPage);
    m_markerTable->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_markerTable, 1);
    // The stack hid it while it was not the current page.
    m_markerTable->show();
    // The page goes in at the table's old position, so the indexes of the other pages stay as they
    // were. GlobalMarkerPage is the position used when the table was not in the stack.
    m_pages->insertWidget(index >= 0 ? index : GlobalMarkerPage, m_markerPage);
    // Taking out and inserting a page can change which page is current, so the model page is
    // chosen explicitly.
    m_pages->setCurrentIndex(ModelPage);

    m_markerModel = new GlobalMarkerInfoModel(this);
    if (NaloProjectManager* library = appctx::globalMarkerProjectManager()) {
        // The model is filled and attached before sigCurrentChanged is connected further down, so
        // a selection change during the setup does not reach slotGlobalMarkerCurrentChanged and
        // opens no document through it.
        for (const std::shared_ptr<nl::ProjectNode>& node : library->nodeList()) {
            m_markerModel->addNode(node, true);
        }
    }
    m_markerTable->setModel(m_markerModel);
    m_markerTable->initColumns();
    // The frame's view is looked up on each call and not captured, so the switch follows a view
    // that is replaced later. Without a frame, or with a view of another type, it does nothing.
    m_markerTable->setViewInputSwitch([this](bool on) {
        if (auto* view = m_frame != nullptr ? dynamic_cast<ASGLWidgetContainer*>(m_frame->mainView()) : nullptr) {
            view->setEventFilterMode(on);
        }
    });
    retranslateMarkerPage();
    // Setting texts in the callback sends no LanguageChange event, so the filter does not trigger
    // itself.
    m_markerPage->installEventFilter(new MarkerLanguageWatch(m_markerPage, [this] {
        retranslateMarkerPage();
        m_markerTitle->setText(markerText(QT_TRANSLATE_NOOP("GlobalMarkerPage", "全局标记点库")));
    }));

    if (QWidget* window = appctx::mainWindow()) {
        // The panel knows the main window only as a QWidget, so the connection is made by
        // signature text. Both signatures are matched at run time: changing a name or parameter
        // type on one side still compiles, but leaves only a warning and no connection.
        connect(window, SIGNAL(sigSelectGlobalMarkerProjNode(std::shared_ptr<nl::ProjectNode>)), this,
                SLOT(slotSelectGlobalMarkerProjNode(std::shared_ptr<nl::ProjectNode>)));
    }
    connect(m_modelTable, &ModelInfoTableView::sigMoveGlobalMarker, this, &ProjectPanel::slotMoveGlobalMarker);
    connect(m_newMarkerButton, &QPushButton::clicked, this, &ProjectPanel::slotNewClobalMarkerBtnClicked);
    connect(m_importMarkerButton, &QPushButton::clicked, this, &ProjectPanel::slotImportGlobalMarkerBtnClicked);
    connect(m_markerTable, &GlobalMarkerInfoTableView::sigCurrentChanged, this,
            &ProjectPanel::slotGlobalMarkerCurrentChanged);
    connect(m_markerTable, &GlobalMarkerInfoTableView::sigGoOnScanTriggered, this,
            &ProjectPanel::slotGoOnGlobalMarkerAct);
    connect(m_markerTable, &GlobalMarkerInfoTableView::sigExportTriggered, this,
            &ProjectPanel::slotExportGlobalMarker);
    connect(m_markerTable, &GlobalMarkerInfoTableView::sigItemDeleted, this, &ProjectPanel::slotDeleteAct);
    // "使用框架点扫描" reaches the main window through its own wiring.
    if (CameraManager* camera = appctx::cameraManager()) {
        connect(camera, &CameraManager::sigScannerConnect, this, &ProjectPanel::slotMarkerScannerConnected);
        connect(camera, &CameraManager::sigScannerDisconnect, this, &ProjectPanel::slotMarkerScannerDisConnected);
    }
    // The work frame's choice of a library set (a marker scan ended).
    if (m_frame != nullptr) {
        connect(m_frame, &NaloFrame::sigChooseScanSubProject, this,
                [this](int kind, std::shared_ptr<nl::ProjectNode> node) {
                    // Kind 1 leaves the library's selection alone. For other kinds a given node is
                    // selected, while a null node means the current row is to be selected again.
                    if (kind == 1) {
                        return;
                    }
                    if (node) {
                        m_markerTable->selectNode(node);
                        return;
                    }
                    // The current index is read first, then the selection is cleared, so that
                    // choosing the same row again is a change of selection and not a repeat of the
                    // existing one.
                    const QModelIndex current = m_markerTable->currentIndex();
                    m_markerTable->clearSelection();
                    m_markerTable->selectNode(m_markerTable->nodeOfRow(current.row()));
                });
    }
}

// Sets the button texts only; the title is set by the code that calls this.
void ProjectPanel::retranslateMarkerPage()
{
    m_newMarkerButton->setText(markerText(QT_TRANSLATE_NOOP("GlobalMarkerPage", "新建")));
    m_importMarkerButton->setText(markerText(QT_TRANSLATE_NOOP("GlobalMarkerPage", "导入")));
}

// Needs the selection model that setModel creates, so connectMarkerPage must have run. With a view
// and an open library document, that document's node is selected again; with a view but no
// document, the view is emptied and the property rows are hidden.
void ProjectPanel::enterGlobalMarkerMode()
{
    QItemSelectionModel* selection = m_markerTable->selectionModel();
    NaloProjectManager* library = appctx::globalMarkerProjectManager();
    NaloDocument* document = library != nullptr ? library->currentDocument() : nullptr;
    // Without a view, an existing selection is moved to the first row. If nothing was selected
    // this branch does nothing, and the check at the end selects row 0, so both ways ask for the
    // same row.
    if (m_frame == nullptr || m_frame->mainView() == nullptr) {
        if (selection->hasSelection()) {
            m_markerTable->clearSelection();
            m_markerTable->selectRow(0);
        }
    } else if (document != nullptr) {
        m_markerTable->clearSelection();
        m_markerTable->selectNode(document->projectNode());
    } else {
        m_frame->clearMainView();
        hidePropertyRows();
    }
    // Catches what the branches leave unselected, for example when the document's node did not
    // become selected. In the branch without a document an existing selection is kept, and row 0
    // is then not chosen.
    if (!selection->hasSelection()) {
        qDebug() << "ProjectPanel::enter3";
        m_markerTable->selectRow(0);
    }
}

// ---- choosing a set

void ProjectPanel::slotSelectGlobalMarkerProjNode(std::shared_ptr<nl::ProjectNode> node)
{
    if (node) {
        m_markerTable->selectNode(node);
    } else {
        m_markerTable->selectRowOrNotify(0);
    }
}

// Lighting goes off on every change, even during a scan, but while m_scanIdle is false nothing
// else happens, so the open document and the display stay as they are. A null node announces that
// there is no model and ends there.
void ProjectPanel::slotGlobalMarkerCurrentChanged(QString guid, std::shared_ptr<void> node)
{
    switchLightingOff();
    if (!m_scanIdle) {
        return;
    }
    const std::shared_ptr<nl::ProjectNode> projectNode = markerNodeOf(node);
    if (!projectNode) {
        emit sigModelChanged(nullptr);
        return;
    }
    NaloProjectManager* library = appctx::globalMarkerProjectManager();
    // A missing library and a failed open are treated alike: both are only logged, and the node is
    // still announced and handed to the frame. Opening comes first, so receivers of
    // sigModelChanged run after the attempt.
    if (library == nullptr || !library->openDocument(projectNode, appctx::mainWindow())) {
        qWarning() << "ProjectPanel::slotGlobalMarkerCurrentChanged: the set could not be opened" << guid;
    }
    emit sigModelChanged(projectNode);
    if (m_frame != nullptr) {
        m_frame->disPlayGlobalMarkerModel(projectNode);
    }
    QWidget* window = appctx::mainWindow();
    // The slot is optional for the main window. It is looked up by its exact signature first, so a
    // window without it is passed over without a Qt warning.
    if (window != nullptr && window->metaObject()->indexOfMethod("slotUpdateOperationTips()") >= 0) {
        QMetaObject::invokeMethod(window, "slotUpdateOperationTips");
    }
}

// ---- scanner

void ProjectPanel::slotMarkerScannerConnected(QString, QString serial, ConnectMode, QString, QString)
{
    m_newMarkerButton->setEnabled(globalmarker::newSetEnabled(true, NaloScanGlobal::deviceSeriesFromSerial(serial)));
}

void ProjectPanel::slotMarkerScannerDisConnected(QString, QString, ConnectMode, QString, QString)
{
    m_newMarkerButton->setEnabled(false);
}

// ---- new set, import and export

void ProjectPanel::slotNewClobalMarkerBtnClicked()
{
    // Nothing is created here; the receivers of the signal start the new set.
    emit sigNewFrameworkMarker();
}

void ProjectPanel::slotImportGlobalMarkerBtnClicked()
{
    QWidget* window = appctx::mainWindow();
    const QString caption = markerText(QT_TRANSLATE_NOOP("GlobalMarkerPage", "导入框架点文件"));
    const QString filter = QStringLiteral("Project Files (*.mkf)");
    const QStringList files = g_markerOpenPrompt ? g_markerOpenPrompt(window, caption, filter)
                                           : QFileDialog::getOpenFileNames(window, caption, QString(), filter);
    if (files.isEmpty()) {
        return;
    }
    // A file that is no framework would make a set without markers.
    QStringList frameworks;
    QStringList refused;
    for (const QString& file : files) {
        QString why;
        // Each file is judged on its own, so a refused one does not stop the rest. With three
        // files chosen and one refused, a single dialog names that one and the other two go on to
        // the import.
        if (globalmarker::isFrameworkFile(file, &why)) {
            frameworks << file;
        } else {
            NL_WARN << "import framework refused: " << file << " " << why;
            refused << QFileInfo(file).fileName();
        }
    }
    if (!refused.isEmpty()) {
        showMarkerError(globalmarker::message(globalmarker::Message::ImportRefused, refused.join(QStringLiteral(", "))));
    }
    if (frameworks.isEmpty()) {
        return;
    }
    bool imported = false;
    // The main window is called by name because only its QWidget type is known here. The call is
    // direct since a queued one could not fill the return value. A missing window, a missing
    // method and a failed call all end in the same log entry.
    if (window == nullptr || window->metaObject()->indexOfMethod("importFrameMarkers(QStringList)") < 0
        || !QMetaObject::invokeMethod(window, "importFrameMarkers", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, imported), Q_ARG(QStringList, frameworks))) {
        NL_ERROR << "import framework: no main window takes the files";
    }
}

void ProjectPanel::slotExportGlobalMarker(QString, std::shared_ptr<void> node)
{
    const std::shared_ptr<nl::ProjectNode> projectNode = markerNodeOf(node);
    const auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(projectNode);
    // A null node and a node that is not a scan both end here without a message.
    if (!scan) {
        return;
    }
    const QString source = globalmarker::exportSourceFile(QString::fromStdString(scan->directory()));
    if (source.isEmpty()) {
        showMarkerError(globalmarker::message(globalmarker::Message::ExportMissing));
        return;
    }
    // The library is asked first, and the current project's manager stands in only when there is
    // no library.
    NaloProjectManager* manager = appctx::globalMarkerProjectManager();
    if (manager == nullptr) {
        manager = appctx::currentProjectManager();
    }
    NaloDocument* document = manager != nullptr ? manager->findDocument(projectNode) : nullptr;
    // The document is needed only for the proposed file name, and is loaded if it is not open yet.
    // The exported bytes come from the source file on disk, not from the document in memory.
    if (document == nullptr && manager != nullptr && manager->loadDocument(projectNode)) {
        document = manager->findDocument(projectNode);
    }
    if (document == nullptr) {
        return;
    }
    QString proposal = globalmarker::proposedExportName(document->name());
    const QString last = NaloUtil::lastExportDir();
    // With D:/out as the last folder and a.mkf as the proposal, the dialog starts at D:/out/a.mkf.
    // Without a last folder the bare name is proposed.
    if (!last.isEmpty()) {
        proposal = last + QLatin1Char('/') + proposal;
    }
    const QString caption = markerText(QT_TRANSLATE_NOOP("GlobalMarkerPage", "导出框架点文件"));
    const QString filter = QStringLiteral("mkf (*.mkf)");
    const QString path = g_markerSavePrompt ? g_markerSavePrompt(this, caption, proposal, filter)
                                      : QFileDialog::getSaveFileName(this, caption, proposal, filter);
    if (path.isEmpty()) {
        return;
    }
    if (!writeMarkerCopy(source, path)) {
        showMarkerError(globalmarker::message(globalmarker::Message::ExportFailed, QDir::toNativeSeparators(path)));
        return;
    }
    const QFileInfo target(path);
    // The folder is remembered only after a successful copy, so a cancelled or failed export
    // leaves the earlier one in place.
    NaloUtil::setLastExportDir(target.absolutePath());
    NaloUtil::showSaveSucceeded(target.absolutePath(), QStringList{target.fileName()},
                                panelexport::exportedMessage(target.absolutePath(), QStringList{target.fileName()}));
}

// ---- moving a framework scan into the library

void ProjectPanel::slotMoveGlobalMarker(std::shared_ptr<void> node)
{
    // The move is a copy followed by a delete: the scan leaves the work project only after its
    // copy in the library has been opened, and each earlier exit keeps it there.
    const auto source = std::dynamic_pointer_cast<nl::ScanSubProject>(markerNodeOf(node));
    NaloProjectManager* library = appctx::globalMarkerProjectManager();
    if (!source || library == nullptr || !library->project()) {
        return;
    }
    const QStringList names = library->nodeNames();
    // A name counts as taken only on an exact match, so Part and part can stand side by side in
    // the library.
    const QString name = globalmarker::freeName(QString::fromStdString(source->name()), [&names](const QString& n) {
        return names.contains(n, Qt::CaseSensitive);
    });
    const std::shared_ptr<nl::ScanSubProject> created = library->createScanSubProject(name);
    if (!created) {
        showMarkerError(globalmarker::message(globalmarker::Message::MoveFailed));
        return;
    }
    const QString dataFolder = QString::fromStdString(library->project()->directory()) + QStringLiteral("/data");
    const QString target = QString::fromStdString(created->directory());
    const QString from = QString::fromStdString(source->directory());
    // The target is about to be deleted with all its content, so it is first checked against the
    // library's data folder and the new set's guid. The result also governs the cleanup after a
    // failure.
    const bool removable =
        globalmarker::isRemovableSetFolder(dataFolder, QString::fromStdString(created->guid()), target);
    // The set's own files: the scan's current state on disk, copied whole.
    source->save();
    // The order matters: the check comes first, then the folder of the new set is removed, then
    // the scan's folder is copied to that path. If one step fails the later ones are skipped, so
    // an unconfirmed folder is neither deleted nor written to.
    bool copied = removable && NaloUtil::removeDirectory(target) && NaloUtil::copyDirectory(from, target, true);
    if (!copied) {
        NL_ERROR << "copy global marker failed!!!, src: " << from << ", dst: " << target;
    } else if (created->open(target.toStdString()) != 0) {
        NL_ERROR << "copy global marker failed!!!, the copy cannot be read: " << target;
        copied = false;
    }
    if (!copied) {
        // Nothing half-made stays: the new set goes with its folder, and the
        // scan stays in the work project as it was.
        if (removable) {
            NaloUtil::removeDirectory(target);
        }
        // The node was already in the library's project, so it is taken out and the project is
        // saved again; otherwise the library would list a set whose folder is gone.
        library->removeNode(created);
        library->saveProject();
        showMarkerError(globalmarker::message(globalmarker::Message::MoveFailed));
        return;
    }
    created->setType(source->type());
    // The library is saved before the source is touched, so the new set is recorded there before
    // its original is deleted.
    library->project()->save();

    source->setName(name.toStdString());
    source->save();
    // Last step, because source and node refer to the scan that is being deleted. The node is
    // passed on in the untyped form in which it arrived.
    deleteModel(QString(), node, true);
}
