// The project panel's property area: caption and value rows for the node
// shown, the scan's scene and mode lines, and the area's height. Which rows
// a node shows and their texts are panelprops:: rules; this file puts them
// on the labels.
#include "ProjectPanel.h"

#include "AppContext.h"
#include "ModelInfoTableView.h"
#include "ModelSubProject.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NlTipButton.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <string>

using panelprops::Row;

namespace {

// The node must not be null, as it is used without a test; the callers check it first. The result
// code of getProperty is dropped, so a failed read is not reported.
QString nodeProperty(const std::shared_ptr<nl::ProjectNode>& node, int id)
{
    std::string value;
    node->getProperty(id, value);
    return QString::fromStdString(value);
}

// A word-wrapped line's height at the area's text width; -1 when hidden.
int wrappedHeight(const QLabel* line)
{
    if (line->isHidden()) {
        return -1;
    }
    // The width of 288 and the side margins of 16 set in initPropertyArea add up to 320. The very
    // tall rectangle leaves room for as many lines as the text wraps to.
    return QFontMetrics(line->font()).boundingRect(QRect(0, 0, 288, 100000), Qt::TextWordWrap, line->text()).height();
}

} // namespace

void ProjectPanel::initPropertyArea(QVBoxLayout* main)
{
    m_propertyWidget = new QWidget(this);
    m_propertyWidget->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(m_propertyWidget);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(8);

    auto* split = new QLabel(m_propertyWidget);
    split->setObjectName(QStringLiteral("ProjectPanelSplit"));
    split->setFixedHeight(1);
    column->addWidget(split);

    // The row's enum value is also the index into m_captions and m_values. The other methods use
    // these labels without a null test, so this has to run before them.
    for (int r = panelprops::kFirstRow; r <= panelprops::kLastRow; ++r) {
        const auto row = static_cast<Row>(r);
        auto* line = new QHBoxLayout();
        m_captions[r] = new QLabel(m_propertyWidget);
        m_captions[r]->setObjectName(QString::fromLatin1(panelprops::captionObjectName(row)));
        m_values[r] = new QLabel(m_propertyWidget);
        m_values[r]->setObjectName(QString::fromLatin1(panelprops::valueObjectName(row)));
        line->addWidget(m_captions[r]);
        line->addWidget(m_values[r]);
        line->addStretch();
        column->addLayout(line);
    }
    // The loop goes over the addresses of the two members, so that each new label is stored in the
    // member itself and not in a copy of the pointer.
    for (QLabel** label : {&m_sceneLine, &m_modeLine}) {
        auto* holder = new QVBoxLayout();
        *label = new QLabel(m_propertyWidget);
        (*label)->setObjectName(QStringLiteral("projectPanelModelNameTip"));
        (*label)->setWordWrap(true);
        holder->addWidget(*label);
        holder->addStretch();
        column->addLayout(holder);
    }
    main->addWidget(m_propertyWidget);
}

QLabel* ProjectPanel::propertyCaptionLabel(Row row) const
{
    // A row outside the range gives null instead of an index beyond the array; setPropertyRow
    // relies on that.
    return row >= panelprops::kFirstRow && row <= panelprops::kLastRow ? m_captions[row] : nullptr;
}

QLabel* ProjectPanel::propertyValueLabel(Row row) const
{
    return row >= panelprops::kFirstRow && row <= panelprops::kLastRow ? m_values[row] : nullptr;
}

void ProjectPanel::hidePropertyRows()
{
    for (int r = panelprops::kFirstRow; r <= panelprops::kLastRow; ++r) {
        m_captions[r]->hide();
        m_values[r]->hide();
    }
    m_sceneLine->hide();
    m_modeLine->hide();
}

void ProjectPanel::setPropertyRow(Row row, const QString& text)
{
    QLabel* caption = propertyCaptionLabel(row);
    QLabel* value = propertyValueLabel(row);
    // Caption and value are found by the same range test, so one null check covers both.
    if (caption == nullptr) {
        return;
    }
    // Only the two device rows disappear when their text is empty. Another row with an empty text
    // is still shown, with its caption.
    if ((row == panelprops::DeviceModel || row == panelprops::DeviceSerial) && text.isEmpty()) {
        caption->hide();
        value->hide();
        return;
    }
    caption->show();
    value->show();
    if (row == panelprops::ModelName) {
        const QFontMetrics metrics(value->font());
        // The limit comes from the label's present width. At a width of 220 it is 210: a name 200
        // pixels wide is shown whole, one of 250 is cut to 210 with an ellipsis at the end. The
        // tooltip holds the full name in both cases.
        value->setText(metrics.horizontalAdvance(text) > value->width() - 10
                           ? metrics.elidedText(text, Qt::ElideRight, 210)
                           : text);
        value->setToolTip(text);
        return;
    }
    value->setText(text);
}

