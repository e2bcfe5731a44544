// The GIL and the subscription's locks: the wait thread never takes the
// GIL. A Python thread releases the GIL before any call that may block on
// the queue or the subscription, and each such call returns with every
// native lock released, so the GIL is always taken back holding none.

#include "subscription_object.h"

#include "interrupt_event_type.h"
#include "objects.h"
#include "python_errors.h"

#include <interrupt_subscription.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>

namespace cardbench::python {

// Null until AddSubscriptionType has run.
PyTypeObject* subscriptionType = nullptr;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Outcome = InterruptQueue::Outcome;

// A blocked wait() wakes this often to let Python run its signal handlers
// (Ctrl-C), well inside the half second an operator waits for one.
constexpr auto kSignalSlice = 100ms;
// close() with a kick: how long it raises the interrupt for the last wait.
constexpr double kCloseKickSeconds = 1.0;
// With the one second of close(), this allows about 50 kicks at most.
constexpr auto kKickInterval = 20ms;

// The state is read from two fields: neither set means not started, starting means __enter__ is
// inside Start, and a non-null subscription means started, whether closed since or not. They are
// read and written with the GIL held. No C++ constructor runs for this memory, so New sets each
// field itself.
struct SubscriptionObject {
    PyObject_HEAD
    PyObject* card; // the Card
    PyObject* kick; // a callable that raises the card's interrupt, or None
    std::int32_t index;
    bool data;
    std::size_t queueSize;
    bool starting;
    InterruptSubscription* subscription; // null until started; kept until freed
};

SubscriptionObject* Self(PyObject* self)
{
    return reinterpret_cast<SubscriptionObject*>(self);
}

// The message is copied into the exception, so it need only live until this returns.
PyObject* RaiseNamed(const char* name, const char* message)
{
    PyObject* module = PyImport_ImportModule("cardbench._interrupt_errors");
    if (!module)
        return nullptr;
    PyObject* type = PyObject_GetAttrString(module, name);
    Py_DECREF(module);
    if (!type)
        return nullptr;
    PyErr_SetString(type, message);
    Py_DECREF(type);
    return nullptr;
}

PyObject* RaiseForked()
{
    return RaiseNamed("ForkedChildError", cardbench::ForkedChild().what());
}

// The pointer stays set after close(), which is how a closed subscription is told from one that
// was never started.
PyObject* RaiseNotOpen(const SubscriptionObject* self)
{
    return RaiseNamed("SubscriptionClosedError",
                      self->subscription ? "the interrupt subscription is closed"
                                         : "the interrupt subscription is not started: use it in a with block");
}

// The running subscription, or null with SubscriptionClosedError set.
InterruptSubscription* Open(SubscriptionObject* self)
{
    // This tests for a start alone. A closed subscription gets past it, and wait() and poll()
    // learn of the closing from the outcome of Take.
    if (!self->subscription) {
        RaiseNotOpen(self);
        return nullptr;
    }
    return self->subscription;
}

// Runs call with the GIL released and returns its result; an exception it
// throws is caught with the GIL still released and turned into a Python
// one after (failed is then true), so the GIL is always taken back.
template <typename Call>
auto WithoutGil(const SubscriptionObject* self, Call&& call, bool& failed) -> decltype(call())
{
    // Both variables stand outside the macros, which open and close a block of their own. The
    // empty result is what a failed call returns, so callers must look at failed first.
    decltype(call()) result{};
    std::exception_ptr error;
    Py_BEGIN_ALLOW_THREADS
    try {
        result = call();
    } catch (...) {
        error = std::current_exception();
    }
    Py_END_ALLOW_THREADS
    failed = error != nullptr;
    if (!failed)
        return result;
    // Rethrown only now because the handlers call into Python, which needs the GIL. std::exception
    // comes last, as it would also match system_error and bad_alloc.
    try {
        std::rethrow_exception(error);
    } catch (const cardbench::ForkedChild&) {
        RaiseForked();
    } catch (const DriverWaitFailed& failure) {
        RaiseDriverStatus(failure.status, failure.function, self->index);
    } catch (const std::system_error& system) {
        // PyErr_SetFromErrno reads errno, so the code is put there first; Python then picks the
        // OSError subclass that fits it.
        errno = system.code().value();
        PyErr_SetFromErrno(PyExc_OSError);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& other) {
        // The one other failure: the first wait not pending within its limit.
        RaiseNamed("InterruptTimeoutError", other.what());
    }
    return result;
}

// The same for a call that does not block: it throws ForkedChild, bad_alloc
// where it copies events, or system_error where it makes the descriptor.
template <typename Call>
auto Checked(Call&& call, bool& failed) -> decltype(call())
{
    // Set first, so that each handler can leave it alone and only a finished call clears it. The
    // GIL is held throughout, so a call that may block belongs in WithoutGil.
    failed = true;
    try {
        auto result = call();
        failed = false;
        return result;
    } catch (const cardbench::ForkedChild&) {
        RaiseForked();
    } catch (const std::system_error& system) {
        errno = system.code().value();
        PyErr_SetFromErrno(PyExc_OSError);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    }
    return decltype(call()){};
}

// timeout: None (no limit) or seconds >= 0.
bool ParseTimeout(PyObject* value, std::optional<std::chrono::nanoseconds>& out)
{
    if (value == nullptr || value == Py_None) {
        out.reset();
        return true;
    }
    const double seconds = PyFloat_AsDouble(value);
    // -1.0 is both the error mark and a possible argument. Without an exception set it is a real
    // -1, which the range check below rejects.
    if (seconds == -1.0 && PyErr_Occurred())
        return false;
    // NaN needs its own test, since NaN < 0 is false.
    if (std::isnan(seconds) || seconds < 0) {
        PyErr_SetString(PyExc_ValueError, "timeout must be None or a number of seconds >= 0");
        return false;
    }
    if (std::isinf(seconds)) {
        out.reset();
        return true;
    }
    // The cap keeps the conversion within 64 bits: 1e9 seconds is 1e18 ns, below the limit of
    // about 9.2e18. A timeout of 0.25 becomes 250000000 ns.
    out = std::chrono::nanoseconds(static_cast<long long>(std::min(seconds, 1e9) * 1e9));
    return true;
}

// An outcome other than an event, as its exception.
PyObject* RaiseOutcome(SubscriptionObject* self, const InterruptQueue::Taken& taken)
{
    // The status comes from the driver wait, and the function named is the one that matches the
    // data option.
    if (taken.outcome == Outcome::Failed)
        return RaiseDriverStatus(taken.status, self->data ? "WaitForIRQData" : "WaitForIRQ", self->index);
    if (taken.outcome == Outcome::Closed)
        return RaiseNotOpen(self);
    return RaiseNamed("InterruptTimeoutError", "no interrupt came within the timeout");
}

// Checks and stores the options; the driver is not touched until __enter__.
PyObject* New(PyTypeObject* type, PyObject* args, PyObject* kwargs)
{
    static const char* keywords[] = {"card", "data", "queue_size", "kick", nullptr};
    PyObject* card = nullptr;
    int data = 0;
    Py_ssize_t queueSize = 1024;
    PyObject* kick = Py_None;
    // O! accepts a Card or nothing else, which makes the cast to CardObject below valid. The
    // parsed objects are borrowed, so the ones kept get their own references.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|pnO:InterruptSubscription", const_cast<char**>(keywords),
                                     cardType, &card, &data, &queueSize, &kick))
        return nullptr;
    // Tested while still signed: as a size_t, -1 would become a huge queue.
    if (queueSize < 1) {
        PyErr_SetString(PyExc_ValueError, "queue_size must be at least 1");
        return nullptr;
    }
    if (kick != Py_None && !PyCallable_Check(kick)) {
        PyErr_SetString(PyExc_TypeError, "kick must be a callable or None");
        return nullptr;
    }
    // tp_alloc zeroes the memory, so a garbage collection that meets the object before its fields
    // are set sees null pointers and skips them.
    PyObject* object = type->tp_alloc(type, 0);
    if (!object)
        return nullptr;
    SubscriptionObject* self = Self(object);
    self->card = Py_NewRef(card);
    self->kick = Py_NewRef(kick);
    self->index = reinterpret_cast<CardObject*>(card)->card;
    self->data = data != 0;
    self->queueSize = static_cast<std::size_t>(queueSize);
    self->starting = false;
    self->subscription = nullptr;
    return object;
}

