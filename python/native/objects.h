#pragma once

// The native objects: a Bench (the bound driver library, as one opening of
// it), its ports, and its cards. Ports and Card share one layout and the
// port methods; card is negative for absolute ports.

#include <Python.h>

#include <cstdint>

namespace cardbench::python {

struct BenchObject {
    PyObject_HEAD
    PyObject* library; // str: the path the loader bound
    bool closed;
};

struct PortsObject {
    PyObject_HEAD
    BenchObject* bench;
    std::int32_t card; // -1: absolute ports
};
using CardObject = PortsObject;

// The types, made at the module's initialisation.
extern PyTypeObject* benchType;
extern PyTypeObject* portsType;
extern PyTypeObject* cardType;

bool AddBenchTypes(PyObject* module);
bool AddPortTypes(PyObject* module);

// A new Ports (card < 0) or Card of the bench.
PyObject* NewPorts(PyTypeObject* type, BenchObject* bench, std::int32_t card);
// A new Bench on the library bound at library (a str).
PyObject* NewBench(PyObject* library);

// Reads an int argument as 0..max; raises (TypeError, OutOfRangeError)
// and returns false otherwise. what names the argument in the message.
inline bool ArgumentAsUnsigned(PyObject* argument, std::uint32_t max, const char* what, std::uint32_t& out);

} // namespace cardbench::python

#include "python_errors.h"

namespace cardbench::python {

inline bool ArgumentAsUnsigned(PyObject* argument, std::uint32_t max, const char* what, std::uint32_t& out)
{
    PyObject* number = argument;
    PyObject* converted = nullptr;
    if (!PyLong_Check(argument)) [[unlikely]] {
        // Anything that says it is an integer (__index__) counts as one;
        // a float or a string does not.
        if (!PyIndex_Check(argument)) {
            PyErr_Format(PyExc_TypeError, "%s must be an int, not %.200s", what, Py_TYPE(argument)->tp_name);
            return false;
        }
        number = converted = PyNumber_Index(argument);
        if (!number)
            return false;
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
    bool ok = true;
    if (value == -1 && PyErr_Occurred()) [[unlikely]] {
        ok = false;
    } else if (overflow != 0 || value < 0 || static_cast<unsigned long long>(value) > max) [[unlikely]] {
        RaiseOutOfRange(what, number, max);
        ok = false;
    }
    Py_XDECREF(converted);
    out = static_cast<std::uint32_t>(value);
    return ok;
}

} // namespace cardbench::python
