/*
 * Gives the scan engine's results, statuses and events fixed 32-bit numbers, grouped by their high
 * digits so that the number ranges stay apart. Within the job events the second-lowest hex digit
 * picks the job (0 fuse, 1 mesh, 2 texture) and the lowest digit its outcome.
 */
#pragma once

#include <cstdint>

namespace nl {
namespace scancode {

// Result codes of the scan engine (high part 0x303).
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kInvalidArgument = 0x3030001;
constexpr std::int32_t kNoRollback = 0x3030003;
constexpr std::int32_t kNoRecover = 0x3030004;
constexpr std::int32_t kFailed = 0x3030005;
constexpr std::int32_t kMeshFailed = 0x3030006;
constexpr std::int32_t kRemoveFailed = 0x3030008;
// Shares its value with kRemoveFailed, but a texture error is the sum with 1 to 8: error 3 gives
// 0x303000B, and error 8 gives 0x3030010, just below kCreateManagerFailed.
constexpr std::int32_t kTextureErrorBase = 0x3030008; // + library error 1..8
constexpr std::int32_t kCreateManagerFailed = 0x3030011;
constexpr std::int32_t kSaveFailed = 0x3030012;
constexpr std::int32_t kPending = 0x3030013;
// The tracking configuration file of the scan is missing or unreadable.
constexpr std::int32_t kTrackingConfigMissing = 0x3030014;
// This code and kNoEngine have high part 0x302, so a test for 0x303 alone does not catch them.
constexpr std::int32_t kNoScanParams = 0x302FFFF;
constexpr std::int32_t kNoEngine = 0x3020000;

// Scan status codes posted to the facade.
constexpr std::int32_t kStatusOk = 0x10000;
constexpr std::int32_t kStatusRegException = 0x10001;
constexpr std::int32_t kStatusTooFewPoints = 0x10002;
constexpr std::int32_t kStatusTrackingLost = 0x10003;
constexpr std::int32_t kStatusFrameDropped = 0x10004;
constexpr std::int32_t kStatusPreprocessFailed = 0x10005;
constexpr std::int32_t kStatusPlane = 0x10006;
constexpr std::int32_t kStatusTooFewMarkers = 0x10007;
constexpr std::int32_t kStatusHoldSteady = 0x10008;
constexpr std::int32_t kStatusOriginLoading = 0x10009;
constexpr std::int32_t kStatusQMatrixFault = 0x20006;

constexpr std::int32_t kEventProgress = 0x10000000;
// The lowest digit means 1 completed, 2 failed, 3 running, and the mesh and texture groups repeat
// this at offsets 0x10 and 0x20.
constexpr std::int32_t kFuseCompleted = 0x10000001;
constexpr std::int32_t kFuseFailed = 0x10000002;
constexpr std::int32_t kFuseRunning = 0x10000003;
constexpr std::int32_t kMeshCompleted = 0x10000011;
constexpr std::int32_t kMeshFailedStatus = 0x10000012;
constexpr std::int32_t kMeshRunning = 0x10000013;
constexpr std::int32_t kTextureCompleted = 0x10000021;
constexpr std::int32_t kTextureFailedStatus = 0x10000022;
constexpr std::int32_t kTextureRunning = 0x10000023;

constexpr std::int32_t kEventHistogram = 0x20000000;
constexpr std::int32_t kEventLoopStarted = 0x20000001;
constexpr std::int32_t kEventGyro = 0x20000003;

} // namespace scancode
} // namespace nl