// kick may be a bound method or closure that leads back to this object; visiting it lets the
// collector find such a cycle. The type is visited because each instance owns a reference to it.
int Traverse(PyObject* self, visitproc visit, void* arg)
{
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(Self(self)->card);
    Py_VISIT(Self(self)->kick);
    return 0;
}

int Clear(PyObject* self)
{
    // Py_CLEAR sets the field to null before it drops the reference, so code run by that release
    // does not find a dying object here.
    Py_CLEAR(Self(self)->card);
    Py_CLEAR(Self(self)->kick);
    return 0;
}

// Freeing closes: the last driver wait then stays pending until the next
// interrupt, as after close() without a kick. Nothing here blocks.
void Dealloc(PyObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    // Untracked first, so the collector cannot visit the object while it is being taken apart. The
    // delete below does nothing for a subscription that was never started.
    PyObject_GC_UnTrack(self);
    delete Self(self)->subscription;
    Clear(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* Enter(PyObject* object, PyObject*)
{
    SubscriptionObject* self = Self(object);
    // The test and the setting of starting happen under one hold of the GIL, so two threads cannot
    // both get through.
    if (self->subscription || self->starting)
        return RaiseNamed("SubscriptionClosedError", "an interrupt subscription is started only once");
    if (reinterpret_cast<CardObject*>(self->card)->bench->closed)
        return RaiseClosed();
    // Another thread may come in while this one waits without the GIL.
    self->starting = true;
    const InterruptSubscription::Options options{.data = self->data, .queueSize = self->queueSize};
    // Copied to a local so that the call without the GIL reads nothing from the Python object.
    const std::int32_t index = self->index;
    bool failed = false;
    auto started = WithoutGil(self, [&] { return InterruptSubscription::Start(index, options); }, failed);
    // Reset before the failure is looked at: after a failed start both fields are clear again, and
    // __enter__ may be tried once more.
    self->starting = false;
    if (failed)
        return nullptr;
    // From here the object owns the subscription, and Dealloc deletes it.
    self->subscription = started.release();
    return Py_NewRef(object);
}

// Closes, then raises the interrupt through kick until the last driver wait
// has returned or timeout has passed. kick runs with the GIL; the waits
// between kicks run without it.
PyObject* EndPendingWaitWith(SubscriptionObject* self, PyObject* kick, double seconds)
{
    // Never started means no driver wait to end, so the answer is True and kick is not called.
    InterruptSubscription* subscription = self->subscription;
    if (!subscription)
        Py_RETURN_TRUE;
    bool failed = false;
    // Closing comes first because it stops the re-arming; otherwise a kick would end one driver
    // wait and the next would take its place. The lambda returns 0 because Checked needs a value
    // to return.
    Checked([&] { subscription->Close(); return 0; }, failed);
    if (failed)
        return nullptr;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        // Asked before the clock is read, so a wait that ended during the last slice counts as
        // ended even if the time is up. With a timeout of 0 this reports the present state and no
        // kick is made.
        const bool pending = Checked([&] { return subscription->DriverWaitPending(); }, failed);
        if (failed)
            return nullptr;
        if (!pending)
            Py_RETURN_TRUE;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            Py_RETURN_FALSE;
        // An exception from kick ends the loop and goes to the caller; the subscription is closed
        // by then.
        PyObject* result = PyObject_CallNoArgs(kick);
        if (!result)
            return nullptr;
        Py_DECREF(result);
        // The last pause is cut to the time left: with 5 ms to go it lasts 5 ms, not 20.
        const auto slice = std::min<Clock::duration>(kKickInterval, deadline - now);
        // The result is not needed, since the next pass asks whether the wait is still pending.
        WithoutGil(self, [&] { return subscription->AwaitDriverWaitEnded(slice); }, failed);
        if (failed)
            return nullptr;
    }
}

PyObject* Close(PyObject* object, PyObject*)
{
    SubscriptionObject* self = Self(object);
    if (!self->subscription)
        Py_RETURN_NONE;
    if (self->kick != Py_None) {
        // True or False is dropped: close() does not report a wait that outlasted the kicks, only
        // an exception.
        PyObject* ended = EndPendingWaitWith(self, self->kick, kCloseKickSeconds);
        if (!ended)
            return nullptr;
        Py_DECREF(ended);
        Py_RETURN_NONE;
    }
    self->subscription->Close(); // nothing in a forked child
    Py_RETURN_NONE;
}

PyObject* Exit(PyObject* object, PyObject* const*, Py_ssize_t)
{
    PyObject* closed = Close(object, nullptr);
    if (!closed)
        return nullptr;
    Py_DECREF(closed);
    // False lets an exception from the with block carry on.
    Py_RETURN_FALSE;
}

PyObject* EndPendingWait(PyObject* object, PyObject* args, PyObject* kwargs)
{
    static const char* keywords[] = {"kick", "timeout", nullptr};
    SubscriptionObject* self = Self(object);
    PyObject* kick = Py_None;
    double seconds = kCloseKickSeconds;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Od:end_pending_wait", const_cast<char**>(keywords), &kick,
                                     &seconds))
        return nullptr;
    // A kick given here takes the place of the subscription's own for this call and is not stored.
    if (kick == Py_None)
        kick = self->kick;
    if (kick == Py_None || !PyCallable_Check(kick)) {
        PyErr_SetString(PyExc_TypeError, "end_pending_wait needs a kick: a callable that raises the card's interrupt");
        return nullptr;
    }
    // Written as a negation so that NaN, for which every comparison is false, is rejected too.
    if (!(seconds >= 0)) {
        PyErr_SetString(PyExc_ValueError, "timeout must be a number of seconds >= 0");
        return nullptr;
    }
    return EndPendingWaitWith(self, kick, seconds);
}

