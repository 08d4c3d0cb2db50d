/*
 * Times the drawing of a turning, shaded sphere into an offscreen framebuffer and confirms that
 * something was drawn. The entry point creates an OpenGL context on the calling thread, makes it
 * current on the borrowed surface and leaves the rest to a helper whose OpenGL objects are gone
 * before the context is released. Setup, mesh building and reading the picture back stay outside
 * the measured time. Between frames the helper looks at the stop request and the time limit.
 */
#include "RenderWorkload.h"

#include "PerfThresholds.h"

#include <QColor>
#include <QImage>
#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace perfprobe {

namespace {

constexpr float kPiF = 3.14159265358979f;

// The light direction is fixed while the normals turn with the sphere. The constant 0.2 keeps even
// the unlit side visible, which the check for an empty picture relies on.
const char* const kVertexShader = R"(
attribute highp vec3 position;
attribute highp vec3 normal;
uniform highp mat4 mvp;
uniform highp mat3 rotation;
varying mediump float shade;
void main()
{
    vec3 n = normalize(rotation * normal);
    shade = 0.2 + 0.8 * max(dot(n, normalize(vec3(0.3, 0.4, 1.0))), 0.0);
    gl_Position = mvp * vec4(position, 1.0);
}
)";

const char* const kFragmentShader = R"(
varying mediump float shade;
void main()
{
    gl_FragColor = vec4(shade, shade * 0.9, shade * 0.8, 1.0);
}
)";

// A unit sphere as stacks x slices quads, two triangles each, with
// per-vertex normals: position and normal interleaved, no index buffer.
QVector<float> sphereTriangles(int triangles)
{
    // Twice as many slices as stacks matches the angles they divide, a full turn against half a
    // turn, and keeps quads near the equator roughly square. For 100000 triangles: 50000 quads,
    // 316 slices, 158 stacks, which gives 49928 quads or 99856 triangles. Rounding down means the
    // count usually falls a little short of the request.
    const int quads = std::max(1, triangles / 2);
    const int slices = std::max(3, static_cast<int>(std::sqrt(quads * 2.0)));
    const int stacks = std::max(2, quads / slices);
    QVector<float> data;
    data.reserve(stacks * slices * 6 * 6);
    auto vertex = [&data](float theta, float phi) {
        const float x = std::sin(theta) * std::cos(phi);
        const float y = std::sin(theta) * std::sin(phi);
        const float z = std::cos(theta);
        // On a unit sphere around the origin the normal equals the position, so the same three
        // numbers are written twice.
        data << x << y << z << x << y << z;
    };
    for (int i = 0; i < stacks; ++i) {
        // The lower edge of one stack and the upper edge of the next come from the same
        // expression, so neighbouring rows share exact coordinates and leave no gaps. At the poles
        // one triangle of each quad shrinks to practically nothing but is still submitted.
        const float t0 = kPiF * i / stacks;
        const float t1 = kPiF * (i + 1) / stacks;
        for (int j = 0; j < slices; ++j) {
            const float p0 = 2.0f * kPiF * j / slices;
            const float p1 = 2.0f * kPiF * (j + 1) / slices;
            vertex(t0, p0);
            vertex(t1, p0);
            vertex(t1, p1);
            vertex(t0, p0);
            vertex(t1, p1);
            vertex(t0, p1);
        }
    }
    return data;
}

