/*
 * Builds the quoted message first, then hands it to the runtime_error base.
 */
#include "conversion_error.h"

namespace cardbench {

namespace {

std::string Message(std::string_view convertedText)
{
    std::string message;
    // Room for the 31 fixed characters, quotes included, around the text.
    message.reserve(convertedText.size() + 32);
    message += '\'';
    message += convertedText;
    message += "' is not a valid integer value";
    return message;
}

} // namespace

ConversionError::ConversionError(std::string_view convertedText)
    : std::runtime_error(Message(convertedText))
{
}

} // namespace cardbench
