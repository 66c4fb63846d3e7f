// The control module's resources: its string table and its version
// information. Built into the module itself, where hosts and installers
// read them.
#include "module_resources.h"
#include "quorlin/platform/resources.h"

namespace {

constexpr VS_FIXEDFILEINFO FIXED{VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION,
                                  0x00010005,  // file version 1.5
                                  0x00040000,  // .4.0
                                  0x00010005,  // product version 1.5
                                  0x00040000,  // .4.0
                                  0x3F, 0, VOS_UNKNOWN, VFT_DLL, 0, 0, 0};

// Each key and each value in this block ends with its own NUL, written into the literal, and
// adjacent literals join into one run of pairs.
QUORLIN_VERSION_RESOURCE(VERSION, quorlin::platform::makeVersionResource(
                                       FIXED,
                                       "CompanyName\0" "Corvalen\0"
                                       "FileDescription\0" "Quorlin ActiveX Control Module\0"
                                       "FileVersion\0" "1.5.4.0\0"
                                       "InternalName\0" "QUORLIN\0"
                                       "OriginalFilename\0" "QUORLIN.OCX\0"
                                       "ProductName\0" "Quorlin ActiveX Control Module\0"
                                       "ProductVersion\0" "1.5.4.0\0"));

}  // namespace

// IDS_QUORLIN is the type name used by GetUserTypeName and by class registration, IDS_QUORLIN_PPG
// is the registered page name, and the caption is the string the page constructor reads.
QUORLIN_STRING_TABLE({quorlin::control::IDS_QUORLIN, "Quorlin Control"},
                     {quorlin::control::IDS_QUORLIN_PPG, "Quorlin Property Page"},
                     {quorlin::control::IDS_QUORLIN_PPG_CAPTION, "General"});
