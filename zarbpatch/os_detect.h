// Which Windows this is, and its service pack (part of the detection unit).
// Each call asks Windows again; nothing is kept.
#pragma once

#include "xml_document.h"

#include <cstdint>
#include <exception>
#include <string>

namespace zarbpatch {

// "Windows NT" (4.0), "Windows 2000" (5.0), "Windows XP" (5.1), "Windows
// Server 2003" (5.2), "Error" (another 5.x), "Not Supported" (any other
// version), "Unknown" when the version cannot be read.
std::string GetOS();

// "Gold" without a service pack, "Unknown" when the version cannot be read,
// else the first 14 characters of the service-pack text ("Service Pack 6a"
// gives "Service Pack 6"), cut at a NUL character within them.
std::string GetOSServicePack();

// The 14th character of the service-pack text as a number; 0 when it is no
// digit (no service pack, a shorter or other text) or the version cannot be
// read.
int16_t GetServicePackNumber();

// The number under which the public catalog (msSecureDoc) knows this
// system's service pack: the ServicePackID of its ServicePack element named
// GetOS + " " + GetOSServicePack (of the detectors installed, see
// product_detection.h). 0 after a message box (titled "ZARBDST")
// when it cannot be found: "lblGetServicePackID:", "lblGSPID_GOSSP:" or
// "lblNoX:" + the failure's description (the last followed by the system
// and service-pack names).
int16_t GetServicePackID();

// The ServicePackID attribute of the public catalog's ServicePack element of
// that name, or none.
XmlNode CatalogServicePack(const std::string& name);
// Its whole part. Raises the error of reading no node (91) for none, "Type
// mismatch" (13) for a text that is no number, "Overflow" (6) beyond 16 bits.
int16_t ServicePackNumber(const XmlNode& servicePackId);

// "label" + the failure's description: the text of the message boxes that
// report a failed catalog look-up.
std::string FailureText(const std::string& label, const std::exception& failure);

}  // namespace zarbpatch
