"""The typed survey record."""

from __future__ import annotations


class SurveyEntry:
    """One card of bench.survey(): its index, and either its id and base or
    the status of the query that failed (failed_query names it:
    "QueryCardID", or "QueryCardBase" when only the base failed, in which
    case id is known)."""

    __slots__ = {
        "index": "The card's number, from 0.",
        "id": "The card's id (QueryCardID), or None when that query failed.",
        "base": "The card's base port (QueryCardBase), or None when a query failed.",
        "status": "The status of the query that failed; 0 when both answered.",
        "failed_query": '"QueryCardID" or "QueryCardBase", the query that failed, or None.',
    }

    def __init__(self, index: int, id: int | None, base: int | None, status: int,
                 failed_query: str | None) -> None:
        self.index = index
        self.id = id
        self.base = base
        self.status = status
        self.failed_query = failed_query

    def _fields(self) -> tuple[int, int | None, int | None, int, str | None]:
        return (self.index, self.id, self.base, self.status, self.failed_query)

    def __eq__(self, other: object) -> bool:
        return isinstance(other, SurveyEntry) and self._fields() == other._fields()

    def __hash__(self) -> int:
        return hash(self._fields())

    def __repr__(self) -> str:
        def shown(value: int | None) -> str:
            return "None" if value is None else f"0x{value:X}"

        if self.failed_query is None:
            return f"SurveyEntry(index={self.index}, id={shown(self.id)}, base={shown(self.base)})"
        return (f"SurveyEntry(index={self.index}, id={shown(self.id)}, status={self.status}, "
                f"failed_query={self.failed_query!r})")


SurveyEntry.__module__ = "cardbench"
