// The reason of this thread's last failure of the machine under a call that
// stands in for a Windows function. Such calls never throw: they give a
// result code, and the text of that code (registryErrorText,
// rasGetErrorStringA) carries the reason kept here. Internal to simwin.
#pragma once

namespace simwin::detail {

void keepFailureReason(const char* reason);
// The reason last kept on this thread; "" when none.
const char* lastFailureReason();

}  // namespace simwin::detail
