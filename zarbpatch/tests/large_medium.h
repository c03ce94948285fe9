// A medium of real size for Windows XP Service Pack 2: a patch script and
// a public catalog of N bulletins, one patch each with one file change each
// on program files spread over folders of the machine, and those files.
// Every tenth file change asks for a newer version than the machine has, so
// a verification finds N - N/10 patches installed and N/10 missing. Long
// paths that hold every three-character piece of every installer's name,
// but no name, may come before the installers' locations: the case in which
// the catalog index's filter lets every long text through, so that each is
// searched for every installer.
#pragma once

#include "simwin/file_version.h"

#include <cstdio>
#include <string>

namespace zarbpatch::test_support {

struct LargeMedium {
    int bulletins = 1000;
    int folders = 500;
    int filesPerFolder = 10;
    int piecePaths = 0;
    size_t piecePathLength = 50000;

    // The location numbers of the folders follow those of the installers,
    // and those of the long paths follow the folders'.
    static constexpr int kFolderLocationBase = 1000000;
    static constexpr int kPiecePathLocationBase = 2000000;

    int files() const { return folders * filesPerFolder; }
    int installed() const { return bulletins - bulletins / 10; }
    int missing() const { return bulletins / 10; }

    static std::string Numbered(const char* format, int n) {
        char text[64];
        std::snprintf(text, sizeof text, format, n);
        return text;
    }
    static std::string Installer(int bulletin) { return Numbered("WindowsXP-KB%06d-x86-ENU.exe", 100000 + bulletin); }
    static std::string FolderPath(int folder) { return Numbered("C:\\Program Files\\Vendor%03d", folder); }
    std::string FileName(int file) const { return Numbered("module%02d.dll", file % filesPerFolder); }
    static std::string FileVersion(int file) { return "5.1.2600." + std::to_string(1000 + file); }

    // A path of at least length characters of segments such as
    // "WindowsXP-KB123-456-x86-ENU.exe/": every three-digit number comes
    // after "KB" and before "-x86" within 1,000 segments, so every piece of
    // every installer's name (six digits after "KB") is there, and the name
    // never is: no six digits follow one another. seed varies the order.
    static std::string PieceHoldingPath(int seed, size_t length) {
        std::string path = "http://download.example/";
        for (int i = 0; path.size() < length; ++i) {
            path += Numbered("WindowsXP-KB%03d", (seed + i) % 1000) +
                    Numbered("-%03d-x86-ENU.exe/", (seed * 7 + i * 37) % 1000);
        }
        return path;
    }

    // The machine's program files; false when one cannot be written.
    bool WriteProgramFiles() const {
        for (int file = 0; file < files(); ++file) {
            const std::string path = FolderPath(file / filesPerFolder) + "\\" + FileName(file);
            if (simwin::writeVersionedProgram(path, FileVersion(file)) != simwin::ERROR_SUCCESS) return false;
        }
        return true;
    }

    std::string Script() const {
        std::string xml = "<?xml version=\"1.0\"?>\n<PatchScript>\n";
        for (int b = 0; b < bulletins; ++b) {
            xml += "  <Bulletin BulletinID=\"" + Numbered("MS%05d", b) +
                   "\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\"><patch><exe>" + Installer(b) +
                   "</exe><switches>/quiet /norestart</switches></patch></OS></Bulletin>\n";
        }
        return xml + "</PatchScript>\n";
    }

    std::string Catalog() const {
        std::string locations, patches, changes;
        for (int p = 0; p < piecePaths; ++p) {
            locations += "    <Location LocationID=\"" + std::to_string(kPiecePathLocationBase + p) + "\" Path=\"" +
                         PieceHoldingPath(p, piecePathLength) + "\"/>\n";
        }
        for (int b = 0; b < bulletins; ++b) {
            const std::string id = std::to_string(b + 1);
            const int file = b % files();
            locations += "    <Location LocationID=\"" + id + "\" Path=\"http://download.example/bulletins/" +
                         Numbered("KB%06d/", 100000 + b) + Installer(b) + "\"/>\n";
            patches += "    <Patch PatchName=\"" + Installer(b) + "\" PatchLocationID=\"" + id +
                       "\">\n      <AffectedProduct ProductID=\"183\"><AffectedServicePack ServicePackID=\"72\"/>"
                       "</AffectedProduct>\n      <FileChgs><FileChg FileChangeID=\"" +
                       id + "\"/></FileChgs>\n    </Patch>\n";
            changes += "    <File LocationID=\"" + std::to_string(kFolderLocationBase + file / filesPerFolder) +
                       "\" Name=\"" + FileName(file) + "\"><FileChanges><FileChange FileChangeID=\"" + id +
                       "\" Version=\"" + (b % 10 == 9 ? "9.0.0.0" : FileVersion(file)) + "\"/></FileChanges></File>\n";
        }
        for (int folder = 0; folder < folders; ++folder) {
            locations += "    <Location LocationID=\"" + std::to_string(kFolderLocationBase + folder) + "\" Path=\"" +
                         FolderPath(folder) + "\"/>\n";
        }
        return "<?xml version=\"1.0\"?>\n<BulletinDatastore>\n  <Locations>\n" + locations + "  </Locations>\n" +
               "  <Patches>\n" + patches + "  </Patches>\n  <Files>\n" + changes + "  </Files>\n" +
               "  <ServicePacks><ServicePack Name=\"Windows XP Service Pack 2\" ServicePackID=\"72\"/>"
               "</ServicePacks>\n</BulletinDatastore>\n";
    }

    // The summary's four counts, as the summary text begins.
    std::string Counts(const char* lineBreak) const {
        return "Total Patches: " + std::to_string(bulletins) + lineBreak +
               "Installed Patches: " + std::to_string(installed()) + lineBreak + "Non-Applicable Patches: 0" +
               lineBreak + "Missing Patches: " + std::to_string(missing()) + lineBreak;
    }
};

}  // namespace zarbpatch::test_support
