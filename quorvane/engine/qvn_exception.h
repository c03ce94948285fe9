// Quorvane's error types. Each carries one message text; they are thrown by
// value and caught by reference, and a handler for qvnException also
// receives the two derived kinds. Besides them, many operations throw a
// plain wxString as the error object.
#pragma once

#include <wx/string.h>

namespace quorvane {

class qvnException {
public:
    explicit qvnException(const wxString& message) : m_message(message) {}

    const wxString& GetMessage() const { return m_message; }

private:
    wxString m_message;
};

// File errors of loading and saving product files and lists.
class qvnXmlIoException : public qvnException {
public:
    explicit qvnXmlIoException(const wxString& message) : qvnException(message) {}
};

// A configuration that cannot be installed from (unattended start).
class qvnNotValidXmlException : public qvnException {
public:
    explicit qvnNotValidXmlException(const wxString& message) : qvnException(message) {}
};

}  // namespace quorvane