// Waits in slices of at most kSignalSlice, each without the GIL, and runs Python's signal handlers
// between them.
PyObject* Wait(PyObject* object, PyObject* args, PyObject* kwargs)
{
    static const char* keywords[] = {"timeout", nullptr};
    SubscriptionObject* self = Self(object);
    PyObject* timeoutArgument = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:wait", const_cast<char**>(keywords), &timeoutArgument))
        return nullptr;
    std::optional<std::chrono::nanoseconds> timeout;
    if (!ParseTimeout(timeoutArgument, timeout))
        return nullptr;
    InterruptSubscription* subscription = Open(self);
    if (!subscription)
        return nullptr;
    const bool limited = timeout.has_value();
    // Without a limit this is just the present time, and it is not read again.
    const Clock::time_point deadline = Clock::now() + timeout.value_or(0ns);
    for (;;) {
        std::chrono::nanoseconds slice = kSignalSlice;
        // A timeout of 0.25 s gives slices of about 100, 100 and 50 ms. The lower bound of 0
        // covers a deadline that passed since the last check, and a timeout of 0 still makes one
        // Take.
        if (limited)
            slice = std::max(std::min<std::chrono::nanoseconds>(slice, deadline - Clock::now()), 0ns);
        bool failed = false;
        const InterruptQueue::Taken taken =
            WithoutGil(self, [&] { return subscription->Take(slice); }, failed);
        if (failed)
            return nullptr;
        // Looked at before the deadline, so an event caught in the last slice is returned even
        // when the time is up.
        if (taken.outcome == Outcome::Event)
            return NewInterruptEvent(taken.event);
        // A slice that timed out is no result while time remains; a failed or closed subscription
        // ends the wait at once.
        if (taken.outcome != Outcome::TimedOut || (limited && Clock::now() >= deadline))
            return RaiseOutcome(self, taken);
        // Non-zero means a handler raised, as Ctrl-C does with KeyboardInterrupt. The Take before
        // it timed out, so no event is lost by leaving here.
        if (PyErr_CheckSignals() != 0)
            return nullptr;
    }
}

