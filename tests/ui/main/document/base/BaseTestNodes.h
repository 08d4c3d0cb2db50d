#pragma once

#include "ProjectNode.h"
#include "FakeScanSubProject.h"

#include <map>
#include <string>
#include <vector>

// Property maps that answer exactly what was written, so that tests see
// the texts the document writes.
class FakeModelNode : public nl::ProjectNode
{
public:
    FakeModelNode() : nl::ProjectNode("guid-model", "model") { setNodeType(3); }
    int getProperty(int id, std::string& value) override
    {
        auto it = props.find(id);
        if (it == props.end()) {
            return 1;
        }
        value = it->second;
        return 0;
    }
    int setProperty(int id, const std::string& value) override
    {
        props[id] = value;
        return 0;
    }
    std::map<int, std::string> props;
};

using FakeScanNode = FakeScanSubProject;
