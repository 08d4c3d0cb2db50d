// The view's three model programs, read from the shader files beside the
// program.
#include "ASGLWidget.h"

#include "LogRecord.h"
#include "UtilFile.h"

#include <osg/Program>
#include <osg/Shader>

namespace nl {

namespace {

// The whole text of a shader file; empty (and logged by name) when it
// cannot be read.
std::string readShaderFile(const std::string& path)
{
    std::string text;
    // A result of zero covers both a failed read and an empty file, so the two are logged alike
    // and the caller goes on with the text as it is.
    if (util::readFileText(path, text) == 0) {
        NL_ERROR << "shader file missing, unreadable or empty: " << path;
    }
    return text;
}

} // namespace

// Fills the three program members through createProgram and skips those already set, so repeated
// calls do not read the files again. The point cloud program has no geometry stage.
void ASGLWidget::createShaderPrograms()
{
    if (!m_pointCloudProgram.valid()) {
        m_pointCloudProgram = createProgram("PointCloud.vert", "PointCloud.frag", "");
    }
    if (!m_meshProgram.valid()) {
        m_meshProgram = createProgram("Mesh.vert", "Mesh.frag", "Mesh.geom");
    }
    if (!m_textureMeshProgram.valid()) {
        m_textureMeshProgram = createProgram("TextureMesh.vert", "TextureMesh.frag", "TextureMesh.geom");
    }
}

// Builds a program from files in the shader folder under m_resourceDir; an empty name leaves that
// stage out. A file that cannot be read is logged but does not stop the build, so the result is
// never null.
osg::ref_ptr<osg::Program> ASGLWidget::createProgram(const std::string& vertexFile, const std::string& fragmentFile,
                                                     const std::string& geometryFile) const
{
    osg::ref_ptr<osg::Program> program = new osg::Program;
    const std::string folder = m_resourceDir + "/shader/";
    if (!vertexFile.empty()) {
        program->addShader(new osg::Shader(osg::Shader::VERTEX, readShaderFile(folder + vertexFile)));
    }
    if (!fragmentFile.empty()) {
        program->addShader(new osg::Shader(osg::Shader::FRAGMENT, readShaderFile(folder + fragmentFile)));
    }
    if (!geometryFile.empty()) {
        program->addShader(new osg::Shader(osg::Shader::GEOMETRY, readShaderFile(folder + geometryFile)));
        // The geometry stage takes one triangle and may emit at most three vertices, so each input
        // triangle yields at most one.
        program->setParameter(GL_GEOMETRY_VERTICES_OUT_EXT, 3);
        program->setParameter(GL_GEOMETRY_INPUT_TYPE_EXT, GL_TRIANGLES);
        program->setParameter(GL_GEOMETRY_OUTPUT_TYPE_EXT, GL_TRIANGLE_STRIP);
    }
    return program;
}

} // namespace nl
