// The inventory report: after every complete verification run, a plain-text
// report of the installed, non-applicable, missing and unverifiable patches,
// appended to the day's file "C:\ZARBDST\patch_inventory_mm_dd_yyyy.txt"
// (ANSI text; every line ends CR CR LF, as each text carries its own CR).
#pragma once

#include "xml_document.h"

#include <string>

namespace zarbpatch {

// The path of today's report file.
std::string InventoryReportPath();

// Appends the report of an inventory document (INVENTORY with INSTALLED,
// NOTAPPLICABLE, MISSING, STATUS_UNKNOWN) to today's file, created when
// missing, headed by the date and time and the approval text (hFile). The
// document is only read. A file that cannot be written raises its error.
void WriteInventoryReport(const XmlDocument& inventory);

}  // namespace zarbpatch
