// Labelled marker points, the scan marks of the mark pool, the detected
// faces and points drawn over a model, and closed outline polylines.
#include "ASGLWidget.h"

#include "MarkPool.h"
#include "SphereGeode.h"

#include <QMetaObject>
#include <QThread>

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/MatrixTransform>
#include <osgText/Text>
#include <osg/Point>
#include <osg/PolygonMode>
#include <osg/PolygonOffset>
#include <osg/Program>

#include <cmath>

namespace nl {

// One scan-mark drawing as a worker hands it to the GUI thread.
struct ASGLWidget::MarkDrawing
{
    // Selects the pool call in applyMarks and with it the fields that count: Record reads record,
    // showIds and depthTest; WithNormal reads positions, normals and kind; WithoutNormal reads
    // positions and depthTest.
    enum class Path { Record, WithNormal, WithoutNormal };
    Path path = Path::WithNormal;
    // The drawing holds its own copies, so a queued one does not depend on the caller's lists
    // still being alive.
    MarkRecord record;
    std::vector<osg::Vec3f> positions;
    std::vector<osg::Vec3f> normals;
    int kind = 0;
    bool showIds = false;
    bool depthTest = false;
};

namespace {

// The position in this array is the texture key that setUpMarks passes to the pool. Reordering the
// entries changes which picture a key shows, and a different number of entries needs the loop
// bound there changed as well.
const char* const kMarkPictures[] = {"/res/pic/icon_frame_gray.png",       "/res/pic/icon_frame_red.png",
                                     "/res/pic/icon_frame_green.png",      "/res/pic/icon_frame_back.png",
                                     "/res/pic/icon_photo_point_red.png", "/res/pic/icon_photo_point.png",
                                     "/res/pic/icon_photo_plus.png"};

// Keeps order and length, so an index into the input still names the same element in the result.
std::vector<osg::Vec3f> markVectors(const std::vector<DIZ::Vector3>& list)
{
    std::vector<osg::Vec3f> out;
    out.reserve(list.size());
    for (const DIZ::Vector3& v : list) {
        out.emplace_back(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
    }
    return out;
}

// Constant opaque red, whatever the colour and light; vertices keep the
// fixed-function transform.
osg::ref_ptr<osg::Program> detectedColorProgram()
{
    static const char* const kFragment = "void main()\n"
                                         "{\n"
                                         "    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
                                         "}\n";
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->setName("color_program");
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, kFragment));
    return program;
}

// A negative factor and negative units pull polygon depth towards the viewer, so faces lying
// exactly on a model surface do not flicker against it. The attribute sits on the geode's state
// set and is therefore inherited by its drawables.
void putInFrontOfCoplanarSurfaces(osg::Geode* geode)
{
    geode->getOrCreateStateSet()->setAttributeAndModes(new osg::PolygonOffset(-1.0f, -1.0f),
                                                       osg::StateAttribute::ON);
}

} // namespace

void ASGLWidget::setUpMarks()
{
    // The pool is built from the model group and the font, so both have to be set up before this
    // call. The mark methods and addSphereGeode use m_markPool without a null check, so this has
    // to run before them.
    m_markPool = std::make_shared<MarkPool>(m_modelGroup.get(), m_textFont.get());
    for (int key = 0; key < 7; ++key) {
        m_markPool->loadTexture(key, m_resourceDir + kMarkPictures[key]);
    }
}

// --- labelled marker points

osg::Group* ASGLWidget::markerGroup() const { return m_markerGroup.get(); }