void ProjectPanel::setFrameworkPointCount(int count)
{
    setPropertyRow(panelprops::FrameworkPointCount, QString::number(count));
}

void ProjectPanel::setScanSceneLine(const QString& text)
{
    m_sceneLine->setText(text);
    m_sceneLine->show();
}

void ProjectPanel::setScanModeLine(const QString& text)
{
    m_modeLine->setText(text);
    m_modeLine->show();
}

void ProjectPanel::writeScanscene(std::shared_ptr<nl::ProjectNode> node)
{
    if (!node) {
        return;
    }
    const panelprops::ScanLines lines =
        panelprops::scanLines(nodeProperty(node, nl::PropertyId::AccuracyType), nodeProperty(node, nl::PropertyId::ScanMode),
                              nodeProperty(node, nl::PropertyId::ScanObject), nodeProperty(node, nl::PropertyId::ScanPattern));
    if (lines.scene.isEmpty()) {
        // Settings outside the tables: no line rather than another node's.
        for (QLabel* line : {m_sceneLine, m_modeLine}) {
            line->clear();
            line->hide();
        }
        return;
    }
    setScanSceneLine(lines.scene);
    setScanModeLine(lines.mode);
}

void ProjectPanel::writeSource(std::shared_ptr<nl::ProjectNode> node)
{
    if (!node) {
        return;
    }
    const QString text = panelprops::sourceText(nodeProperty(node, nl::PropertyId::SourceType));
    // An empty text leaves the row as it was, neither hidden nor cleared.
    if (!text.isEmpty()) {
        setPropertyRow(panelprops::Source, text);
    }
}

// Collects the facts about the node, lets panelprops::propertyView decide on the rows, and then
// applies its answer. The vertex and face counts come from the current document, while the marker
// and frame counts come from the node's own document, which may not be open.
void ProjectPanel::showNodeProperties(std::shared_ptr<nl::ProjectNode> node)
{
    NaloProjectManager* current = appctx::currentProjectManager();
    NaloDocument* document = current != nullptr ? current->currentDocument() : nullptr;
    NaloRenderer* renderer = m_frame != nullptr ? m_frame->currentRenderer() : nullptr;
    if (!node || document == nullptr || renderer == nullptr) {
        return;
    }
    panelprops::NodeFacts facts;
    facts.nodeType = node->type();
    facts.renderType = static_cast<int>(renderer->modelDataType());
    facts.shownRenderState = m_shownRenderState;
    facts.name = QString::fromStdString(node->name());
    // The lambda holds its own reference to the node, so properties can be read while the rules
    // run.
    facts.property = [node](int id) { return nodeProperty(node, id); };
    facts.vertexCount = document->vertexCount();
    facts.faceCount = document->triangleCount();
    if (const auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(node)) {
        facts.modelSubProject = true;
        facts.meshModel = model->isMeshModel();
    }
    auto* scan = qobject_cast<ScanDocument*>(current->findDocument(node));
    if (facts.nodeType == 4 || facts.nodeType == 5) {
        facts.frameworkMarkers = scan != nullptr ? scan->markerCount() : 0;
    }
    // A scan saved before its frames were counted: the count of its open
    // document is kept in the project.
    if (facts.nodeType == 2 && facts.renderType == ModelData::PreviewCache && scan != nullptr
        && nodeProperty(node, nl::PropertyId::VfCount) == QLatin1String("0")) {
        const int frames = scan->frameCount();
        if (frames != 0) {
            node->setProperty(nl::PropertyId::VfCount, std::to_string(frames));
            if (const auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
                sub->save();
            }
        }
    }

    const panelprops::PropertyView view = panelprops::propertyView(facts);
    // Without a change the labels, the height and the table selection all stay untouched.
    if (!view.changed) {
        return;
    }
    // Kept for the next call, which hands it back to the rules as facts.shownRenderState.
    m_shownRenderState = view.shownRenderState;
    // Hiding has to come before the rows are written: setPropertyRow shows what it fills, and
    // hiding afterwards would take it away again.
    if (view.clear) {
        hidePropertyRows();
    }
    for (const auto& row : view.rows) {
        setPropertyRow(row.first, row.second);
    }
    if (view.scanLines) {
        writeScanscene(node);
    }
    if (view.writeSource && !view.source.isEmpty()) {
        setPropertyRow(panelprops::Source, view.source);
    }
    // Comes after the last row is written, because the height is worked out from the labels that
    // are not hidden.
    adjustPropertyHeight();
    // The current row selected again once the view is filled.
    QTimer::singleShot(0, this, [this] {
        // Read when the timer fires, after control is back in the event loop, so a selection
        // changed in between is respected. The row is -1 when nothing is selected.
        const int row = m_modelTable->currentIndex().row();
        if (row >= 0) {
            m_modelTable->selectRow(row);
        }
    });
}

