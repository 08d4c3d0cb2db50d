/*
 * Gives each property one integer key, used by the nodes' getProperty and setProperty and as the
 * key of the summary map. The keys must differ from one another: readNaloProjectSummary fills its
 * map with emplace, which would silently drop the second of two equal keys.
 */
#pragma once

// Property identifiers of the project tree. The highest hexadecimal digit
// names the group: 1 common, 2 root project, 3 scan sub-project, 4 model
// sub-project. Values travel as text.
namespace nl {
namespace PropertyId {

// Name, EditTime and Size of this group also appear in the project summary, filled from the root
// record. The numbering has gaps, here at 0x10000009, so a key cannot be derived from its place in
// the list.
constexpr int Version = 0x10000000;
constexpr int Guid = 0x10000001;
constexpr int Name = 0x10000002;
constexpr int EditTime = 0x10000003;
constexpr int Size = 0x10000004;
constexpr int PointCount = 0x10000005;
constexpr int VertexCount = 0x10000006;
constexpr int FaceCount = 0x10000007;
constexpr int SourceType = 0x10000008;
constexpr int MeshQuality = 0x1000000a;

// In a map ordered by key, these come after the common properties, since the group digit weighs
// most.
constexpr int ProjectFolder = 0x20000002;        // summary only
constexpr int ModelPointCloudCount = 0x20000003;
constexpr int ModelMeshCount = 0x20000004;
constexpr int PreviewPath = 0x20000005;          // summary only

// Further gaps lie at 0x3000000b, 0x30000013 to 0x30000015, and 0x3000001e to 0x3000001f.
constexpr int ScanStep = 0x30000001;
constexpr int TextureFile = 0x30000002;
constexpr int MeshFile = 0x30000003;
constexpr int FuseFile = 0x30000004;
constexpr int VfCount = 0x30000005;
constexpr int PointPitch = 0x30000006;
constexpr int DepthWidth = 0x30000007;
constexpr int DepthHeight = 0x30000008;
constexpr int IrWidth = 0x30000009;
constexpr int IrHeight = 0x3000000a;
constexpr int ColorType = 0x3000000c;
constexpr int ScanMode = 0x3000000d;
constexpr int ScanObject = 0x3000000e;
constexpr int AccuracyType = 0x3000000f;
constexpr int DepthScale = 0x30000010;
constexpr int ScannerSn = 0x30000011;
constexpr int ScanPattern = 0x30000012;
constexpr int ScanDevice = 0x30000016;
constexpr int PointPitchMin = 0x30000017;
constexpr int PointPitchMax = 0x30000018;
constexpr int MeshLevelMin = 0x30000019;
constexpr int MeshLevelMax = 0x3000001a;
constexpr int RotateState = 0x3000001b;
constexpr int ParamIndex = 0x3000001c;
constexpr int ModelPath = 0x3000001d;            // named by the scan workflow; no node answers it
constexpr int ColorWidth = 0x30000020;
constexpr int ColorHeight = 0x30000021;
constexpr int AlgoType = 0x30000022;
constexpr int AlgoVer = 0x30000023;
constexpr int ProjectMode = 0x30000024;
constexpr int FuseType = 0x30000025;
constexpr int ClipMarkerRatio = 0x30000026;
constexpr int CanFuseOptimize = 0x30000027;
constexpr int RecommendPointPitch = 0x30000028;

// Group digits up to 7 fit a positive 32-bit int; 8 and above would not.
constexpr int ModelType = 0x40000000;
constexpr int ModelColorType = 0x40000004;

} // namespace PropertyId
} // namespace nl