// Places a sphere marker under its own transform in the marker group and hands it back through
// out. The marker's size follows the extent of the models, so it stays in proportion to small and
// large scenes alike.
void ASGLWidget::addSphereGeode(osg::ref_ptr<SphereGeode>& out, const osg::Vec3f& position,
                                const osg::Vec4f& colour, std::string label, const osg::Matrixd& matrix)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    // The models' box, without the markers and mark glyphs themselves (their
    // screen-sized labels would grow it with every marker).
    osg::ComputeBoundsVisitor bounds(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    for (unsigned i = 0; i < m_modelGroup->getNumChildren(); ++i) {
        osg::Node* child = m_modelGroup->getChild(i);
        if (child == m_markerGroup.get() || child == m_markPool->geodeA() || child == m_markPool->geodeB()) {
            continue;
        }
        child->accept(bounds);
    }
    const osg::BoundingBox& box = bounds.getBoundingBox();
    // Stays zero when the group holds nothing with a valid box.
    float size = 0.0f;
    if (box.valid()) {
        const osg::Vec3d diagonal = osg::Vec3d(box._max) - osg::Vec3d(box._min);
        // Half the box diagonal divided by 80. A box of 30 by 40 by 0 has a squared diagonal of
        // 2500; a quarter of that is 625, its root is 25, and the size becomes 0.3125.
        size = std::sqrt(static_cast<float>(0.25 * diagonal.length2())) / 80.0f;
    }
    // Extreme coordinates can overflow the float conversion to infinity, or carry a NaN through;
    // the size then falls back to zero.
    if (!std::isfinite(size)) {
        size = 0.0f;
    }
    osg::ref_ptr<SphereGeode> marker = new SphereGeode(position, osg::Vec3f(0.0f, 0.0f, 1.0f), size, label);
    marker->setColor(colour);
    // One transform per marker lets removeSphereGeode take out a single marker by removing its
    // parent.
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform(matrix);
    transform->addChild(marker.get());
    m_markerGroup->addChild(transform.get());
    out = marker;
}

void ASGLWidget::removeSphereGeode(osg::ref_ptr<SphereGeode> marker)
{
    // A marker that is null or no longer under a transform is ignored, so getParent(0) below has a
    // parent to return.
    if (!marker.valid() || marker->getNumParents() == 0) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    // The child of the marker group is the transform made in addSphereGeode, not the marker, so
    // the parent is what has to be removed.
    m_markerGroup->removeChild(marker->getParent(0));
}

// --- scan marks

