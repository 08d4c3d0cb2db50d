/*
 * Converts one triangle mesh into an Assimp scene ready for export. It first works out the output
 * vertices and the output index of every corner, then fills the mesh arrays from those tables, and
 * last adds the material and the nodes. Everything is allocated with new because the aiScene
 * destructor deletes the meshes, materials and nodes it holds.
 */
#include "AssimpSceneBuilder.h"

#include <assimp/material.h>
#include <assimp/mesh.h>

#include <vector>

namespace nl {

std::unique_ptr<aiScene> AssimpSceneBuilder::build(const DIZ::TriMesh& mesh, const std::string& name,
                                                   const std::string& textureReference)
{
    const std::vector<DIZ::Vector3f>& pos = *mesh.GetVertexList();
    const std::vector<DIZ::Triangle>& tris = *mesh.GetTriangleList();
    const bool perCorner = mesh.HasTriangleTexCoord();
    const bool perVertexUv = !perCorner && mesh.HasVertexTexCoord();

    // Output vertex of every corner: the source vertex, split by texture
    // coordinate when they are per corner.
    std::vector<int> source;       // output vertex -> source vertex
    std::vector<DIZ::Vector2f> uv; // output vertex -> texture coordinate
    // Corner c belongs to triangle c / 3 and is its corner c % 3; corner 7, for instance, is
    // corner 1 of triangle 2.
    std::vector<unsigned> corner(3 * tris.size());
    if (perCorner) {
        const std::vector<DIZ::Vector2f>& cuv = *mesh.GetTriangleTexcoordList();
        // first and next form a linked list for each source vertex: first[v] is the newest output
        // vertex made from v, next[out] the one made before it, and -1 ends the list.
        std::vector<int> first(pos.size(), -1);
        std::vector<int> next;
        source.reserve(pos.size());
        for (std::size_t c = 0; c < corner.size(); ++c) {
            const int v = tris[c / 3][static_cast<int>(c % 3)];
            int out = first[v];
            // Looks for a copy of v that already has this texture coordinate. If v occurs with
            // coordinates A, B and A, the first two corners make new output vertices and the third
            // reuses the first one.
            while (out >= 0 && uv[out] != cuv[c]) {
                out = next[out];
            }
            if (out < 0) {
                out = static_cast<int>(source.size());
                // source, uv and next grow together, so one output index is valid in all three.
                // Vertices that no triangle uses get no output vertex on this path.
                source.push_back(v);
                uv.push_back(cuv[c]);
                next.push_back(first[v]);
                first[v] = out;
            }
            corner[c] = static_cast<unsigned>(out);
        }
    } else {
        // Without per-corner coordinates the vertices map one to one, unused ones included, and
        // the triangle ids stay as they are.
        source.resize(pos.size());
        for (std::size_t v = 0; v < pos.size(); ++v) {
            source[v] = static_cast<int>(v);
        }
        for (std::size_t c = 0; c < corner.size(); ++c) {
            corner[c] = static_cast<unsigned>(tris[c / 3][static_cast<int>(c % 3)]);
        }
        if (perVertexUv) {
            uv = *mesh.GetVertexTexcoordList();
        }
    }

    auto* m = new aiMesh();
    m->mName = aiString(name);
    m->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    m->mMaterialIndex = 0;
    const unsigned n = static_cast<unsigned>(source.size());
    m->mNumVertices = n;
    m->mVertices = new aiVector3D[n];
    for (unsigned i = 0; i < n; ++i) {
        // Attributes are read through source, so every copy of a split vertex gets the same
        // position, normal and colour.
        const DIZ::Vector3f& p = pos[source[i]];
        m->mVertices[i] = aiVector3D(p.x, p.y, p.z);
    }
    if (mesh.HasVertexNormal()) {
        const std::vector<DIZ::Vector3f>& nor = *mesh.GetVertexNormalList();
        m->mNormals = new aiVector3D[n];
        for (unsigned i = 0; i < n; ++i) {
            const DIZ::Vector3f& v = nor[source[i]];
            m->mNormals[i] = aiVector3D(v.x, v.y, v.z);
        }
    }
    if (mesh.HasVertexColor()) {
        const std::vector<DIZ::Color4>& col = *mesh.GetVertexColorList();
        m->mColors[0] = new aiColor4D[n];
        for (unsigned i = 0; i < n; ++i) {
            const DIZ::Color4& c = col[source[i]];
            // Byte channels become fractions from 0 to 1: 255 gives 1.0 and 51 gives 0.2.
            m->mColors[0][i] = aiColor4D(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        }
    }
    if (!uv.empty()) {
        m->mTextureCoords[0] = new aiVector3D[n];
        m->mNumUVComponents[0] = 2;
        for (unsigned i = 0; i < n; ++i) {
            m->mTextureCoords[0][i] = aiVector3D(uv[i].u, uv[i].v, 0.0f);
        }
    }
    m->mNumFaces = static_cast<unsigned>(tris.size());
    m->mFaces = new aiFace[m->mNumFaces];
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
        aiFace& face = m->mFaces[f];
        face.mNumIndices = 3;
        // Each aiFace owns its index array and releases it with delete[], so it needs an
        // allocation of its own.
        face.mIndices = new unsigned[3]{corner[3 * f], corner[3 * f + 1], corner[3 * f + 2]};
    }

    auto* material = new aiMaterial();
    const aiString matName(name + "_material");
    material->AddProperty(&matName, AI_MATKEY_NAME);
    const aiColor3D white(1.0f, 1.0f, 1.0f);
    material->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);
    if (!textureReference.empty()) {
        const aiString tex(textureReference);
        material->AddProperty(&tex, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }

    auto scene = std::make_unique<aiScene>();
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{m};
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{material};
    scene->mRootNode = new aiNode("root");
    auto* node = new aiNode(name);
    // The fields are set directly, so the parent link and the child list must both be filled in
    // here.
    node->mParent = scene->mRootNode;
    node->mNumMeshes = 1;
    // The node refers to the mesh by its index in scene->mMeshes.
    node->mMeshes = new unsigned[1]{0};
    scene->mRootNode->mNumChildren = 1;
    scene->mRootNode->mChildren = new aiNode*[1]{node};
    return scene;
}

} // namespace nl
