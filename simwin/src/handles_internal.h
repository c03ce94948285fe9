// The handle table behind simwin/handles.h and simwin/console.h. Internal to
// simwin.
#pragma once

#include "simwin/handles.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace simwin::detail {

// What a handle refers to. Several handles may share one object
// (duplicateHandle); the table counts them.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Called once, when the last handle on the object has been closed (the
    // object itself may live on while a call still uses it).
    virtual void lastHandleClosed() {}

private:
    friend struct HandleTable;
    int handles_ = 0;
};

// A byte stream: a pipe end (its descriptor owned) or one of the program's
// standard streams (descriptor 0, 1 or 2, never closed here).
class Stream : public KernelObject {
public:
    Stream(int fd, bool owned, bool readable, bool writable);
    ~Stream() override;

    int fd() const { return fd_; }
    bool readable() const { return readable_; }
    bool writable() const { return writable_; }
    bool isPipe() const { return owned_; }
    // Console input: the program's standard input when it is a terminal.
    bool console = false;

    // Lets a blocked read end when the last handle goes: reads then wait on
    // the descriptor and on this wake-up together.
    void makeInterruptible();
    void lastHandleClosed() override;

    // Waits until the descriptor has something to read (or its end); false
    // with *error set when the wait was ended by closing the handle or failed.
    bool waitReadable(DWORD* error) const;

private:
    int fd_;
    bool owned_;
    bool readable_;
    bool writable_;
    int wakeFd_ = -1;
};

class ProcessObject : public KernelObject {
public:
    explicit ProcessObject(int pid) : pid(pid) {}
    const int pid;
    std::mutex mutex;
    std::optional<DWORD> exitCode;  // once collected
};

// A thread handle of a started process: nothing to do with it but close it.
class ThreadObject : public KernelObject {};

HANDLE addHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}

// The start behind createProcess and createProcessA: standardFds, when given,
// are the child's descriptors 0, 1 and 2 (-1: /dev/null) and take the place
// of standardInput and captureOutput.
ProcessResult startProcess(const StartInfo& info, const std::optional<std::array<int, 3>>& standardFds);

// The standard stream objects getStdHandle hands out (console.cpp).
std::shared_ptr<Stream> standardStream(DWORD which);

}  // namespace simwin::detail
