#pragma once

#include <LORVAN.h>

namespace cardbench {

// One driver library's functions, as its loader found them.
struct DriverFunctions {
    decltype(&::GetNumCards) GetNumCards = nullptr;
    decltype(&::QueryCardID) QueryCardID = nullptr;
    decltype(&::QueryCardBase) QueryCardBase = nullptr;
    decltype(&::OutPortB) OutPortB = nullptr;
    decltype(&::OutPort) OutPort = nullptr;
    decltype(&::OutPortL) OutPortL = nullptr;
    decltype(&::InPortB) InPortB = nullptr;
    decltype(&::InPort) InPort = nullptr;
    decltype(&::InPortL) InPortL = nullptr;
    decltype(&::RelOutPortB) RelOutPortB = nullptr;
    decltype(&::RelOutPort) RelOutPort = nullptr;
    decltype(&::RelOutPortL) RelOutPortL = nullptr;
    decltype(&::RelInPortB) RelInPortB = nullptr;
    decltype(&::RelInPort) RelInPort = nullptr;
    decltype(&::RelInPortL) RelInPortL = nullptr;
    decltype(&::WaitForIRQ) WaitForIRQ = nullptr;
    decltype(&::WaitForIRQData) WaitForIRQData = nullptr;
};

// Calls each name with its member: the one list of the functions a driver
// library must export.
template <typename Visit>
void ForEachDriverFunction(DriverFunctions& functions, Visit&& visit)
{
#define CARDBENCH_DRIVER_FUNCTION(name) visit(#name, functions.name)
    CARDBENCH_DRIVER_FUNCTION(GetNumCards);
    CARDBENCH_DRIVER_FUNCTION(QueryCardID);
    CARDBENCH_DRIVER_FUNCTION(QueryCardBase);
    CARDBENCH_DRIVER_FUNCTION(OutPortB);
    CARDBENCH_DRIVER_FUNCTION(OutPort);
    CARDBENCH_DRIVER_FUNCTION(OutPortL);
    CARDBENCH_DRIVER_FUNCTION(InPortB);
    CARDBENCH_DRIVER_FUNCTION(InPort);
    CARDBENCH_DRIVER_FUNCTION(InPortL);
    CARDBENCH_DRIVER_FUNCTION(RelOutPortB);
    CARDBENCH_DRIVER_FUNCTION(RelOutPort);
    CARDBENCH_DRIVER_FUNCTION(RelOutPortL);
    CARDBENCH_DRIVER_FUNCTION(RelInPortB);
    CARDBENCH_DRIVER_FUNCTION(RelInPort);
    CARDBENCH_DRIVER_FUNCTION(RelInPortL);
    CARDBENCH_DRIVER_FUNCTION(WaitForIRQ);
    CARDBENCH_DRIVER_FUNCTION(WaitForIRQData);
#undef CARDBENCH_DRIVER_FUNCTION
}

// The functions of the library bound in this process. Written once, before
// BindDriverLibrary returns, and never again: a call through it after that
// needs no lock.
extern DriverFunctions boundDriver;

} // namespace cardbench