void ASGLWidget::applyMarks(osg::Geode* geode, const MarkDrawing& d)
{
    // Runs from the hand-over in postMarks. A geode without model geometry draws nothing on any
    // path, even where the pool would do the drawing.
    osg::Geometry* geometry = modelGeometry(geode);
    if (geometry == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    // This path and the record path leave the geode's own arrays untouched; only drawing with
    // normals rewrites them.
    if (d.path == MarkDrawing::Path::WithoutNormal) {
        m_markPool->drawMarksWithoutNormal(geode, d.positions, 4, d.depthTest);
        return;
    }
    if (d.path == MarkDrawing::Path::Record) {
        m_markPool->drawMarkRecord(geode, d.record, d.showIds, d.depthTest);
        return;
    }
    // The geode keeps the marks it shows.
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
    // The contents are replaced in place, not appended to, and dirty() makes OSG upload the
    // changed array again. An array of another type is left as it is.
    if (vertices != nullptr) {
        vertices->assign(d.positions.begin(), d.positions.end());
        vertices->dirty();
    }
    auto* normals = dynamic_cast<osg::Vec3Array*>(geometry->getNormalArray());
    if (normals != nullptr) {
        normals->assign(d.normals.begin(), d.normals.end());
        normals->dirty();
    }
    // OSG caches the bound. Without this, culling and bounds visitors would go on using the box of
    // the previous marks.
    geometry->dirtyBound();
    m_markPool->drawMarksWithNormal(geode, d.positions, d.normals, d.kind);
}

// On the GUI thread the drawing goes in at once; from another thread it is
// queued, and only the newest pending drawing of the geode is drawn. The
// worker reads nothing of the scene: the geode is checked on the GUI thread.
void ASGLWidget::postMarks(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<const MarkDrawing> drawing)
{
    // The geode is the key under which a newer drawing supersedes a pending one. The lambda holds
    // a ref_ptr, so the geode outlives the wait in the queue. A drawing applied at once skips the
    // parent check and the repaint, so update() is then left to the caller.
    m_markHandOvers.post(this, geode.get(), std::move(drawing),
                         [this, geode](const std::shared_ptr<const MarkDrawing>& newest, bool queued) {
                             // A geode taken out of the scene meanwhile shows no marks.
                             if (queued && geode->getNumParents() == 0) {
                                 return;
                             }
                             applyMarks(geode.get(), *newest);
                             if (queued) {
                                 update();
                             }
                         });
}

void ASGLWidget::drawMarks(osg::ref_ptr<osg::Geode> geode, const MarkRecord& record, bool showIds, bool depthTest)
{
    // An empty record is no request to clear: marks already shown stay until clearMarks or
    // resetMarks is called.
    if (!geode.valid() || record.entries.empty()) {
        return;
    }
    auto drawing = std::make_shared<MarkDrawing>();
    // Kind 0 is unpacked into plain position and normal lists and drawn like drawMarksWithNormal
    // with kind 0, where showIds and depthTest play no part. Other kinds pass the record on whole.
    if (record.kind == 0) {
        drawing->path = MarkDrawing::Path::WithNormal;
        drawing->kind = 0;
        for (const MarkEntry& e : record.entries) {
            // Position and normal are appended in the same pass, so entry i of one list belongs to
            // entry i of the other.
            drawing->positions.emplace_back(static_cast<float>(e.position.x), static_cast<float>(e.position.y),
                                            static_cast<float>(e.position.z));
            drawing->normals.emplace_back(static_cast<float>(e.normal.x), static_cast<float>(e.normal.y),
                                          static_cast<float>(e.normal.z));
        }
    } else {
        drawing->path = MarkDrawing::Path::Record;
        drawing->record = record;
        drawing->showIds = showIds;
        drawing->depthTest = depthTest;
    }
    postMarks(geode, drawing);
}

void ASGLWidget::drawMarksWithNormal(osg::ref_ptr<osg::Geode> geode, const std::vector<DIZ::Vector3>& positions,
                                     const std::vector<DIZ::Vector3>& normals, int kind)
{
    // As in drawMarks, an empty list returns early and leaves the marks on screen unchanged.
    if (!geode.valid() || positions.empty()) {
        return;
    }
    auto drawing = std::make_shared<MarkDrawing>();
    drawing->path = MarkDrawing::Path::WithNormal;
    drawing->positions = markVectors(positions);
    drawing->normals = markVectors(normals);
    drawing->kind = kind;
    postMarks(geode, drawing);
}

void ASGLWidget::drawMarksWithoutNormal(osg::ref_ptr<osg::Geode> geode, const std::vector<DIZ::Vector3>& positions,
                                        bool depthTest)
{
    if (!geode.valid() || positions.empty()) {
        return;
    }
    // Built completely before it is posted; postMarks takes it as a pointer to const, so the
    // worker and the GUI thread share data that no longer changes.
    auto drawing = std::make_shared<MarkDrawing>();
    drawing->path = MarkDrawing::Path::WithoutNormal;
    drawing->positions = markVectors(positions);
    drawing->depthTest = depthTest;
    postMarks(geode, drawing);
}

void ASGLWidget::clearMarks()
{
    // Off the widget's thread the call is queued and returns at once, so the marks are still there
    // when the caller continues. The queued call re-enters this method on the right thread, takes
    // the direct path below and then repaints. Qt discards it if the widget is destroyed first.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { clearMarks(); update(); }, Qt::QueuedConnection);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    m_markPool->clear();
}

void ASGLWidget::resetMarks()
{
    // Same hand-over as clearMarks: only the queued route repaints by itself, a direct caller has
    // to do so.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { resetMarks(); update(); }, Qt::QueuedConnection);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    m_markPool->reset();
}

void ASGLWidget::setMarksVisible(bool visible)
{
    if (QThread::currentThread() != thread()) {
        // The flag is captured by value because the caller's frame may be gone when the queued
        // call runs.
        QMetaObject::invokeMethod(this, [this, visible] { setMarksVisible(visible); update(); }, Qt::QueuedConnection);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    m_markPool->setVisible(visible);
}

// --- detected faces and points

void ASGLWidget::drawDetectedFaces(osg::ref_ptr<osg::Geode> geode, const std::vector<osg::Vec3f>& vertices,
                                   const std::vector<unsigned>& indices, const osg::Vec4f& colour)
{
    // Replaces what the geode's model geometry shows: vertices, colour, normal and first primitive
    // set. There is no hand-over to the GUI thread here, unlike the scan marks.
    osg::Geometry* geometry = modelGeometry(geode.get());
    if (geometry == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    auto* vertexArray = new osg::Vec3Array(vertices.begin(), vertices.end());
    geometry->setVertexArray(vertexArray);
    auto* colours = new osg::Vec4Array;
    colours->push_back(colour);
    // One colour for the whole geometry; the overall binding is what allows an array of length one
    // beside many vertices. The single normal below works the same way.
    geometry->setColorArray(colours, osg::Array::BIND_OVERALL);
    auto* normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
    geometry->setNormalArray(normals, osg::Array::BIND_OVERALL);
    // Texture coordinates of the previous contents would no longer match the new vertices, so the
    // array is emptied, or an empty one is put in place.
    if (auto* uv = dynamic_cast<osg::Vec2Array*>(geometry->getTexCoordArray(0))) {
        uv->clear();
        uv->dirty();
    } else {
        geometry->setTexCoordArray(0, new osg::Vec2Array, osg::Array::BIND_PER_VERTEX);
    }
    // Indices past the vertex list would make the draw read beyond it.
    osg::ref_ptr<osg::DrawElementsUInt> triangles = new osg::DrawElementsUInt(GL_TRIANGLES);
    // Drops an incomplete last triangle: 8 indices give 6, and the last two are ignored.
    const std::size_t whole = indices.size() - indices.size() % 3;
    for (std::size_t t = 0; t < whole; t += 3) {
        // A triangle is kept or dropped as a whole. With 4 vertices, the indices 1, 2, 3 pass,
        // while 2, 3, 4 are left out because 4 is one past the last vertex.
        if (indices[t] < vertices.size() && indices[t + 1] < vertices.size() && indices[t + 2] < vertices.size()) {
            triangles->push_back(indices[t]);
            triangles->push_back(indices[t + 1]);
            triangles->push_back(indices[t + 2]);
        }
    }
    osg::StateSet* ss = geometry->getOrCreateStateSet();
    // PROTECTED keeps an override higher in the scene graph from switching lighting back on for
    // these faces.
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    // The old set indexes the old vertices. Taking it out before the new one is added keeps
    // repeated calls from piling up sets.
    if (geometry->getNumPrimitiveSets() > 0) {
        geometry->removePrimitiveSet(0);
    }
    // An existing polygon mode is changed in place and keeps its flags; otherwise a protected one
    // is added. Either way the faces are set to be filled, not drawn as outlines.
    if (auto* mode = dynamic_cast<osg::PolygonMode*>(ss->getAttribute(osg::StateAttribute::POLYGONMODE))) {
        mode->setMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::FILL);
    } else {
        ss->setAttributeAndModes(new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::FILL),
                                 osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    }
    triangles->setNumInstances(1);
    geometry->addPrimitiveSet(triangles.get());
    ss->setAttributeAndModes(detectedColorProgram().get(), osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    putInFrontOfCoplanarSurfaces(geode.get());
    geometry->setUseVertexBufferObjects(true);
    // With display lists off, the arrays are drawn through the vertex buffer objects enabled
    // above.
    geometry->setUseDisplayList(false);
    // The vertex array was replaced, so the cached bound has to be worked out again before the
    // next cull.
    geometry->dirtyBound();
    update();
}

void ASGLWidget::drawDetectedPoints(osg::ref_ptr<osg::Geode> geode, const std::vector<DIZ::Vector3>& positions,
                                    const osg::Vec4f& colour)
{
    // Each call adds a further drawable to the geode, so points from earlier calls stay visible.
    // drawDetectedFaces, by contrast, replaces its contents.
    if (!geode.valid()) {
        return;
    }
    // The geometry is not part of the scene yet, so it can be filled without the lock, which is
    // needed only once the geode is touched.
    osg::ref_ptr<osg::Geometry> points = new osg::Geometry;
    const std::vector<osg::Vec3f> list = markVectors(positions);
    points->setVertexArray(new osg::Vec3Array(list.begin(), list.end()));
    auto* colours = new osg::Vec4Array;
    colours->push_back(colour);
    points->setColorArray(colours, osg::Array::BIND_OVERALL);
    auto* normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, 1.0f, 0.0f));
    points->setNormalArray(normals, osg::Array::BIND_OVERALL);
    points->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(list.size())));
    osg::StateSet* ss = points->getOrCreateStateSet();
    ss->setAttributeAndModes(detectedColorProgram().get(), osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    // The size is in pixels, so the points do not grow or shrink with the distance to the camera.
    ss->setAttribute(new osg::Point(6.0f));
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    putInFrontOfCoplanarSurfaces(geode.get());
    geode->addDrawable(points.get());
    update();
}

