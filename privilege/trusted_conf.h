#pragma once

// lorvan-run reads /etc/lorvan/cards.conf to decide which ports and config
// files to open with privilege, so only root may decide what it says: the
// file must be a regular file owned by root, writable by nobody else, in a
// directory that is root's in the same way. It is read without privilege.

#include <string>

namespace lorvan::run {

inline constexpr const char* kCardsConf = "/etc/lorvan/cards.conf";

// Reads the file at path into text; on refusal returns why (one line,
// naming the file), else an empty string.
std::string ReadTrustedConf(const std::string& path, std::string& text);

} // namespace lorvan::run
