"""mvprot: the reports, records and history of a radiation counter's memory
dumps, over the C interface of libmvprot (ctypes; no compiler needed).

    import mvprot
    status, text = mvprot.report(open("counter.dmp", "rb").read())
    with mvprot.History("counter.db") as h:
        h.add("counter.dmp")
        print(h.export(format="csv"))

libmvprot is found beside the installed package, or through the
environment variable MVPROT_LIBRARY (the library's path).
"""

from .history import (
    History,
    HistoryDevice,
    HistoryError,
    HistoryImport,
    HistoryInterval,
    ImportCounts,
)
from .reports import EVENT_KINDS, DumpInfo, Event, Interval, Records, precheck, read_records, report

__all__ = [
    "EVENT_KINDS",
    "DumpInfo",
    "Event",
    "History",
    "HistoryDevice",
    "HistoryError",
    "HistoryImport",
    "HistoryInterval",
    "ImportCounts",
    "Interval",
    "Records",
    "precheck",
    "read_records",
    "report",
]
