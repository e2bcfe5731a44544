// Ports (absolute) and Card (relative to one card): the port calls, each
// the core's own access of that width, with every argument checked before
// the library is called.

#include "card_interrupts.h"
#include "objects.h"

#include <port_command.h>
#include <port_read.h>

#include <vector>

namespace cardbench::python {

// Both are null until AddPortTypes has run; each then holds a reference that is kept.
PyTypeObject* portsType = nullptr;
PyTypeObject* cardType = nullptr;

namespace {

using Width = PortAccess::Width;

// The whole 32-bit range is accepted, so the check on a port rejects negative numbers and those
// above 0xFFFFFFFF.
constexpr std::uint32_t kMaxPort = 0xFFFFFFFFu;

// The largest value a write of this width takes: write8 accepts 0xFF and raises for 0x100 instead
// of cutting it to 0.
constexpr std::uint32_t MaxValue(Width width)
{
    return width == Width::Byte ? 0xFFu : width == Width::Word ? 0xFFFFu : 0xFFFFFFFFu;
}

PortsObject* Self(PyObject* self)
{
    return reinterpret_cast<PortsObject*>(self);
}

// One function is made per width, so the method table picks the width and nothing is decided about
// it at run time. A closed Bench is reported before the port is looked at.
template <Width width>
PyObject* Read(PyObject* self, PyObject* portArgument)
{
    PortsObject* ports = Self(self);
    if (ports->bench->closed) [[unlikely]]
        return RaiseClosed();
    PortAccess access;
    access.card = ports->card;
    access.width = width;
    if (!ArgumentAsUnsigned(portArgument, kMaxPort, "port", access.port)) [[unlikely]]
        return nullptr;
    // The card's sign picks the access: -1 takes the absolute variant, 0 and up the one relative
    // to a card.
    const std::uint32_t value = access.card < 0 ? ReadPortAs<width, false>(access)
                                                : ReadPortAs<width, true>(access);
    return PyLong_FromUnsignedLong(value);
}

// The count is tested by hand because METH_FASTCALL does not check it, unlike METH_O for the
// reads.
template <Width width>
PyObject* Write(PyObject* self, PyObject* const* arguments, Py_ssize_t count)
{
    PortsObject* ports = Self(self);
    if (count != 2) [[unlikely]] {
        PyErr_Format(PyExc_TypeError, "write takes 2 arguments (port, value), %zd given", count);
        return nullptr;
    }
    if (ports->bench->closed) [[unlikely]]
        return RaiseClosed();
    PortAccess access;
    access.card = ports->card;
    access.width = width;
    access.write = true;
    // Both arguments are converted before the access runs, so a bad value after a good port still
    // writes nothing.
    if (!ArgumentAsUnsigned(arguments[0], kMaxPort, "port", access.port) ||
        !ArgumentAsUnsigned(arguments[1], MaxValue(width), "value", access.value)) [[unlikely]]
        return nullptr;
    RunPortAccess(access);
    Py_RETURN_NONE;
}

// The six port methods, shared by both types. where must be a string literal, since it is joined
// to the docstrings at compile time. The last entry has no comma, so the user of the macro adds
// one.
#define CARDBENCH_PORT_METHODS(where)                                                                   \
    {"read8", Read<Width::Byte>, METH_O,                                                                \
     "read8($self, port, /)\n--\n\nReads the byte at port " where "; the low 8 bits of what the library returns."}, \
    {"read16", Read<Width::Word>, METH_O, "read16($self, port, /)\n--\n\nReads the 16-bit word at port " where "."}, \
    {"read32", Read<Width::Long>, METH_O, "read32($self, port, /)\n--\n\nReads the 32-bit long at port " where "."}, \
    {"write8", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Write<Width::Byte>)), METH_FASTCALL, \
     "write8($self, port, value, /)\n--\n\nWrites the byte value (0..0xFF) to port " where "."},               \
    {"write16", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Write<Width::Word>)), METH_FASTCALL, \
     "write16($self, port, value, /)\n--\n\nWrites the word value (0..0xFFFF) to port " where "."},            \
    {"write32", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Write<Width::Long>)), METH_FASTCALL, \
     "write32($self, port, value, /)\n--\n\nWrites the long value (0..0xFFFFFFFF) to port " where "."}

