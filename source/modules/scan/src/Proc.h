#pragma once

namespace nl {

// Abstract base of the processor.
class Proc
{
public:
    virtual ~Proc() = default;
};

} // namespace nl
