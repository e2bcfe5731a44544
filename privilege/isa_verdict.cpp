/*
 * Turns the record at a path into held port ranges, or into a reason to grant no isa line. Reading
 * must succeed before parsing, and a failure of either returns early with held still empty.
 */
#include "isa_verdict.h"

#include "held_record.h"
#include "trusted_conf.h"

namespace lorvan::run {

IsaVerdict ReadIsaVerdict(const std::string& path)
{
    IsaVerdict verdict;
    const std::string remedy = " (root records which ports the kernel holds with: sudo lorvan-udev-rules --check)";
    std::string text;
    if (std::string why = ReadTrustedConf(path, text); !why.empty()) {
        verdict.missing = why + remedy;
        return verdict;
    }
    HeldRecord record = ParseHeldRecord(text);
    if (!record.error.empty()) {
        verdict.missing = path + " " + record.error + remedy;
        return verdict;
    }
    // Naming the record in each holder shows where the claim comes from.
    for (HeldRange& range : record.held)
        range.holder += " (in " + path + ")";
    verdict.held = std::move(record.held);
    return verdict;
}

} // namespace lorvan::run
