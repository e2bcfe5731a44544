"""The exceptions of a card's interrupt subscription (card.interrupts())."""

from __future__ import annotations

from ._errors import CardbenchError


class InterruptTimeoutError(CardbenchError, TimeoutError):
    """No interrupt came within the time given to wait(). Only the wait on
    the queue ended: the subscription's driver wait is still pending, and
    nothing is lost."""


class SubscriptionClosedError(CardbenchError, ValueError):
    """A call on an interrupt subscription that is not started (outside its
    ``with`` block) or already closed."""


class ForkedChildError(CardbenchError, RuntimeError):
    """An interrupt subscription used in a process forked from the one that
    started it. Its wait thread lives in the parent only; start a new
    subscription in the child. The parent's subscription goes on."""


for _class in (InterruptTimeoutError, SubscriptionClosedError, ForkedChildError):
    _class.__module__ = "cardbench"