// Everything that needs the current context, so that it is released while
// the context is still current.
WorkloadResult drawFrames(const PerfThresholds& thresholds, QOpenGLContext& context, const StopCheck& stop,
                          double giveUpSeconds)
{
    using Clock = std::chrono::steady_clock;
    QOpenGLFunctions* gl = context.functions();

    // The depth attachment is required by the depth test enabled below; without it the far side
    // could be drawn over the near one.
    QOpenGLFramebufferObject fbo(thresholds.width, thresholds.height, QOpenGLFramebufferObject::Depth);
    if (!fbo.isValid() || !fbo.bind()) {
        return WorkloadResult::failed(QStringLiteral("no offscreen framebuffer of %1 x %2")
                                          .arg(thresholds.width)
                                          .arg(thresholds.height));
    }
    QOpenGLShaderProgram program;
    if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader)
        || !program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader)
        || !program.link() || !program.bind()) {
        return WorkloadResult::failed(QStringLiteral("shader: ") + program.log());
    }
    const QVector<float> vertices = sphereTriangles(thresholds.triangles);
    QOpenGLBuffer buffer(QOpenGLBuffer::VertexBuffer);
    if (!buffer.create() || !buffer.bind()) {
        return WorkloadResult::failed(QStringLiteral("no vertex buffer"));
    }
    // The byte count has to fit an int. At the parser's limit of 20000000 triangles it is about
    // 1.44 billion, below the int maximum of about 2.15 billion.
    buffer.allocate(vertices.constData(), static_cast<int>(vertices.size() * sizeof(float)));
    const int stride = 6 * sizeof(float);
    program.enableAttributeArray("position");
    program.enableAttributeArray("normal");
    // These calls refer to the buffer bound at this moment, so it must be bound first. A vertex
    // takes 24 bytes: position at offset 0, normal at offset 12.
    program.setAttributeBuffer("position", GL_FLOAT, 0, 3, stride);
    program.setAttributeBuffer("normal", GL_FLOAT, 3 * sizeof(float), 3, stride);
    const int vertexCount = vertices.size() / 6;

    gl->glViewport(0, 0, thresholds.width, thresholds.height);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    QMatrix4x4 projection;
    // The camera stands 3 units from the centre, so the sphere spans depths 2 to 4, well inside
    // the 0.1 to 10 range, and covers the middle pixel at any aspect ratio.
    projection.perspective(45.0f, float(thresholds.width) / float(thresholds.height), 0.1f, 10.0f);

    Clock::duration spent{};
    const auto seconds = [&spent] { return std::chrono::duration<double>(spent).count(); };
    for (int frame = 0; frame < thresholds.frames; ++frame) {
        if (stop()) {
            return WorkloadResult::stopped();
        }
        if (giveUpSeconds > 0.0 && seconds() > giveUpSeconds) {
            return WorkloadResult::tooSlow(seconds());
        }
        const auto start = Clock::now();
        QMatrix4x4 model;
        // The frames share out one full turn: with 20 frames each step is 18 degrees, and frame 5
        // stands at 90.
        model.rotate(frame * 360.0f / std::max(1, thresholds.frames), 0.3f, 1.0f, 0.2f);
        QMatrix4x4 view;
        view.translate(0.0f, 0.0f, -3.0f);
        program.setUniformValue("mvp", projection * view * model);
        // The view only shifts the scene, so the model's rotation alone is enough for the normals.
        program.setUniformValue("rotation", model.normalMatrix());
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl->glDrawArrays(GL_TRIANGLES, 0, vertexCount);
        // Waits until the graphics processor has finished the frame. Without it the clock would
        // mostly measure the queuing of commands, and the time limit would be compared with too
        // small a total.
        gl->glFinish();
        spent += Clock::now() - start;
    }

    // The sphere fills the middle of the picture: a black middle means
    // nothing was drawn and the time means nothing.
    const QImage picture = fbo.toImage();
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    program.release();
    buffer.release();
    fbo.release();
    // The background has red 0, while the darkest sphere shade of 0.2 gives about 51, so 20
    // separates the two with room for rounding.
    if (middle.red() < 20) {
        return WorkloadResult::failed(QStringLiteral("the rendered frame is empty"));
    }
    return WorkloadResult::done(seconds());
}

} // namespace

WorkloadResult RenderWorkload::run(const PerfThresholds& thresholds, QOffscreenSurface* surface, const StopCheck& stop,
                                   double giveUpSeconds)
{
    if (surface == nullptr || !surface->isValid()) {
        return WorkloadResult::failed(QStringLiteral("no offscreen surface for OpenGL"));
    }
    // Created here and not along with the surface, because a context can be made current only in
    // the thread it belongs to. Taking the surface's format keeps the two compatible.
    QOpenGLContext context;
    context.setFormat(surface->requestedFormat());
    if (!context.create()) {
        return WorkloadResult::failed(QStringLiteral("no OpenGL context"));
    }
    if (!context.makeCurrent(surface)) {
        return WorkloadResult::failed(QStringLiteral("cannot make the OpenGL context current"));
    }
    const WorkloadResult result = drawFrames(thresholds, context, stop, giveUpSeconds);
    context.doneCurrent();
    return result;
}

} // namespace perfprobe