void ProjectPanel::slotModelRenamed(QString, QString name, std::shared_ptr<void> node)
{
    NaloProjectManager* current = appctx::currentProjectManager();
    NaloDocument* document = current != nullptr ? current->currentDocument() : nullptr;
    // The area describes the current document's node, so renaming another model must not change
    // the name shown here.
    if (document == nullptr || !node || document->projectNode() != std::static_pointer_cast<nl::ProjectNode>(node)) {
        return;
    }
    // setPropertyRow would show the row, so a hidden name row is left alone.
    if (!m_values[panelprops::ModelName]->isHidden()) {
        setPropertyRow(panelprops::ModelName, name);
    }
}

void ProjectPanel::adjustPropertyHeight()
{
    panelprops::HeightFacts facts;
    for (int r = panelprops::kFirstRow; r <= panelprops::kLastRow; ++r) {
        if (!m_values[r]->isHidden()) {
            facts.shownRows.push_back(static_cast<Row>(r));
        }
    }
    // isVisible also requires the parents to be on screen, whereas isHidden, used above, looks at
    // the label's own state. The two can differ while the panel is closed.
    facts.frameworkRowOnScreen = m_values[panelprops::FrameworkPointCount]->isVisible();
    facts.sceneTextHeight = wrappedHeight(m_sceneLine);
    facts.modeTextHeight = wrappedHeight(m_modeLine);
    m_propertyWidget->setFixedHeight(panelprops::propertyHeight(facts));
}

void ProjectPanel::updateRenderStateText()
{
    // Sets the text directly and not through setPropertyRow, which would also show a hidden row.
    m_values[panelprops::RenderState]->setText(panelprops::renderStateText(m_shownRenderState));
}

void ProjectPanel::updatePropertyTip()
{
    m_propertyHelp->setTipContent(
        tr("属性"),
        tr("用于查看工程、模型、分组的属性信息，在“工程面板”中选择对应模型、分组后即可查看对应的属性信息。"),
        tr("查看使用手册>"), 350);
}

int ProjectPanel::shownRenderState() const
{
    // Without an active renderer the stored state describes nothing on screen, so -1 is returned.
    return m_frame != nullptr && m_frame->currentRenderer() != nullptr ? m_shownRenderState : -1;
}

void ProjectPanel::retranslatePropertyArea()
{
    for (int r = panelprops::kFirstRow; r <= panelprops::kLastRow; ++r) {
        m_captions[r]->setText(panelprops::captionText(static_cast<Row>(r)));
    }
    // The lines and the source row shown are written again in the new
    // language; a language change never shows a row the node did not.
    NaloProjectManager* current = appctx::currentProjectManager();
    NaloDocument* document = current != nullptr ? current->currentDocument() : nullptr;
    if (const std::shared_ptr<nl::ProjectNode> node = document != nullptr ? document->projectNode() : nullptr) {
        // writeScanscene rewrites the mode line as well, so testing the scene line serves for
        // both.
        if (!m_sceneLine->isHidden()) {
            writeScanscene(node);
        }
        if (!m_values[panelprops::Source]->isHidden()) {
            writeSource(node);
        }
        // Translated lines may wrap to a different number of lines, so the height is measured
        // again.
        adjustPropertyHeight();
    }
    updatePropertyTip();
    updateRenderStateText();
}
