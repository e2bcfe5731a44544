/*
 * Makes the Python named-tuple type for a caught interrupt and builds instances of it from native
 * events. AddInterruptEventType must succeed first, since NewInterruptEvent allocates from the
 * type pointer it sets. The field table and the value array are matched by position alone, so a
 * change to one needs the same change in the other.
 */
#include "interrupt_event_type.h"

namespace cardbench::python {

PyTypeObject* interruptEventType = nullptr;

namespace {

PyStructSequence_Field fields[] = {
    {"sequence", "0 for the subscription's first interrupt, then one more each: a jump shows events dropped"},
    {"timestamp", "when the driver's wait returned, in seconds on time.monotonic()'s clock"},
    {"data", "the three bytes sent with the interrupt (interrupts(data=True)), else None"},
    {"rearm_gap", "seconds the line went unwatched before the wait that caught it (0.0 for the first)"},
    {"dropped_before", "events dropped from the full queue just before this one"},
    {"timestamp_ns", "timestamp in integer nanoseconds (time.monotonic_ns())"},
    {"rearm_gap_ns", "rearm_gap in integer nanoseconds"},
    {nullptr, nullptr},
};

// The 5 is the length seen by len() and unpacking: the first five fields. The two nanosecond
// fields after them are reached by attribute.
PyStructSequence_Desc description = {
    "cardbench.InterruptEvent",
    "One interrupt a subscription caught: (sequence, timestamp, data, rearm_gap, dropped_before), "
    "with timestamp_ns and rearm_gap_ns by name.",
    fields,
    5,
};

} // namespace

bool AddInterruptEventType(PyObject* module)
{
    interruptEventType = PyStructSequence_NewType(&description);
    return interruptEventType &&
           PyModule_AddObjectRef(module, "InterruptEvent", reinterpret_cast<PyObject*>(interruptEventType)) == 0;
}

PyObject* NewInterruptEvent(const InterruptEvent& event)
{
    PyObject* tuple = PyStructSequence_New(interruptEventType);
    if (!tuple)
        return nullptr;
    // Without data the slot holds a new reference to None, so the tuple owns what it is given in
    // both cases.
    PyObject* data = event.hasData
        ? PyBytes_FromStringAndSize(reinterpret_cast<const char*>(event.data.data()),
                                    static_cast<Py_ssize_t>(event.data.size()))
        : Py_NewRef(Py_None);
    PyObject* values[] = {
        PyLong_FromUnsignedLongLong(event.sequence),
        PyFloat_FromDouble(static_cast<double>(event.timestampNs) * 1e-9),
        data,
        PyFloat_FromDouble(static_cast<double>(event.rearmGapNs) * 1e-9),
        PyLong_FromUnsignedLongLong(event.droppedBefore),
        PyLong_FromLongLong(event.timestampNs),
        PyLong_FromLongLong(event.rearmGapNs),
    };
    bool failed = false;
    // The loop goes on after a null, so that every value already made passes to the tuple and is
    // released with it.
    for (Py_ssize_t i = 0; i < static_cast<Py_ssize_t>(std::size(values)); ++i) {
        failed = failed || !values[i];
        PyStructSequence_SetItem(tuple, i, values[i]); // steals; null is cleared below
    }
    if (failed) {
        Py_DECREF(tuple);
        return nullptr;
    }
    return tuple;
}

} // namespace cardbench::python
