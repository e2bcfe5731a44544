#pragma once

// The cards the library offers: the entries of cards.conf matched against
// the PCI devices (card_match.h), numbered in file order. Built once per process and never
// changed but for a card's base (port_base.h), so any thread may read it
// without a lock.

#include "card_match.h"
#include "port_base.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lorvan {

// A card as the library serves it: as cards.conf and the survey matched it,
// but with a base that may follow the card to other ports under running
// threads. The matched Card's own base is out of reach, so that no code here
// reads the ports it had at the survey.
class ServedCard : private Card {
public:
    explicit ServedCard(Card matched) : Card(std::move(matched)), base(Card::base) {}

    using Card::device;
    using Card::entry;
    using Card::entryStatus;
    using Card::id;
    using Card::pci;
    using Card::portCount;
    PortBase base;
};

struct CardTable {
    std::vector<ServedCard> cards;
    std::string confPath;
    std::string sysfsRoot;
    std::string devRoot;
};

// One line each for the data and ack registers of a card that lie outside
// its ports (the library would read them as all ones and drop the writes).
std::vector<std::string> RegisterProblems(const ServedCard& card, std::int32_t number, const std::string& confPath);

// The process's cards, surveyed on first use: cards.conf from
// LORVAN_CARDS_CONF or /etc/lorvan/cards.conf, sysfs from LORVAN_SYSFS_ROOT
// or /sys, device nodes from LORVAN_DEV_ROOT or /dev. The overrides are for
// tests and are ignored in a process with raised privileges. The file's
// messages go to standard error once.
const CardTable& Cards();

// The card with that number, or null.
const ServedCard* FindCard(std::int32_t number);

} // namespace lorvan
