// Bench: one opening of the bound driver library. The survey, the command
// language and the cards, each through the core the CLI and the windows use.

#include "objects.h"

#include <card_survey.h>
#include <conversion_error.h>
#include <port_command.h>

#include <LORVAN.h>

#include <new>
#include <string>
#include <string_view>

namespace cardbench::python {

// Null until AddBenchTypes has run, which therefore has to come before the first NewBench.
PyTypeObject* benchType = nullptr;

namespace {

BenchObject* Self(PyObject* self)
{
    return reinterpret_cast<BenchObject*>(self);
}

PyObject* Command(PyObject* self, PyObject* text)
{
    // Closing only sets a flag, so each entry point that would reach the driver library tests it
    // first.
    if (Self(self)->closed) [[unlikely]]
        return RaiseClosed();
    if (!PyUnicode_Check(text)) [[unlikely]] {
        PyErr_Format(PyExc_TypeError, "command must be a str, not %.200s", Py_TYPE(text)->tp_name);
        return nullptr;
    }
    Py_ssize_t size = 0;
    // The buffer belongs to the str object and is not freed here. Passing its size along keeps
    // text with an embedded NUL whole. Null means an exception is already set, for instance for a
    // lone surrogate, which has no UTF-8 form.
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (!utf8)
        return nullptr;
    std::string answer;
    // C++ exceptions must not unwind through the interpreter's C frames, so these two become
    // Python exceptions here.
    try {
        answer = ExecutePortCommand(std::string_view(utf8, static_cast<std::size_t>(size)));
    } catch (const ConversionError& error) {
        return RaiseCommandSyntax(error.what());
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    // A command with no access in it is answered by the language's error
    // line; an access's answer starts with a hex digit, never with "Error".
    if (answer.starts_with("Error in \"")) [[unlikely]]
        return RaiseCommandSyntax(answer.c_str());
    return PyUnicode_FromStringAndSize(answer.data(), static_cast<Py_ssize_t>(answer.size()));
}

PyObject* SurveyLines(PyObject* self, PyObject*)
{
    if (Self(self)->closed)
        return RaiseClosed();
    PyObject* lines = PyList_New(0);
    if (!lines)
        return nullptr;
    bool failed = false;
    // Receives lines from both callbacks of SurveyCards. After one failure the remaining lines are
    // ignored, so that no further Python call runs while an exception is set and the first error
    // is the one raised.
    const auto append = [&](std::string_view line) {
        if (failed)
            return;
        PyObject* text = PyUnicode_FromStringAndSize(line.data(), static_cast<Py_ssize_t>(line.size()));
        // PyList_Append takes its own reference, so the one held here is released whether or not
        // it succeeded.
        failed = !text || PyList_Append(lines, text) != 0;
        Py_XDECREF(text);
    };
    try {
        SurveyCards(append, append);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        failed = true;
    }
    // A partly filled list is never returned: the exception is already set, and null hands it to
    // the caller.
    if (failed) {
        Py_DECREF(lines);
        return nullptr;
    }
    return lines;
}

PyObject* Unsigned(std::uint32_t value)
{
    return PyLong_FromUnsignedLong(value);
}

// One survey record (cardbench._survey.SurveyEntry): the index, the id or
// None, the base or None, the status of the query that failed (0 when none
// did) and its name or None.
PyObject* SurveyEntry(PyObject* entryClass, std::int32_t card)
{
    std::uint32_t id = 0;
    std::uint32_t base = 0;
    const char* failedQuery = nullptr;
    bool idKnown = true;
    std::uint32_t status = QueryCardID(card, &id);
    // The base is queried only when the id was read. If the id query returns 7, the entry carries
    // None, None, 7 and "QueryCardID"; if only the base query does, the id is kept and the name is
    // "QueryCardBase".
    if (status != 0) {
        failedQuery = "QueryCardID";
        idKnown = false;
    } else if ((status = QueryCardBase(card, &base)) != 0) {
        failedQuery = "QueryCardBase";
    }
    PyObject* idValue = idKnown ? Unsigned(id) : Py_NewRef(Py_None);
    PyObject* baseValue = failedQuery ? Py_NewRef(Py_None) : Unsigned(base);
    PyObject* entry = nullptr;
    // The format has to match the argument types: "k" reads an unsigned long, hence the cast, and
    // "s" turns a null failedQuery into None. "O" takes its own references, so both values are
    // released below in any case.
    if (idValue && baseValue)
        entry = PyObject_CallFunction(entryClass, "iOOks", static_cast<int>(card), idValue, baseValue,
                                      static_cast<unsigned long>(status), failedQuery);
    Py_XDECREF(idValue);
    Py_XDECREF(baseValue);
    return entry;
}

PyObject* Survey(PyObject* self, PyObject*)
{
    if (Self(self)->closed)
        return RaiseClosed();
    // Looked up on the first survey and then kept for the life of the process. A failed import
    // leaves it null, so the next call tries again.
    static PyObject* entryClass = nullptr;
    if (!entryClass) {
        PyObject* module = PyImport_ImportModule("cardbench._survey");
        entryClass = module ? PyObject_GetAttrString(module, "SurveyEntry") : nullptr;
        Py_XDECREF(module);
        if (!entryClass)
            return nullptr;
    }
    const std::int32_t count = GetNumCards();
    PyObject* entries = PyList_New(0);
    // Py_CLEAR sets entries to null, which both ends the loop and makes the function return the
    // error. A count of zero or less gives an empty list.
    for (std::int32_t card = 0; entries && card < count; ++card) {
        PyObject* entry = SurveyEntry(entryClass, card);
        if (!entry || PyList_Append(entries, entry) != 0)
            Py_CLEAR(entries);
        Py_XDECREF(entry);
    }
    return entries;
}

PyObject* Card(PyObject* self, PyObject* indexArgument)
{
    BenchObject* bench = Self(self);
    if (bench->closed)
        return RaiseClosed();
    // Objects with __index__ are accepted as well as ints; a float such as 1.0 is refused.
    if (!PyLong_Check(indexArgument) && !PyIndex_Check(indexArgument)) {
        PyErr_Format(PyExc_TypeError, "card index must be an int, not %.200s", Py_TYPE(indexArgument)->tp_name);
        return nullptr;
    }
    PyObject* number = PyNumber_Index(indexArgument);
    if (!number)
        return nullptr;
    int overflow = 0;
    const long long index = PyLong_AsLongLongAndOverflow(number, &overflow);
    // -1 is both a legal value and the error mark, so only a pending exception tells them apart. A
    // number too big for long long also gives -1, but sets overflow without an exception and is
    // left to the range check.
    if (index == -1 && PyErr_Occurred()) {
        Py_DECREF(number);
        return nullptr;
    }
    const std::int32_t count = GetNumCards();
    // Negative indexes do not count from the end: with two cards, 0 and 1 pass while -1 and 2
    // raise. Since index is below an int32 count, the later cast cannot truncate it.
    if (overflow != 0 || index < 0 || index >= count) {
        // Takes the Python number, not index, which would read -1 for something like 2**70; number
        // is therefore released only afterwards.
        RaiseCardIndex(number, count);
        Py_DECREF(number);
        return nullptr;
    }
    Py_DECREF(number);
    return NewPorts(cardType, bench, static_cast<std::int32_t>(index));
}

// Nothing is released here, so closing twice is harmless.
PyObject* Close(PyObject* self, PyObject*)
{
    Self(self)->closed = true;
    Py_RETURN_NONE;
}

PyObject* Enter(PyObject* self, PyObject*)
{
    // A closed Bench cannot be entered again; there is no way to reopen one.
    if (Self(self)->closed)
        return RaiseClosed();
    return Py_NewRef(self);
}

// Returning None, which is false, lets an exception raised inside the with block carry on.
PyObject* Exit(PyObject* self, PyObject*)
{
    Self(self)->closed = true;
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"command", Command, METH_O,
     "command($self, text, /)\n--\n\n"
     "Runs one port command of the command language (\"300<1FF\", \"0+1F>00\") and returns its answer "
     "(\"300<01FF\"), itself a command that repeats the access. A command the language does not "
     "accept raises CommandSyntaxError (also a ValueError) before the library is called."},
    {"survey", Survey, METH_NOARGS,
     "survey($self, /)\n--\n\n"
     "The cards the library reports, one SurveyEntry each: index, id and base, or the status of "
     "the query that failed."},
    {"survey_lines", SurveyLines, METH_NOARGS,
     "survey_lines($self, /)\n--\n\n"
     "The survey as cardbench-cli --cards prints it: \"2 cards detected\", then \"0: CA7D0001 @ 300\" "
     "or \"1: error 7 in QueryCardID.\" per card."},
    {"card", Card, METH_O,
     "card($self, index, /)\n--\n\n"
     "The card of that index in the survey; an index outside it raises CardIndexError (also an "
     "IndexError)."},
    {"close", Close, METH_NOARGS,
     "close($self, /)\n--\n\n"
     "Ends this Bench: any later call on it, its ports or its cards raises ClosedError. The library "
     "stays bound to the process."},
    {"__enter__", Enter, METH_NOARGS, "__enter__($self, /)\n--\n\nReturns the Bench itself."},
    {"__exit__", Exit, METH_VARARGS, "__exit__($self, /, *exc_info)\n--\n\nCloses the Bench."},
    {nullptr, nullptr, 0, nullptr},
};

// Works on a closed Bench too, as do closed and repr, since it reads only the object's own fields.
PyObject* Library(PyObject* self, void*)
{
    return Py_NewRef(Self(self)->library);
}

PyObject* Closed(PyObject* self, void*)
{
    return PyBool_FromLong(Self(self)->closed);
}

PyObject* Ports(PyObject* self, void*)
{
    if (Self(self)->closed)
        return RaiseClosed();
    // The -1 stands where Card passes a survey index, which is never negative.
    return NewPorts(portsType, Self(self), -1);
}

PyGetSetDef properties[] = {
    {"library", Library, nullptr, "The path of the driver library the loader bound (not the name asked for).",
     nullptr},
    {"closed", Closed, nullptr, "Whether close() has ended this Bench.", nullptr},
    {"ports", Ports, nullptr, "The I/O ports by absolute number (a Ports).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* Repr(PyObject* self)
{
    return PyUnicode_FromFormat("<cardbench.Bench %R%s>", Self(self)->library, Self(self)->closed ? " closed" : "");
}

void Dealloc(PyObject* self)
{
    // Instances of a heap type hold a reference to it. The type is read before tp_free destroys
    // the object, and its reference is dropped last because tp_free is reached through it.
    PyTypeObject* type = Py_TYPE(self);
    Py_XDECREF(Self(self)->library);
    type->tp_free(self);
    Py_DECREF(type);
}

} // namespace

PyObject* NewBench(PyObject* library)
{
    // PyObject_New leaves the struct's own fields uninitialised, so both are set before anything
    // can read them or Dealloc can run.
    BenchObject* bench = PyObject_New(BenchObject, benchType);
    if (!bench)
        return nullptr;
    bench->library = Py_NewRef(library);
    bench->closed = false;
    return reinterpret_cast<PyObject*>(bench);
}

bool AddBenchTypes(PyObject* module)
{
    // The slot array is needed only while the type is being made, so it may live on the stack. The
    // method and property tables it points to stay in use and must have static lifetime.
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(Dealloc)},
        {Py_tp_methods, methods},
        {Py_tp_getset, properties},
        {Py_tp_repr, reinterpret_cast<void*>(Repr)},
        {Py_tp_doc, const_cast<char*>(
             "The cards of the bound driver library, from cardbench.open(): the survey, the command "
             "language, the ports and the cards. A context manager: leaving the block closes it.")},
        {0, nullptr},
    };
    // Instantiation from Python is disallowed because an object made without NewBench would have
    // no library set.
    PyType_Spec shape = {"cardbench.Bench", sizeof(BenchObject), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE, slots};
    benchType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&shape));
    if (!benchType)
        return false;
    // The module takes its own reference, so benchType stays valid even if the module's attribute
    // is deleted.
    return PyModule_AddObjectRef(module, "Bench", reinterpret_cast<PyObject*>(benchType)) == 0;
}

} // namespace cardbench::python
