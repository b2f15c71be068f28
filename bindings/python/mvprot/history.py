"""The history store: dumps merged into one SQLite file, as the tool's
"mvprot history" commands keep it."""

import ctypes
import datetime
import json
import os
from dataclasses import dataclass
from typing import List, Optional, Union

from . import _library as native
from .reports import utc

TimeLike = Union[datetime.datetime, datetime.date, int, None]


class HistoryError(Exception):
    """A failure of the store, with the tool's message and the exit status
    that "mvprot history" gives for it (65 not a history, 66 missing, 73
    cannot create, 74 I/O, 75 busy, 64 a wrong argument)."""

    def __init__(self, message: str, exit_code: int):
        super().__init__(message)
        self.message = message
        self.exit_code = exit_code


@dataclass
class ImportCounts:
    added: int
    known: int
    conflicting: int


@dataclass
class HistoryImport:
    dump_id: int
    already_imported: bool
    status: int  # the run's status, 0 to 3
    intervals: ImportCounts
    events: ImportCounts
    message: str  # the decoder's message after status 1 to 3, else ""


@dataclass
class HistoryInterval:
    device: str
    start: datetime.datetime
    end: datetime.datetime
    seconds: int
    counts: int
    cpm: float
    usv_h: Optional[float]


@dataclass
class HistoryDevice:
    serial: str
    firmware: str
    intervals: int
    first_end: Optional[datetime.datetime]
    last_end: Optional[datetime.datetime]
    dumps: int


def _seconds(t: TimeLike, end_of_day: bool) -> Optional[int]:
    """UTC seconds of a bound: a naive datetime is UTC; a date alone as the
    end takes in that whole day, as the tool's --to does."""
    if t is None:
        return None
    if isinstance(t, bool):
        raise TypeError("mvprot: a time is a datetime, a date or seconds since 1970")
    if isinstance(t, int):
        return t
    if isinstance(t, datetime.datetime):
        if t.tzinfo is None:
            t = t.replace(tzinfo=datetime.timezone.utc)
        return int((t - datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)).total_seconds())
    if isinstance(t, datetime.date):
        s = int((datetime.datetime(t.year, t.month, t.day, tzinfo=datetime.timezone.utc)
                 - datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)).total_seconds())
        return s + 86400 if end_of_day else s
    raise TypeError("mvprot: a time is a datetime, a date or seconds since 1970, not %r" % (t,))


def _require_int(value, what: str, low: int, high: int) -> None:
    # ctypes would cut a larger number to its low bits: refuse it instead.
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError("mvprot: %s is an int, not %r" % (what, value))
    if not low <= value <= high:
        raise HistoryError("%s %d is out of range" % (what, value), 64)


def _iso(text: str) -> datetime.datetime:
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)


