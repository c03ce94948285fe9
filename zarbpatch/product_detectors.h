// The product detectors of the detection unit: each answers one question
// about a product on this machine from well-known files (found through the
// environment variables programfiles, commonprogramfiles and windir, read
// afresh each time), a search of drive C: when a file is not at its place,
// the registry, automation objects of installed programs, or the DirectX
// diagnostic report. Nothing is kept between calls but the DirectX version.
//
// Failures of the file functions, of CompareVersions and of registry reads
// go to the caller, except where a detector says otherwise. Log lines go to
// the program's log as detail lines.
#pragma once

#include <cstdint>
#include <string>

namespace zarbpatch {

// --- version texts: the file's version, or the default -----------------------
std::string GetJScriptVersion();  // %windir%\system32\JScript.dll, "0"
std::string GetIISVersion();      // %windir%\system32\inetsrv\inetinfo.exe, "0"
std::string GetIEVersion();       // %windir%\system32\shdocvw.dll, ""
// The last of the 1.0, 1.1 and 2.0 frameworks' Mscorlib.dll that exists, "0".
std::string GetDotNetVersion();
// %commonprogramfiles%\System\msadc\MSADCOR.DLL, else the first MSADCOR.DLL on
// drive C:, else "0".
std::string GetMDACVersion();
// OUTLOOK.exe of Office9, Office10, Office11 (the first there), else the first
// on drive C:, else "0".
std::string GetOutlookVersion();
// "11", "10" or "9" by the first of HKLM\SOFTWARE\Microsoft\Office\11.0, 10.0,
// 9.0 that opens; "0".
std::string GetOfficeVersion();
// The versionInfo of Media Player's automation object; "" on any failure.
std::string GetMediaPlayerVersion();
// rtvscan.exe in "\SAV" or "\Symantec AntiVirus" of the Program Files folder
// on each drive in turn; "0".
std::string SAVVersionDetect();
// sqlservr.exe in the SQLPath value's "\Binn" folder; "0".
std::string SQLVerDetect();
// The version line of the DirectX diagnostic report ("DirectX 9.0c
// (4.09.0000.0904)"), kept for the rest of the process once read; "" for a
// report without it, "0" when no report could be had (the reason logged).
std::string DirectXVersion();

// --- yes or no -----------------------------------------------------------------
bool HasFp4awel();  // the FrontPage 2000 server extensions' fp4awel.dll, at its place or on C:
bool HasFp5awel();
// msimn.exe, Msnmsgr.exe, Msmsgs.exe: at the usual path its version decides
// alone; only when it is not there, any copy on drive C: with the version.
bool HasOutlookExpress55();
bool HasOutlookExpress6();
bool HasMessenger6();
bool HasMessenger5();
bool HasWindowsMessenger4();
bool HasMsxml2();  // %windir%\system32\msxml2.dll exists
bool HasMsxml3();
bool HasMsxml4();
bool HasMsxml6();
bool HasJview();
bool HasIE6SP1();  // iesetup.dll at least 6.0.2800
// On Windows XP only: the Flash control's file (from the registry) is of
// version 6.
bool HasFlash6();
bool HasMediaPlayer64();  // Media Player 6.4's automation object can be made
// The Office programs' automation objects: the program's "Version" begins
// with the release; the instance is ended with Quit. Any failure is a no.
bool HasExcel9();
bool HasWord9();
bool HasExcel10();
bool HasWord10();
bool HasWord11();
bool HasFrontPage9();
bool HasFrontPage10();
bool HasFrontPage11();
bool HasPublisher9();
bool HasPublisher10();
bool HasPublisher11();

// --- the public catalog's service-pack numbers ----------------------------------
// SQL Server's service pack by its version; 0 without a message when the
// catalog does not know it.
int16_t SQLSPDetect();
// MDAC's and Office 2000's service packs; 0 after a message box when the
// catalog does not know it.
int16_t GetMDACServicePackID();
int16_t GetOffice2000ServicePackID();

// Forgets the DirectX version read (a new process would not know it).
void ForgetDirectXVersion();

}  // namespace zarbpatch