PyObject* Poll(PyObject* object, PyObject*)
{
    SubscriptionObject* self = Self(object);
    InterruptSubscription* subscription = Open(self);
    if (!subscription)
        return nullptr;
    bool failed = false;
    // A take of 0 only looks: it never waits on the queue's lock for long.
    const InterruptQueue::Taken taken = Checked([&] { return subscription->Take(0ns); }, failed);
    if (failed)
        return nullptr;
    if (taken.outcome == Outcome::Event)
        return NewInterruptEvent(taken.event);
    // An empty queue is an ordinary answer for poll(), whereas a failed or closed subscription
    // raises as in wait().
    if (taken.outcome == Outcome::TimedOut)
        Py_RETURN_NONE;
    return RaiseOutcome(self, taken);
}

PyObject* Drain(PyObject* object, PyObject*)
{
    SubscriptionObject* self = Self(object);
    InterruptSubscription* subscription = Open(self);
    if (!subscription)
        return nullptr;
    bool failed = false;
    const std::vector<InterruptEvent> events = Checked([&] { return subscription->Drain(); }, failed);
    if (failed)
        return nullptr;
    // The list starts with null slots, which its release tolerates, so a failure half way can
    // simply drop it.
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(events.size()));
    if (!list)
        return nullptr;
    for (std::size_t i = 0; i < events.size(); ++i) {
        PyObject* event = NewInterruptEvent(events[i]);
        if (!event) {
            Py_DECREF(list);
            return nullptr;
        }
        // The macro takes over the reference and does not release an old item, which suits a slot
        // that is still null.
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), event);
    }
    return list;
}

