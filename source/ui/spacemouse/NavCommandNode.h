#pragma once

#include <string>
#include <vector>

// A node of the command tree offered for the 3-D mouse's buttons: a command
// set holding commands.
struct NavCommandNode
{
    enum Type : int { CommandSet = 0, Category = 1, Command = 2 };

    int type = Command;
    std::string id;
    std::string label; // UTF-8
    std::string description;
    std::vector<NavCommandNode> children;
};
