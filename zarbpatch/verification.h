// ZarbPatch's verification unit: the inventory of the security patches that
// the patch script lists for this system, each looked up in the two bulletin
// catalogs and decided installed, not applicable, missing or not verifiable.
//
// A run writes detail lines into the log (which the caller has opened),
// writes the progress display through the installed window, and ends with
// the summary, the status and the inventory report. It runs on the window's
// thread and lets window events through at each file check, product
// look-up, searched folder and command run.
#pragma once

#include "xml_document.h"

#include <optional>
#include <string>

namespace zarbpatch {

// One verification run. Returns the patch list (the "//patch" nodes of a
// document of their own, copies of the script's patch elements with the
// attribute BulletinName) of the patches that are missing or cannot be
// verified; nullopt when the run ended before its summary (a patch script
// that does not load, or an error reported in a message box). Once the run
// reaches its summary, summary is replaced by the summary text; before that
// it is left as it was.
std::optional<XmlNodeList> VerifyPatches(std::string& summary);

// Whether ZarbPatch runs on this system (frmMain().OS): Windows NT, 2000,
// XP and Server 2003.
bool IsOSSupported();

// The catalog's Patch for an installer: the patches at the first location
// whose path holds the installer's name (without regard to case), else
// copies of the patches whose name holds it; of those, the first with an
// affected product that DetectProduct finds applicable. notApplicable is
// set (never cleared) when a product answers "not applicable" or "not
// supported". An empty installer name matches nothing.
XmlNode FindCatalogPatch(const XmlDocument& catalog, const std::string& installerName, bool& notApplicable);

}  // namespace zarbpatch