// --- closed outline polylines

void ASGLWidget::drawPolylines(osg::ref_ptr<osg::Geode> geode, const std::vector<std::vector<DIZ::Vector3>>& curves,
                               int width, const osg::Vec4f& colour)
{
    // Every curve becomes a drawable of its own. The scene lock is taken anew for each curve, not
    // held across the whole list.
    for (const auto& curve : curves) {
        drawPolyline(geode, curve, width, colour);
    }
}

void ASGLWidget::drawPolyline(osg::ref_ptr<osg::Geode> geode, const std::vector<DIZ::Vector3>& curve, int width,
                              const osg::Vec4f& colour)
{
    // Adds one closed outline and leaves the geode's existing drawables in place, so redrawing a
    // changed outline needs the old drawable removed first.
    if (!geode.valid()) {
        return;
    }
    osg::ref_ptr<osg::Geometry> loop = new osg::Geometry;
    osg::ref_ptr<osg::LineWidth> lineWidth = new osg::LineWidth(1.0f);
    lineWidth->setWidth(static_cast<float>(width));
    // The width belongs to this drawable's state set, so outlines of different widths can share a
    // geode.
    loop->getOrCreateStateSet()->setAttributeAndModes(lineWidth.get(), osg::StateAttribute::ON);
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    const std::vector<osg::Vec3f> points = markVectors(curve);
    loop->setVertexArray(new osg::Vec3Array(points.begin(), points.end()));
    auto* colours = new osg::Vec4Array;
    colours->push_back(colour);
    loop->setColorArray(colours, osg::Array::BIND_OVERALL);
    auto* normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, 1.0f, 0.0f));
    loop->setNormalArray(normals, osg::Array::BIND_OVERALL);
    // A line loop joins the last point to the first by itself, so the curve need not repeat its
    // start: four corners give four edges.
    loop->addPrimitiveSet(new osg::DrawArrays(GL_LINE_LOOP, 0, static_cast<GLsizei>(points.size())));
    // Without lighting the outline shows its plain colour, and the placeholder normal above has no
    // effect on it.
    loop->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    geode->addDrawable(loop.get());
    update();
}

