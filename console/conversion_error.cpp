#include "conversion_error.h"

namespace cardbench {

ConversionError::ConversionError(std::string_view convertedText)
    : std::runtime_error("'" + std::string(convertedText) + "' is not a valid integer value")
{
}

} // namespace cardbench
