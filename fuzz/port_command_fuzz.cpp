// Feeds arbitrary text to the port command language. Beyond not crashing,
// it checks the promise the history list relies on: an answer line runs
// again as the very same library call and gives the same answer.
#include "conversion_error.h"
#include "port_command.h"

#include <lorvan_fake.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsErrorLine(const std::string& answer) { return answer.rfind("Error in \"", 0) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fake::ClearCalls();
    fake::SetReadValue(static_cast<std::uint32_t>(size) * 0x9E3779B9u);

    std::string answer;
    try {
        answer = cardbench::ExecutePortCommand(text);
    } catch (const cardbench::ConversionError&) {
        if (!fake::Calls().empty())
            std::abort(); // a failed conversion must come before any port access
        return 0;
    }
    const auto firstCalls = fake::Calls();
    if (IsErrorLine(answer)) {
        if (!firstCalls.empty())
            std::abort();
        return 0;
    }
    if (firstCalls.size() != 1)
        std::abort();

    fake::ClearCalls();
    const std::string again = cardbench::ExecutePortCommand(answer);
    if (again != answer || fake::Calls() != firstCalls)
        std::abort();
    return 0;
}
