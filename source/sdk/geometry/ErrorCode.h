#pragma once

namespace DIZ {

// Results of the library's operations: 0 is success, anything else a
// failure. Every operation that returns int uses these values.
namespace ErrorCode {
constexpr int Success = 0;
constexpr int InvalidArgument = 1;   // a null object, a negative count, a bad option
constexpr int IndexOutOfRange = 2;   // an index list names an element that does not exist
constexpr int EmptyInput = 3;        // the object has no points, vertices or triangles
constexpr int InconsistentData = 4;  // attribute lists of an object differ in length
constexpr int Failed = 5;            // the computation did not succeed
constexpr int NotSupported = 6;      // the input has a form the operation cannot handle
} // namespace ErrorCode

} // namespace DIZ
