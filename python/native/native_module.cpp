// cardbench._native: the driver library bound while the program runs, and
// the objects that call it. The Python package (cardbench/__init__.py)
// chooses the library file and re-exports what is public.

#include "objects.h"
#include "python_errors.h"

#include <driver_library.h>

namespace cardbench::python {

namespace {

// METH_FASTCALL leaves the argument count to the function. package is not type-checked here; it is
// handed on when the load fails.
PyObject* OpenLibrary(PyObject*, PyObject* const* arguments, Py_ssize_t count)
{
    if (count != 2 || !PyUnicode_Check(arguments[0])) {
        PyErr_SetString(PyExc_TypeError, "open_library(path: str, package: str | None)");
        return nullptr;
    }
    // The UTF-8 buffer belongs to the str argument, so path stays valid for the whole call and is
    // not freed here.
    const char* path = PyUnicode_AsUTF8(arguments[0]);
    if (!path)
        return nullptr;
    std::string bound;
    // The loader's exceptions are turned into Python ones here, because a C++ exception must not
    // unwind through the interpreter's C frames.
    try {
        bound = BindDriverLibrary(path);
    } catch (const DriverConflictError& conflict) {
        return RaiseLibraryConflict(conflict.bound().c_str(), conflict.asked().c_str());
    } catch (const DriverLoadError& error) {
        return RaiseLibraryLoad(path, error.what(), arguments[1]);
    }
    // Decoding with the filesystem encoding keeps bytes that are not valid text as surrogates, so
    // such a path still gives a str.
    PyObject* library = PyUnicode_DecodeFSDefault(bound.c_str());
    if (!library)
        return nullptr;
    PyObject* bench = NewBench(library);
    Py_DECREF(library);
    return bench;
}

PyObject* BoundLibrary(PyObject*, PyObject*)
{
    const std::string bound = BoundDriverPath();
    // An empty path means no library is bound yet.
    if (bound.empty())
        Py_RETURN_NONE;
    return PyUnicode_DecodeFSDefault(bound.c_str());
}

PyMethodDef functions[] = {
    {"open_library", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(OpenLibrary)), METH_FASTCALL,
     "open_library($module, path, package, /)\n--\n\n"
     "Binds the driver library file at path (not searched for) to the process, or finds it bound "
     "already, and returns a new Bench on it. package names the Debian package that installs it, "
     "for the message when it cannot be loaded."},
    {"bound_library", BoundLibrary, METH_NOARGS,
     "bound_library($module, /)\n--\n\nThe path of the driver library bound to the process, or None."},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 says that the module keeps its state in C++ globals, such as the type pointers,
// and has no per-module state.
PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT,
    "cardbench._native",
    "The native part of cardbench: the bound driver library and the objects that call it.",
    -1,
    functions,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

} // namespace cardbench::python

PyMODINIT_FUNC PyInit__native(void)
{
    using namespace cardbench::python;
    PyObject* module = PyModule_Create(&moduleDef);
    if (!module)
        return nullptr;
    // Either step leaves its exception set on failure, and dropping the module then makes the
    // import raise it.
    if (!AddBenchTypes(module) || !AddPortTypes(module)) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
