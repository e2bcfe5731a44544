/*
 * Builds the caption and text of an error box and turns the exception being handled into a
 * message.
 */
#include "error_report_content.h"

#include "error_text.h"

#include <exception>

namespace cardbench {

ErrorReportContent ErrorReportFor(std::string_view message, std::string_view applicationTitle)
{
    return {std::string(applicationTitle), ErrorReportText(message)};
}

std::string CurrentExceptionMessage()
{
    try {
        // Rethrows the current exception so the handlers below can sort it by type; with none
        // active this ends in std::terminate.
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text ? text : "";
    } catch (...) {
        return "An error of unknown kind occurred";
    }
}

} // namespace cardbench