PyObject* Fileno(PyObject* object, PyObject*)
{
    SubscriptionObject* self = Self(object);
    InterruptSubscription* subscription = Open(self);
    if (!subscription)
        return nullptr;
    bool failed = false;
    // Failing to make the descriptor raises OSError.
    const int fd = Checked([&] { return subscription->ReadyDescriptor(); }, failed);
    if (failed)
        return nullptr;
    return PyLong_FromLong(fd);
}

PyObject* AwaitReady(PyObject* object, PyObject* timeoutArgument)
{
    SubscriptionObject* self = Self(object);
    std::optional<std::chrono::nanoseconds> timeout;
    if (!ParseTimeout(timeoutArgument, timeout))
        return nullptr;
    InterruptSubscription* subscription = Open(self);
    if (!subscription)
        return nullptr;
    bool failed = false;
    // One native call covers the whole timeout, without the slices of wait(), so Python's signal
    // handlers run after it returns.
    const bool ready = WithoutGil(self, [&] { return subscription->AwaitReady(timeout); }, failed);
    if (failed)
        return nullptr;
    return PyBool_FromLong(ready);
}

// The count belongs to the process and not to one object, hence a static method that ignores its
// first argument.
PyObject* PendingDriverWaits(PyObject*, PyObject*)
{
    return PyLong_FromSize_t(InterruptSubscription::DriverWaitsPending());
}

PyObject* CardOf(PyObject* self, void*)
{
    return Py_NewRef(Self(self)->card);
}

PyObject* KickOf(PyObject* self, void*)
{
    return Py_NewRef(Self(self)->kick);
}

PyObject* DataOf(PyObject* self, void*)
{
    return PyBool_FromLong(Self(self)->data);
}

PyObject* QueueSizeOf(PyObject* self, void*)
{
    return PyLong_FromSize_t(Self(self)->queueSize);
}

PyObject* ClosedOf(PyObject* object, void*)
{
    SubscriptionObject* self = Self(object);
    // Not yet started counts as not closed, so False does not mean that the subscription is
    // running.
    if (!self->subscription)
        Py_RETURN_FALSE;
    bool failed = false;
    const bool closed = Checked([&] { return self->subscription->Closed(); }, failed);
    return failed ? nullptr : PyBool_FromLong(closed);
}

PyObject* DriverWaitPendingOf(PyObject* object, void*)
{
    SubscriptionObject* self = Self(object);
    // Before the start there is no driver wait to ask about.
    if (!self->subscription)
        Py_RETURN_FALSE;
    bool failed = false;
    const bool pending = Checked([&] { return self->subscription->DriverWaitPending(); }, failed);
    return failed ? nullptr : PyBool_FromLong(pending);
}

// For functions whose signature is not PyCFunction's. The flags beside each entry tell Python how
// to call it, so they must match the real parameters.
#define CARDBENCH_METHOD(function) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function))

