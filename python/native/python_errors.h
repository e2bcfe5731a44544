#pragma once

// Raising the module's exceptions from C++. The classes are written in
// Python (cardbench/_errors.py, with one class per driver status generated
// from the status table); each function here sets the exception and
// returns null, for `return RaiseX(...);` in a method.

#include <Python.h>

#include <cstdint>

namespace cardbench::python {

// A driver status: the status's own DriverStatusError subclass, or
// DriverStatusError itself for a status no table names. card < 0: none.
PyObject* RaiseDriverStatus(std::uint32_t status, const char* function, std::int32_t card);
// A command the language does not accept, with its message.
PyObject* RaiseCommandSyntax(const char* message);
// A number outside what its argument takes: what names the argument.
PyObject* RaiseOutOfRange(const char* what, PyObject* value, std::uint32_t max);
// A card index outside the survey.
PyObject* RaiseCardIndex(PyObject* index, std::int32_t count);
// Any call on a closed Bench or one of its cards.
PyObject* RaiseClosed();
PyObject* RaiseLibraryLoad(const char* asked, const char* message, PyObject* package);
PyObject* RaiseLibraryConflict(const char* bound, const char* asked);

} // namespace cardbench::python