// The node is registered like any model node: addNode puts it in the model group and in the node
// list that applyLightToModels walks.
osg::ref_ptr<osg::Geode> ASGLWidget::addSelectionNode() { return addNode(); }

// The raw pointer is wrapped in a ref_ptr for the call, which keeps the node alive while it leaves
// the list and its parents. If nothing else refers to it, it is deleted on return, so the caller's
// pointer must not be used afterwards.
void ASGLWidget::removeSelectionNode(osg::Node* node) { removeNode(node); }

void ASGLWidget::drawSelectionPolylines(osg::Geode* geode, const std::vector<std::vector<DIZ::Vector3>>& polylines,
                                        int lineWidth, const osg::Vec4f& colour)
{
    // Adds to what the geode already shows, since drawPolyline appends drawables.
    drawPolylines(geode, polylines, lineWidth, colour);
}

void ASGLWidget::setSelectionGeometryColor(osg::Geometry* geometry, const osg::Vec4f& colour)
{
    setGeometryColor(geometry, colour);
}

// The marker is returned outside the scene graph and the caller attaches it, whereas
// addSphereGeode inserts its marker itself. The size is used as given, without scaling to the
// models.
osg::ref_ptr<osg::Geode> ASGLWidget::createPointMarker(const osg::Vec3f& position, const osg::Vec3f& normal,
                                                       float size, const std::string& label)
{
    return new SphereGeode(position, normal, size, label);
}

void ASGLWidget::setPointMarkerColor(osg::Geode* marker, const osg::Vec4f& colour)
{
    // The cast yields null for a null pointer and for a geode of another type, so both are ignored
    // silently.
    if (auto* sphere = dynamic_cast<SphereGeode*>(marker)) {
        sphere->setColor(colour);
    }
}

void ASGLWidget::setPointMarkerLabel(osg::Geode* marker, const std::string& label)
{
    if (auto* sphere = dynamic_cast<SphereGeode*>(marker)) {
        // The encoding makes OSG read the label one byte per character, so text outside ASCII does
        // not come out as written.
        sphere->label()->setText(label, osgText::String::ENCODING_ASCII);
    }
}

} // namespace nl
