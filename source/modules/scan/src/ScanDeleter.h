#pragma once

namespace nl {

class Scan;

// Deleter of the facade's shared reference to itself: it never deletes the
// facade it was made for (the owners' shared pointers do that), only a
// different pointer it may be handed.
class ScanDeleter
{
public:
    explicit ScanDeleter(const Scan* self = nullptr) : m_self(self) {}

    void operator()(Scan* pointer) const;

private:
    const Scan* m_self;
};

} // namespace nl
