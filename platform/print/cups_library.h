// The CUPS client library, loaded the first time printing needs it rather
// than when a program starts: it brings some thirty libraries of its own
// (TLS, Kerberos, D-Bus, service discovery), whose loading would otherwise
// be paid by every program that links the runtime, printing or not.
#pragma once

#include <cups/cups.h>

namespace quorlin::platform::print {

struct CupsLibrary {
  decltype(&::cupsAddOption) addOption;
  decltype(&::cupsCancelDestJob) cancelDestJob;
  decltype(&::cupsCopyDestInfo) copyDestInfo;
  decltype(&::cupsCreateDestJob) createDestJob;
  decltype(&::cupsEncryption) encryption;
  decltype(&::cupsFinishDestDocument) finishDestDocument;
  decltype(&::cupsFreeDestInfo) freeDestInfo;
  decltype(&::cupsFreeDests) freeDests;
  decltype(&::cupsFreeOptions) freeOptions;
  decltype(&::cupsGetDestMediaBySize) getDestMediaBySize;
  decltype(&::cupsGetDestMediaDefault) getDestMediaDefault;
  decltype(&::cupsGetNamedDest) getNamedDest;
  decltype(&::cupsServer) server;
  decltype(&::cupsStartDestDocument) startDestDocument;
  decltype(&::cupsWriteRequestData) writeRequestData;
  decltype(&::httpClose) httpClose;
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::ippPort) ippPort;
};

// The library's functions, loaded once and kept until the process ends;
// null (ERROR_MOD_NOT_FOUND set) when the library or one of them is missing.
const CupsLibrary* cupsLibrary();

}  // namespace quorlin::platform::print
