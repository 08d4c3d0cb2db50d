#include "Model.h"

#include "FileUtils.h"

#include <utility>

namespace nl {

Model::Model(const std::string& name) : m_name(name) {}

void Model::setPath(const std::string& path)
{
    m_dir = AS::FileUtils::ConcatPaths(path, m_name);
    AS::FileUtils::MakeDir(m_dir, false);
}

void Model::setParamMap(std::map<std::string, std::string> params)
{
    // The argument is a copy: replacing the record's own map by it changes
    // nothing.
    m_params = std::move(params);
}

} // namespace nl
