#include "port_command.h"

#include "hex.h"
#include "port_read.h"

#include <LORVAN.h>

#include <algorithm>
#include <cstdint>

namespace cardbench {

namespace {

using Width = PortAccess::Width;

// The access width comes from the number of characters typed after the
// operator, two hex digits a byte: "00" is a byte, "0000" a word, and
// anything from five characters up a 32-bit long (there is no 24-bit port).
void SetShape(PortAccess& access, std::size_t valueLength)
{
    std::size_t bytes = (valueLength + 1) / 2;
    if (bytes == 0) bytes = 1;
    if (bytes == 3) bytes = 4;
    access.width = bytes == 1 ? Width::Byte : bytes == 2 ? Width::Word : Width::Long;
    // Past 16 digits the answer keeps 16: still a 32-bit access when re-run.
    access.answerDigits = static_cast<int>(std::min<std::size_t>(bytes * 2, 16));
}

std::uint32_t Write(Width width, std::int32_t card, std::uint32_t port, std::uint32_t value)
{
    const bool relative = card >= 0;
    switch (width) {
    case Width::Byte:
        relative ? RelOutPortB(card, port, static_cast<std::uint8_t>(value))
                 : OutPortB(port, static_cast<std::uint8_t>(value));
        break;
    case Width::Word:
        relative ? RelOutPort(card, port, static_cast<std::uint16_t>(value))
                 : OutPort(port, static_cast<std::uint16_t>(value));
        break;
    case Width::Long:
        relative ? RelOutPortL(card, port, value) : OutPortL(port, value);
        break;
    }
    return value;
}

} // namespace

std::optional<PortAccess> ParsePortAccess(std::string_view text)
{
    // "card+" in front makes the access relative to that card. The first "+"
    // ends the prefix wherever it stands, and the card converts at once.
    PortAccess access;
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        access.card = ParseHex(text.substr(0, plus));
        text.remove_prefix(plus + 1);
    }
    const auto operatorAt = text.find_first_of("<>");
    if (operatorAt == std::string_view::npos)
        return std::nullopt;
    access.write = text[operatorAt] == '<';
    const std::string_view valueText = text.substr(operatorAt + 1);
    access.port = static_cast<std::uint32_t>(ParseHex(text.substr(0, operatorAt)));
    access.value = static_cast<std::uint32_t>(ParseHex(valueText));
    SetShape(access, valueText.size());
    return access;
}

std::uint32_t RunPortAccess(const PortAccess& access)
{
    return access.write ? Write(access.width, access.card, access.port, access.value)
                        : ReadPort(access);
}

void AppendPortAnswer(std::string& answer, const PortAccess& access, std::uint32_t value)
{
    if (access.card >= 0) {
        AppendHex(answer, static_cast<std::uint32_t>(access.card));
        answer += '+';
    }
    AppendHex(answer, access.port);
    answer += access.write ? '<' : '>';
    AppendHex(answer, value, access.answerDigits);
}

std::string ExecutePortCommand(std::string_view text)
{
    const std::optional<PortAccess> access = ParsePortAccess(text);
    if (!access) {
        // The line names what follows the card prefix.
        if (const auto plus = text.find('+'); plus != std::string_view::npos)
            text.remove_prefix(plus + 1);
        std::string error;
        error.reserve(text.size() + 12);
        error += "Error in \"";
        error += text;
        error += "\".";
        return error;
    }
    const std::uint32_t value = RunPortAccess(*access);
    std::string answer;
    answer.reserve(32);
    AppendPortAnswer(answer, *access, value);
    return answer;
}

} // namespace cardbench