class History:
    """An open history file; creates it when missing unless create=False.
    Use it in a with block, or call close(). One thread at a time."""

    def __init__(self, path: Union[str, os.PathLike], create: bool = True):
        self._handle = native.HANDLE()
        self.path = os.fspath(path)
        result = native.history_open(os.fsencode(self.path), 1 if create else 0, ctypes.byref(self._handle))
        if result != 0:
            self._fail(result)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        self.close()

    def close(self) -> None:
        handle = getattr(self, "_handle", None)
        if handle:
            native.history_close(handle)
            self._handle = native.HANDLE()

    def _message(self) -> str:
        m = native.history_message(self._handle)
        return m.decode("utf-8", "replace") if m else ""

    def _fail(self, result: int):
        message = self._message() if self._handle else "out of memory"
        if result == -2:
            raise MemoryError(message)
        self.close()
        raise HistoryError(message, result)

    def _check(self, result: int) -> None:
        if result != 0:
            message = self._message()
            if result == -2:
                raise MemoryError(message)
            raise HistoryError(message or "mvprot history: failure %d" % result, result)

    def _live(self):
        if not self._handle:
            raise ValueError("mvprot: the history is closed")
        return self._handle

    def add(self, name: Union[str, os.PathLike], data: Optional[bytes] = None,
            clock_offset: Optional[int] = None) -> HistoryImport:
        """Imports the dump file name, or the bytes data under that name, in
        one transaction. clock_offset: seconds east of UTC that the device's
        clock ran on (None: the one the store remembers)."""
        handle = self._live()
        name = os.fspath(name)
        if data is None:
            with open(name, "rb") as f:
                data = f.read()
        if isinstance(data, str):
            raise TypeError("mvprot: a dump is bytes (as read from the file), not str")
        data = bytes(data)
        result = native.ImportResultStruct()
        encoded = name.encode("utf-8", "surrogateescape")
        if clock_offset is None:
            status = native.history_add(handle, encoded, data, len(data), ctypes.byref(result))
        else:
            status = native.history_add_with_offset(handle, encoded, data, len(data), clock_offset,
                                                    ctypes.byref(result))
        if not 0 <= status <= 3:
            self._check(status)
        return HistoryImport(
            result.dump_id, bool(result.already_imported), result.status,
            ImportCounts(result.intervals.added, result.intervals.known, result.intervals.conflicting),
            ImportCounts(result.events.added, result.events.known, result.events.conflicting),
            self._message() if status != 0 else "",
        )

    def remove(self, *dump_ids: int) -> None:
        """Removes the dumps (their ids as add() and "mvprot history dumps"
        give them) and what only they brought, in one transaction, as
        "mvprot history remove" does. An unknown id removes nothing:
        HistoryError with exit_code 66."""
        handle = self._live()
        for i in dump_ids:
            _require_int(i, "a dump's id", -2**63, 2**63 - 1)
        ids = (ctypes.c_int64 * len(dump_ids))(*dump_ids)
        self._check(native.history_remove(handle, ids, len(dump_ids)))

    def set_offset(self, dump_id: int, seconds: int) -> None:
        """Sets the clock offset of the memory that dump dump_id belongs to
        (seconds east of UTC that the device's clock ran on: whole minutes up
        to 23:59 either way) and derives its records' times anew, as
        "mvprot history offset" does."""
        handle = self._live()
        _require_int(dump_id, "a dump's id", -2**63, 2**63 - 1)
        _require_int(seconds, "the clock offset", -2**31, 2**31 - 1)
        self._check(native.history_set_offset(handle, dump_id, seconds))

    def export_bytes(self, format: str = "csv", events: bool = False, device: Optional[str] = None,
                     start: TimeLike = None, end: TimeLike = None) -> bytes:
        """The bytes that "mvprot history export" writes (UTF-8)."""
        handle = self._live()
        formats = {"csv": 0, "ndjson": 1}
        if format not in formats:
            raise ValueError('mvprot: format is "csv" or "ndjson", not %r' % (format,))
        pieces = []

        def on_text(text, _context):
            pieces.append(text)
            return 0

        lo, hi = _seconds(start, False), _seconds(end, True)
        from_p = ctypes.byref(ctypes.c_int64(lo)) if lo is not None else None
        to_p = ctypes.byref(ctypes.c_int64(hi)) if hi is not None else None
        self._check(native.history_export_range(
            handle, None if device is None else device.encode("utf-8"), formats[format], 1 if events else 0,
            from_p, to_p, native.ROW_CALLBACK(on_text), None))
        return b"".join(pieces)

    def export(self, format: str = "csv", events: bool = False, device: Optional[str] = None,
               start: TimeLike = None, end: TimeLike = None) -> str:
        """The text that "mvprot history export" writes for the same device,
        format and --events, and --from and --to where start and end are
        given (an interval lies wholly within them)."""
        return self.export_bytes(format, events, device, start, end).decode("utf-8")

    def intervals(self, device: Optional[str] = None, start: TimeLike = None,
                  end: TimeLike = None) -> List[HistoryInterval]:
        """The merged intervals in time order, with true UTC times."""
        rows = []
        for line in self.export_bytes("ndjson", False, device, start, end).splitlines():
            r = json.loads(line)
            if r["type"] != "interval":
                continue
            rows.append(HistoryInterval(r["device"], _iso(r["start"]), _iso(r["end"]), r["seconds"], r["counts"],
                                        r["cpm"], r["usv_h"]))
        return rows

    def devices(self) -> List[HistoryDevice]:
        handle = self._live()
        rows = []

        def on_device(p, _context):
            d = p.contents
            rows.append(HistoryDevice(
                d.serial.decode("utf-8", "replace"), d.firmware.decode("utf-8", "replace"), d.intervals,
                utc(d.first_end) if d.intervals else None, utc(d.last_end) if d.intervals else None, d.dumps))

        self._check(native.history_devices(handle, native.DEVICE_CALLBACK(on_device), None))
        return rows

    def to_dataframe(self, device: Optional[str] = None, start: TimeLike = None, end: TimeLike = None):
        """The intervals as a pandas DataFrame (pandas is optional: this
        alone needs it)."""
        try:
            import pandas
        except ImportError as e:
            raise ImportError("mvprot: History.to_dataframe needs pandas (Debian package python3-pandas)") from e
        rows = self.intervals(device, start, end)
        columns = ["device", "start", "end", "seconds", "counts", "cpm", "usv_h"]
        return pandas.DataFrame([[getattr(r, c) for c in columns] for r in rows], columns=columns)
