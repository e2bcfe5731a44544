#pragma once

// cardbench.InterruptEvent: one caught interrupt, as a named tuple.

#include <Python.h>

#include <interrupt_event.h>

namespace cardbench::python {

extern PyTypeObject* interruptEventType;

bool AddInterruptEventType(PyObject* module);
PyObject* NewInterruptEvent(const InterruptEvent& event);

} // namespace cardbench::python
