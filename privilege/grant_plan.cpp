/*
 * Turns the card list into port ranges, config file paths and notes, without opening anything. One
 * pass collects them, skipping cards with an entry error, no ports or another driver; the ranges
 * are then sorted and merged, so their order no longer follows the card numbers.
 */
#include "grant_plan.h"

#include <algorithm>
#include <cstdio>

namespace lorvan::run {

GrantPlan PlanGrants(const std::vector<Card>& cards)
{
    GrantPlan plan;
    for (std::size_t number = 0; number < cards.size(); ++number) {
        const Card& card = cards[number];
        if (card.entryStatus != 0 || card.portCount == 0)
            continue;
        if (card.pci && !card.device.driver.empty() && card.device.driver != kUioDriver) {
            char card_number[24];
            std::snprintf(card_number, sizeof card_number, "%zX", number);
            plan.notes.push_back("card " + std::string(card_number) + " (" + card.device.address +
                                 ") is held by the driver " + card.device.driver +
                                 ": its ports are not granted");
            continue;
        }
        plan.ports.push_back({card.base, card.portCount});
        // Several cards may sit on one PCI device, whose config file is listed once. A device with
        // irq 0 gets none.
        if (card.pci && card.device.irq != 0 &&
            std::none_of(plan.configs.begin(), plan.configs.end(),
                         [&](const ConfigFile& c) { return c.address == card.device.address; }))
            plan.configs.push_back({card.device.address, card.device.path + "/config"});
    }

    std::sort(plan.ports.begin(), plan.ports.end(),
              [](const PortRange& a, const PortRange& b) { return a.first < b.first; });
    std::vector<PortRange> merged;
    for (const PortRange& range : plan.ports) {
        // After sorting, comparing with the last merged range is enough. Touching ranges join too:
        // 0x300 count 8 and 0x308 count 8 become 0x300 count 16.
        if (!merged.empty() && range.first <= merged.back().first + merged.back().count) {
            PortRange& last = merged.back();
            last.count = std::max(last.first + last.count, range.first + range.count) - last.first;
        } else {
            merged.push_back(range);
        }
    }
    plan.ports = std::move(merged);
    return plan;
}

} // namespace lorvan::run
