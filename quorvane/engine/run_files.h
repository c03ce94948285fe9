// The files a run keeps in the work folder under one name prefix: the
// execution list, the history, and a start marker per installer started,
// with what interrupted writes and loads of them leave behind.
//
// The start marker closes the gap between saving an application "active" and
// starting its installer: a run killed in that gap leaves "active" with no
// installer ever started. The marker is made right after the installer's
// process was created, and removed again before the application is next
// saved "active"; a resumed run counts an "active" application as installed
// only when its marker is there, and starts it again otherwise. What is left
// open: a kill after the process was created and before the marker exists
// starts that installer a second time on resume; an installer is never lost.
#pragma once

#include <wx/string.h>

namespace quorvane {

// Makes the work folder C:\QVN one that only this user may use: a missing
// one is made for the owner alone, one of the user's own is closed to
// others. The run files name the installers, their parameters and the
// resume command that the next logon runs, so a folder another user owns
// (who could open it up again), or anything else under its name, is not
// taken: false.
bool PrepareWorkFolder();

// C:\QVN\ + the prefix and "_" (when there is one) + fileName.
wxString RunFilePath(const wxString& namePrefix, const wxString& fileName);

// The start marker of the application with this id (its number in the list).
wxString StartMarkerPath(const wxString& namePrefix, const wxString& appId);
// Made right after the installer's process was created; an empty file whose
// creation is one step, so there is nothing half-written to misread.
bool RecordInstallerStart(const wxString& namePrefix, const wxString& appId);
// Removed before the application is saved "active" again.
void ForgetInstallerStart(const wxString& namePrefix, const wxString& appId);
bool InstallerWasStarted(const wxString& namePrefix, const wxString& appId);

// Removes the start markers of the prefix, what killed writes of its
// execution list and history left behind (the atomic writes' temporaries),
// and the preprocessed copies that killed loads of earlier versions left in
// the work folder (those of processes that no longer run). The list and the history
// themselves are the caller's.
void RemoveRunLeftovers(const wxString& namePrefix);

}  // namespace quorvane
