#include "inventory_report.h"

#include "data_files.h"
#include "shared_state.h"
#include "simwin/clock.h"
#include "simwin/files.h"
#include "simwin/text.h"
#include "zarbpatch_error.h"

#include <cstdio>

namespace zarbpatch {
namespace {

struct Section {
    InventoryStatus status;
    const char* heading;  // before "(" + count + ")"
    const char* noneLine;
};

const Section kSections[] = {
    {InventoryStatus::Installed, "Installed Patches (", "  There are no installed patches detected"},
    {InventoryStatus::NotApplicable, "Non-Applicable Patches (", "  There are no non-applicable patches detected"},
    {InventoryStatus::Missing, "Missing Patches (", "  There are no missing patches detected"},
};

// Each text of the report carries its own CR before the record's CR LF.
// Texts are appended in their parts, never copied whole again: a name may be
// megabytes long.
void endLine(std::string& report) { report.append(CR).append("\r\n"); }
void line(std::string& report, const std::string& text) { endLine(report.append(text)); }

void entries(std::string& report, const XmlNodeList& nodes) {
    for (const XmlNode node : nodes) {
        const std::string bulletin = node.selectSingleNode("@BulletinName").text();
        const std::string installer = node.text();
        // Room for the line and what usually follows it, so that a long
        // line does not double the report's room when the next one comes.
        report.reserve(report.size() + bulletin.size() + installer.size() + 1024);
        report.append("  ").append(bulletin).append(" (").append(installer).append(")");
        endLine(report);
    }
}

}  // namespace

std::string InventoryReportPath() {
    const simwin::SystemTime now = simwin::getLocalTime();
    char date[16];
    std::snprintf(date, sizeof date, "%02d_%02d_%04d", now.month, now.day, now.year);
    return std::string(kWorkFolder) + "\\patch_inventory_" + date + ".txt";
}

void WriteInventoryReport(const XmlDocument& inventory) {
    std::string report;
    line(report, NowText());
    line(report, "ZARBDST Inventory Report - Approved Patches through " + frmMain().hFile);
    line(report, "");
    for (const Section& section : kSections) {
        const XmlNodeList nodes = InventoryEntries(inventory, section.status);
        line(report, section.heading + std::to_string(nodes.length()) + ")");
        line(report, "-----------------");
        if (nodes.length() == 0) {
            line(report, section.noneLine);
        } else {
            entries(report, nodes);
        }
        line(report, "");
    }
    const XmlNodeList unknown = InventoryEntries(inventory, InventoryStatus::StatusUnknown);
    if (unknown.length() > 0) {
        line(report, "Status Unknown (" + std::to_string(unknown.length()) + ")");
        line(report, "-----------------");
        entries(report, unknown);
    }
    // One write: a report is added whole to the day's file.
    const simwin::DWORD rc = simwin::appendFile(InventoryReportPath(), simwin::utf8ToAnsi(report));
    if (rc != simwin::ERROR_SUCCESS) RaiseFileError(rc);
}

}  // namespace zarbpatch
