#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace cardbench {

// A number typed by the operator did not convert. The message names the text
// as it was converted, with the "$" hex marker in front.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(std::string_view convertedText);
};

} // namespace cardbench
