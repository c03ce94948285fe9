// ReadNumber and WholePart16.
#include "numbers.h"

#include "zarbpatch_error.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zarbpatch {

double ReadNumber(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    const std::string number = text.substr(b, e - b);
    // Only decimal forms: strtod would also take hex, "inf" and "nan".
    size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    size_t digits = 0;
    while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i, ++digits;
    if (i < number.size() && number[i] == '.') {
        ++i;
        while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) RaiseError(kErrTypeMismatch);
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
        const size_t start = i;
        while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i;
        if (i == start) RaiseError(kErrTypeMismatch);
    }
    if (i != number.size()) RaiseError(kErrTypeMismatch);
    errno = 0;
    const double value = std::strtod(number.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(value)) RaiseError(kErrOverflow);
    return value;
}

int16_t WholePart16(double value) {
    const double whole = std::floor(value);
    if (!(whole >= -32768.0 && whole <= 32767.0)) RaiseError(kErrOverflow);
    return static_cast<int16_t>(whole);
}

}  // namespace zarbpatch
