// A helper the core's tests share: the number of the error a call raises.
#pragma once

#include "zarbpatch_error.h"

#include <functional>
#include <string>

namespace zarbpatch::test_support {

// The number of the ZarbPatchError the call raises; 0 when it raises none.
inline long RaisedNumber(const std::function<void()>& call) {
    try {
        call();
    } catch (const ZarbPatchError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace zarbpatch::test_support
