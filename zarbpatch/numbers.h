// Texts of the data files read as numbers, as the program's run-time library
// reads them.
#pragma once

#include <cstdint>
#include <string>

namespace zarbpatch {

// Blanks around it, a sign, digits with a decimal point, an exponent
// ("12", " -3 ", "12.7", "1e3"); anything else raises "Type mismatch" (13).
double ReadNumber(const std::string& text);

// The whole part (the greatest whole number not above it) as a 16-bit
// number; beyond -32768..32767 raises "Overflow" (6).
int16_t WholePart16(double value);

}  // namespace zarbpatch
