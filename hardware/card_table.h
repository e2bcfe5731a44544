#pragma once

// The cards the library offers: the entries of cards.conf matched against
// the PCI devices (card_match.h), numbered in file order. Built once per process and never
// changed but for a card's base (PortBase), so any thread may read it
// without a lock.

#include "card_match.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lorvan {

struct CardTable {
    std::vector<Card> cards;
    std::string confPath;
    std::string sysfsRoot;
    std::string devRoot;
};

// One line each for the data and ack registers of a card that lie outside
// its ports (the library would read them as all ones and drop the writes).
std::vector<std::string> RegisterProblems(const Card& card, std::int32_t number, const std::string& confPath);

// The process's cards, surveyed on first use: cards.conf from
// LORVAN_CARDS_CONF or /etc/lorvan/cards.conf, sysfs from LORVAN_SYSFS_ROOT
// or /sys, device nodes from LORVAN_DEV_ROOT or /dev. The overrides are for
// tests and are ignored in a process with raised privileges. The file's
// messages go to standard error once.
const CardTable& Cards();

// The card with that number, or null.
const Card* FindCard(std::int32_t number);

} // namespace lorvan