PyMethodDef methods[] = {
    {"__enter__", Enter, METH_NOARGS,
     "Starts the subscription and returns it once its driver wait is pending in the driver."},
    {"__exit__", CARDBENCH_METHOD(Exit), METH_FASTCALL, "Closes the subscription (see close())."},
    {"close", Close, METH_NOARGS,
     "close($self, /)\n--\n\n"
     "Stops re-arming the driver wait; every wait() then raises SubscriptionClosedError and queued events are "
     "dropped. A driver wait cannot be cancelled: the last one stays pending until the card's next interrupt "
     "(another program's wait on the card meanwhile gets status 14), unless the subscription has a kick, which "
     "close() then calls until that wait has returned (at most 1 s)."},
    {"end_pending_wait", CARDBENCH_METHOD(EndPendingWait), METH_VARARGS | METH_KEYWORDS,
     "end_pending_wait($self, /, kick=None, timeout=1.0)\n--\n\n"
     "Closes, then calls kick (default: the subscription's own) every 20 ms until the last driver wait has "
     "returned; True once none is pending, False when timeout seconds passed first."},
    {"wait", CARDBENCH_METHOD(Wait), METH_VARARGS | METH_KEYWORDS,
     "wait($self, /, timeout=None)\n--\n\n"
     "The oldest interrupt caught, waiting up to timeout seconds (None: no limit) with the GIL released. "
     "Raises InterruptTimeoutError (a TimeoutError) when none came; the driver wait stays pending. Ctrl-C "
     "interrupts it. A failed driver wait raises its DriverStatusError after the events before it."},
    {"poll", Poll, METH_NOARGS,
     "poll($self, /)\n--\n\nThe oldest interrupt caught, or None at once when there is none."},
    {"drain", Drain, METH_NOARGS, "drain($self, /)\n--\n\nEvery interrupt queued, oldest first, without waiting."},
    {"fileno", Fileno, METH_NOARGS,
     "fileno($self, /)\n--\n\n"
     "A descriptor readable while an interrupt is queued (or once the subscription has ended), for select, "
     "an event loop or a Qt socket notifier. Reading it is not needed; poll() takes the event."},
    {"_await_ready", AwaitReady, METH_O,
     "_await_ready($self, timeout, /)\n--\n\n"
     "Waits without the GIL until an event is queued or the subscription ended, taking nothing; False on "
     "time-out. For event loops that cannot watch fileno()."},
    {"pending_driver_waits", PendingDriverWaits, METH_NOARGS | METH_STATIC,
     "pending_driver_waits()\n--\n\n"
     "Driver waits of every subscription in this process still pending in the driver, closed subscriptions' "
     "last waits included."},
    {nullptr, nullptr, 0, nullptr},
};

#undef CARDBENCH_METHOD

// No entry has a setter: the card, the kick and the options stay as the constructor stored them.
PyGetSetDef properties[] = {
    {"card", CardOf, nullptr, "The Card whose interrupt this is.", nullptr},
    {"kick", KickOf, nullptr, "The callable that raises the card's interrupt for close(), or None.", nullptr},
    {"data", DataOf, nullptr, "Whether each event carries the three data bytes (WaitForIRQData).", nullptr},
    {"queue_size", QueueSizeOf, nullptr, "Events kept before the oldest is dropped.", nullptr},
    {"closed", ClosedOf, nullptr, "Whether close() has been called.", nullptr},
    {"driver_wait_pending", DriverWaitPendingOf, nullptr,
     "Whether this subscription's wait is pending in the driver now.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

} // namespace

// The slots and the spec are locals, but the method and property tables they name are static
// because the type keeps pointing to them.
bool AddSubscriptionType(PyObject* module)
{
    PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(New)},
        {Py_tp_dealloc, reinterpret_cast<void*>(Dealloc)},
        {Py_tp_traverse, reinterpret_cast<void*>(Traverse)},
        {Py_tp_clear, reinterpret_cast<void*>(Clear)},
        {Py_tp_methods, methods},
        {Py_tp_getset, properties},
        {Py_tp_doc, const_cast<char*>("The native side of card.interrupts(); see cardbench.Interrupts.")},
        {0, nullptr},
    };
    // BASETYPE lets Python code derive from the type. HAVE_GC depends on Traverse and Clear being
    // in the slots, and on Dealloc untracking the object.
    PyType_Spec spec = {"cardbench._native.InterruptSubscription", sizeof(SubscriptionObject), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, slots};
    subscriptionType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    // The module takes a reference of its own, so the global pointer stays valid even if the name
    // is deleted from the module.
    return subscriptionType &&
           PyModule_AddObjectRef(module, "InterruptSubscription", reinterpret_cast<PyObject*>(subscriptionType)) == 0;
}

} // namespace cardbench::python
