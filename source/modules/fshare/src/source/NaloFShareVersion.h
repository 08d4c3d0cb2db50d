#pragma once

namespace nl {

// Version of the share protocol: 1 is the file server on TCP 9706 (plain
// HTTP, files in numbered parts), 2 the upload server on TCP 9707 or a free
// port (HTTPS, tokens, resumable uploads). Operations take it as an int and
// treat any other value as no version.
enum NaloFShareVersion : int {
    NaloFShareVersion1 = 1,
    NaloFShareVersion2 = 2,
};

constexpr bool isNaloFShareVersion(int version)
{
    return version == NaloFShareVersion1 || version == NaloFShareVersion2;
}

} // namespace nl
