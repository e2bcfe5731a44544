#pragma once

// A card's interrupt subscription (card.interrupts()): its Card methods and
// the types it makes, kept apart from the port calls.

#include <Python.h>

namespace cardbench::python {

// Methods added to Card, ended by an entry with a null name.
extern PyMethodDef cardInterruptMethods[];

// Adds the subscription's types to the module; false with an exception set.
bool AddInterruptTypes(PyObject* module);

} // namespace cardbench::python
