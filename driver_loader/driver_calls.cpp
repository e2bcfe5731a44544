// The LORVAN functions, for code linked with the driver loader: each one
// goes to the bound library's function. The core calls these as it calls
// a linked libLORVAN, with one indirect jump more.

#include "driver_functions.h"

using cardbench::boundDriver;

extern "C" {

int32_t GetNumCards(void) { return boundDriver.GetNumCards(); }
uint32_t QueryCardID(int32_t card, uint32_t* id) { return boundDriver.QueryCardID(card, id); }
uint32_t QueryCardBase(int32_t card, uint32_t* base) { return boundDriver.QueryCardBase(card, base); }

void OutPortB(uint32_t port, uint8_t value) { boundDriver.OutPortB(port, value); }
void OutPort(uint32_t port, uint16_t value) { boundDriver.OutPort(port, value); }
void OutPortL(uint32_t port, uint32_t value) { boundDriver.OutPortL(port, value); }
uint16_t InPortB(uint32_t port) { return boundDriver.InPortB(port); }
uint16_t InPort(uint32_t port) { return boundDriver.InPort(port); }
uint32_t InPortL(uint32_t port) { return boundDriver.InPortL(port); }

void RelOutPortB(int32_t card, uint32_t port, uint8_t value) { boundDriver.RelOutPortB(card, port, value); }
void RelOutPort(int32_t card, uint32_t port, uint16_t value) { boundDriver.RelOutPort(card, port, value); }
void RelOutPortL(int32_t card, uint32_t port, uint32_t value) { boundDriver.RelOutPortL(card, port, value); }
uint16_t RelInPortB(int32_t card, uint32_t port) { return boundDriver.RelInPortB(card, port); }
uint16_t RelInPort(int32_t card, uint32_t port) { return boundDriver.RelInPort(card, port); }
uint32_t RelInPortL(int32_t card, uint32_t port) { return boundDriver.RelInPortL(card, port); }

uint32_t WaitForIRQ(int32_t card) { return boundDriver.WaitForIRQ(card); }
uint32_t WaitForIRQData(int32_t card, uint32_t count, uint8_t* data)
{
    return boundDriver.WaitForIRQData(card, count, data);
}

} // extern "C"
