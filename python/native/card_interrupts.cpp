/*
 * Gives cards their interrupts() method and registers the native types behind it. A call goes
 * through the Python class, which receives the card as its one positional argument along with the
 * caller's keywords.
 */
#include "card_interrupts.h"

#include "interrupt_event_type.h"
#include "subscription_object.h"

namespace cardbench::python {

namespace {

// card.interrupts(...): the Python class cardbench.Interrupts, which adds
// the asyncio side to the native subscription, made on this card.
PyObject* Interrupts(PyObject* self, PyObject* args, PyObject* kwargs)
{
    // Positional arguments are refused here because args is not passed on and would otherwise be
    // silently lost.
    if (PyTuple_GET_SIZE(args) != 0) {
        PyErr_SetString(PyExc_TypeError, "interrupts() takes keyword arguments only: data, queue_size, kick");
        return nullptr;
    }
    // Imported at call time; after the first call this is just a lookup in sys.modules.
    PyObject* module = PyImport_ImportModule("cardbench._interrupts");
    if (!module)
        return nullptr;
    PyObject* type = PyObject_GetAttrString(module, "Interrupts");
    Py_DECREF(module);
    if (!type)
        return nullptr;
    PyObject* cardOnly = PyTuple_Pack(1, self);
    // kwargs is null when the caller gave no keywords, which PyObject_Call accepts.
    PyObject* subscription = cardOnly ? PyObject_Call(type, cardOnly, kwargs) : nullptr;
    Py_XDECREF(cardOnly);
    Py_DECREF(type);
    return subscription;
}

} // namespace

// METH_KEYWORDS makes the interpreter call the function with three arguments, though the table's
// field has a two-argument type; the double cast bridges that without a compiler warning.
PyMethodDef cardInterruptMethods[] = {
    {"interrupts", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Interrupts)),
     METH_VARARGS | METH_KEYWORDS,
     "interrupts($self, /, *, data=False, queue_size=1024, kick=None)\n--\n\n"
     "A subscription to the card's interrupt, started by its with block: ``with card.interrupts() as irq:``. "
     "While it runs, one driver wait is pending at all times, re-armed by a native thread the moment the "
     "previous one returns, so no interrupt is missed between calls. data=True asks for the three bytes "
     "sent with each interrupt (WaitForIRQData). queue_size events are kept; beyond that the oldest is "
     "dropped and the next event's dropped_before says so. kick, a callable that raises the card's "
     "interrupt (for the stand-in ``lambda: card.write8(0x1F, 0)``), lets leaving the block end the last "
     "driver wait, which cannot be cancelled otherwise."},
    {nullptr, nullptr, 0, nullptr},
};

bool AddInterruptTypes(PyObject* module)
{
    // If the first type fails, the second is not attempted and its exception stays set.
    return AddInterruptEventType(module) && AddSubscriptionType(module);
}

} // namespace cardbench::python
