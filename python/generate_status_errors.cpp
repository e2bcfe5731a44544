// Writes cardbench/_status_errors.py from the status table
// (driver/lorvan_status.h): one DriverStatusError subclass per status, with
// the table's text and what to do, so that the Python side is never a
// second copy of it. Run by the build.
// Usage: generate_status_errors OUTPUT.py

#include <lorvan_status.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// The standard exception a status is also, where one fits: callers catch
// what they know.
const char* StandardBase(std::string_view name)
{
    if (name == "NoSuchCard")
        return "IndexError";
    if (name == "BadArgument")
        return "ValueError";
    if (name == "NoPortPermission" || name == "NoUioPermission" || name == "KernelLockdown")
        return "PermissionError";
    if (name == "NoUioNode")
        return "FileNotFoundError";
    return nullptr;
}

// A Python string literal of the text.
std::string Literal(std::string_view text)
{
    std::string literal = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            literal += '\\';
        literal += c;
    }
    return literal + '"';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_status_errors OUTPUT.py\n");
        return 2;
    }
    std::ofstream out(argv[1]);
    out << "\"\"\"One DriverStatusError subclass per status of the driver library, made by\n"
           "the build from its status table (driver/lorvan_status.h).\"\"\"\n\n"
           "from __future__ import annotations\n\n"
           "from ._errors import DriverStatusError\n";
    std::string byStatus;
    std::string names;
    for (const lorvan::status::Status& status : lorvan::status::kStatuses) {
        const std::string name = std::string(status.name) + "Error";
        const char* base = StandardBase(status.name);
        out << "\n\nclass " << name << "(DriverStatusError" << (base ? std::string(", ") + base : "") << "):\n"
            << "    \"\"\"Status " << status.number << ": " << status.text << ".\n\n"
            << "    What to do: " << status.hint << ".\"\"\"\n\n"
            << "    number = " << status.number << "\n"
            << "    text = " << Literal(status.text) << "\n"
            << "    hint = " << Literal(status.hint) << "\n";
        byStatus += "    " + std::to_string(status.number) + ": " + name + ",\n";
        names += "    \"" + name + "\",\n";
    }
    out << "\n\nBY_STATUS: dict[int, type[DriverStatusError]] = {\n" << byStatus << "}\n\n"
        << "for _class in BY_STATUS.values():\n    _class.__module__ = \"cardbench\"\n\n"
        << "__all__ = [\n" << names << "]\n";
    return out ? 0 : 1;
}
