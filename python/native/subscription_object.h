#pragma once

// cardbench._native.InterruptSubscription: the native side of
// card.interrupts(), over the core's InterruptSubscription. The Python
// class cardbench.Interrupts derives from it and adds the asyncio side.

#include <Python.h>

namespace cardbench::python {

extern PyTypeObject* subscriptionType;

bool AddSubscriptionType(PyObject* module);

} // namespace cardbench::python
