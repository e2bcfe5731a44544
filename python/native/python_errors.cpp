/*
 * Raises the Python exceptions of cardbench._errors from native code. Each public function passes
 * a name, an argument format and the values to RaiseFrom, which builds the exception object and
 * sets it. The result is null in every case; if building fails, the exception from that failure is
 * set instead. The caller must hold the GIL.
 */
#include "python_errors.h"

namespace cardbench::python {

namespace {

// cardbench._errors, imported at the first exception and kept.
PyObject* ErrorsModule()
{
    static PyObject* module = nullptr;
    // A failed import leaves the pointer null, so the next exception tries again.
    if (!module)
        module = PyImport_ImportModule("cardbench._errors");
    return module;
}

// Calls the named factory or class of cardbench._errors with the arguments
// (a format for Py_BuildValue) and raises what it returns.
PyObject* RaiseFrom(const char* name, const char* format, ...)
{
    PyObject* module = ErrorsModule();
    if (!module)
        return nullptr;
    PyObject* make = PyObject_GetAttrString(module, name);
    if (!make)
        return nullptr;
    va_list args;
    va_start(args, format);
    // The formats are in parentheses so that the result is a tuple, even for one value or none, as
    // PyObject_CallObject requires.
    PyObject* arguments = Py_VaBuildValue(format, args);
    va_end(args);
    PyObject* error = arguments ? PyObject_CallObject(make, arguments) : nullptr;
    Py_XDECREF(arguments);
    Py_DECREF(make);
    if (error) {
        // The type is taken from the object, because a factory may return a class other than its
        // own name suggests.
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
        Py_DECREF(error);
    }
    return nullptr;
}

} // namespace

PyObject* RaiseDriverStatus(std::uint32_t status, const char* function, std::int32_t card)
{
    // Card -1 is passed on as None, while card 0 is a real card and goes as a number.
    if (card < 0)
        return RaiseFrom("driver_status_error", "(ksO)", static_cast<unsigned long>(status), function, Py_None);
    return RaiseFrom("driver_status_error", "(ksi)", static_cast<unsigned long>(status), function,
                     static_cast<int>(card));
}

PyObject* RaiseCommandSyntax(const char* message)
{
    return RaiseFrom("CommandSyntaxError", "(s)", message);
}

PyObject* RaiseOutOfRange(const char* what, PyObject* value, std::uint32_t max)
{
    return RaiseFrom("OutOfRangeError", "(sOk)", what, value, static_cast<unsigned long>(max));
}

PyObject* RaiseCardIndex(PyObject* index, std::int32_t count)
{
    return RaiseFrom("CardIndexError", "(Oi)", index, static_cast<int>(count));
}

PyObject* RaiseClosed()
{
    return RaiseFrom("ClosedError", "()");
}

PyObject* RaiseLibraryLoad(const char* asked, const char* message, PyObject* package)
{
    return RaiseFrom("LibraryLoadError", "(ssO)", asked, message, package);
}

PyObject* RaiseLibraryConflict(const char* bound, const char* asked)
{
    return RaiseFrom("LibraryConflictError", "(ss)", bound, asked);
}

} // namespace cardbench::python