// The type is read before the memory is freed and released last, because an instance of a heap
// type owns a reference to its type.
void Dealloc(PyObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    Py_XDECREF(reinterpret_cast<PyObject*>(Self(self)->bench));
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* BenchOf(PyObject* self, void*)
{
    return Py_NewRef(reinterpret_cast<PyObject*>(Self(self)->bench));
}

// Ports

PyMethodDef portsMethods[] = {
    CARDBENCH_PORT_METHODS("(an absolute port number)"),
    {nullptr, nullptr, 0, nullptr},
};

// A null setter makes the property read-only.
PyGetSetDef portsProperties[] = {
    {"bench", BenchOf, nullptr, "The Bench these ports belong to.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* PortsRepr(PyObject* self)
{
    return PyUnicode_FromFormat("<cardbench.Ports of %R>", Self(self)->bench->library);
}

// Card

std::vector<PyMethodDef> cardMethods = {
    CARDBENCH_PORT_METHODS("relative to the card's base"),
};

// Answered from the object without the library, so it also works once the Bench is closed.
PyObject* CardIndex(PyObject* self, void*)
{
    return PyLong_FromLong(Self(self)->card);
}

// Queries the card; a status other than 0 raises its DriverStatusError.
template <std::uint32_t (*query)(std::int32_t, std::uint32_t*)>
PyObject* CardQuery(PyObject* self, void* name)
{
    // The query is a template argument, while its name arrives through the property's closure
    // pointer and is used for the error alone.
    PortsObject* card = Self(self);
    if (card->bench->closed)
        return RaiseClosed();
    std::uint32_t value = 0;
    if (const std::uint32_t status = query(card->card, &value); status != 0)
        return RaiseDriverStatus(status, static_cast<const char*>(name), card->card);
    return PyLong_FromUnsignedLong(value);
}

// The last member of an entry is the closure handed to the getter. For id and base it must name
// the same function as the template argument, or the exception would blame the wrong call.
PyGetSetDef cardProperties[] = {
    {"index", CardIndex, nullptr, "The card's number in the survey (0 is the first).", nullptr},
    {"id", CardQuery<QueryCardID>, nullptr,
     "The card's id, asked of the library (QueryCardID); a status other than 0 raises its DriverStatusError.",
     const_cast<char*>("QueryCardID")},
    {"base", CardQuery<QueryCardBase>, nullptr,
     "The card's base port, asked of the library (QueryCardBase); a status other than 0 raises its "
     "DriverStatusError.",
     const_cast<char*>("QueryCardBase")},
    {"bench", BenchOf, nullptr, "The Bench this card belongs to.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* CardRepr(PyObject* self)
{
    return PyUnicode_FromFormat("<cardbench.Card %d of %R>", static_cast<int>(Self(self)->card),
                                Self(self)->bench->library);
}

// The slots and the spec can be locals, since PyType_FromSpec does not keep them. The method and
// property tables are pointed to by the finished type, so they must live as long as it does.
PyTypeObject* MakeType(const char* name, const char* doc, PyMethodDef* methods, PyGetSetDef* properties,
                       reprfunc repr)
{
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(Dealloc)},
        {Py_tp_methods, methods},
        {Py_tp_getset, properties},
        {Py_tp_repr, reinterpret_cast<void*>(repr)},
        {Py_tp_doc, const_cast<char*>(doc)},
        {0, nullptr},
    };
    // Python code can neither call these types nor change them, so instances come from NewPorts,
    // which sets both fields.
    PyType_Spec shape = {name, sizeof(PortsObject), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE, slots};
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&shape));
}

} // namespace

PyObject* NewPorts(PyTypeObject* type, BenchObject* bench, std::int32_t card)
{
    // PyObject_New leaves the fields after the header uninitialised, so both are set before the
    // object is handed out. The reference taken on the Bench keeps it alive as long as the object.
    PortsObject* ports = PyObject_New(PortsObject, type);
    if (!ports)
        return nullptr;
    ports->bench = reinterpret_cast<BenchObject*>(Py_NewRef(reinterpret_cast<PyObject*>(bench)));
    ports->card = card;
    return reinterpret_cast<PyObject*>(ports);
}

bool AddPortTypes(PyObject* module)
{
    portsType = MakeType("cardbench.Ports",
                         "The I/O ports by absolute number: bench.ports.read8(0x300), bench.ports.write16(0x300, 0x1FF).\n\n"
                         "A value outside its width raises OutOfRangeError (also a ValueError) and nothing is written.",
                         portsMethods, portsProperties, PortsRepr);
    if (!portsType)
        return false;
    // The interrupt methods are copied in up to their null entry, and a new end marker follows.
    // All of this must come before data() is taken: push_back can move the array, and the type
    // goes on pointing into it.
    for (PyMethodDef* method = cardInterruptMethods; method->ml_name; ++method)
        cardMethods.push_back(*method);
    cardMethods.push_back({nullptr, nullptr, 0, nullptr});
    cardType = MakeType("cardbench.Card",
                        "One card of the survey, from bench.card(index): its ports relative to its base "
                        "(card.read8(0x1F)), its id and base.\n\n"
                        "A value outside its width raises OutOfRangeError (also a ValueError) and nothing is written.",
                        cardMethods.data(), cardProperties, CardRepr);
    if (!cardType)
        return false;
    // The interrupt types come last, when cardType is already set; the subscription's constructor
    // checks its argument against it.
    return PyModule_AddObjectRef(module, "Ports", reinterpret_cast<PyObject*>(portsType)) == 0 &&
           PyModule_AddObjectRef(module, "Card", reinterpret_cast<PyObject*>(cardType)) == 0 &&
           AddInterruptTypes(module);
}

} // namespace cardbench::python
