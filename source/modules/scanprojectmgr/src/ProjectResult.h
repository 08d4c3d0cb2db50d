#pragma once

// Result codes of the project store (module 0x307); 0 is success.
namespace nl {
namespace ProjectResult {

constexpr int Ok = 0;
constexpr int GetPropertyNotHandled = 0x3070001;  // sub-project getProperty: unknown identifier
constexpr int SetPropertyNotHandled = 0x3070002;  // sub-project setProperty: unknown identifier; empty map
constexpr int WriteFailed = 0x3070003;            // a property or root file could not be written
constexpr int RootAsChild = 0x3070010;            // addChild of a root project
constexpr int ChildOfSubProject = 0x3070011;      // addChild under a sub-project
constexpr int ChildNotFound = 0x3070012;          // removeChild of a node that is no direct child
constexpr int FolderMissing = 0x3070013;          // nothing exists at a folder path
constexpr int FolderHasFiles = 0x3070014;         // create in a folder that holds files
constexpr int FileOpenFailed = 0x3070015;         // root file cannot be opened or created
constexpr int FileParseFailed = 0x3070016;        // a project file is not valid (JSON or content)
constexpr int FolderCreateFailed = 0x3070017;     // a folder cannot be made; copyScanSubProject
constexpr int RootPropertyNotHandled = 0x3070018; // root getProperty: unknown identifier
constexpr int ConvertCancelled = 0x3070019;       // conversion of an old project cancelled
constexpr int ConvertFileFailed = 0x307001A;      // conversion: a project file cannot be read or made
constexpr int DiskNearlyFull = 0x307001B;         // a copy was not written, less than 50 MiB free
constexpr int TargetExists = 0x307001C;           // a file to be made by a copy exists already
constexpr int SourceUnreadable = 0x307001D;       // the source of a copy cannot be read
constexpr int MergeSourcesMismatch = -1;          // 0xFFFFFFFF: setMergeSources with lists of two lengths

} // namespace ProjectResult
} // namespace nl
