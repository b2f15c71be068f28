"""The reports and the records of one dump."""

import ctypes
import datetime
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

from . import _library as native

_KINDS = {"csv": 0, "text": 1}
EVENT_KINDS = (
    "overflow",
    "dose_alarm",
    "dose_rate_alarm",
    "interval_change",
    "out_of_band",
    "timestamp",
    "calibration_set",
    "data_error",
)


def utc(seconds: int) -> datetime.datetime:
    """Seconds since 1970-01-01 00:00:00 as an aware datetime in UTC."""
    return datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(seconds=seconds)


def _dump_text(data) -> bytes:
    if isinstance(data, str):
        raise TypeError("mvprot: a dump is bytes (as read from the file), not str")
    return bytes(data)


def report(data: bytes, kind: str = "text") -> Tuple[int, str]:
    """Runs the text report ("text") or the CSV table ("csv") of the dump's
    bytes. Returns (status, text): status 0 decoded to the end, 1 stopped, 2
    or 3 an overflow; the text is the report's bytes one character each
    (Latin-1), so that text.encode("latin-1") gives them exactly. Reading
    stops at a NUL byte, as the C interface's does."""
    if kind not in _KINDS:
        raise ValueError('mvprot.report: kind is "text" or "csv", not %r' % (kind,))
    pieces = []

    def on_text(text, _context):
        pieces.append(text)
        return 0

    status = native.run_report(_dump_text(data), _KINDS[kind], native.ROW_CALLBACK(on_text), None)
    if status < 0:
        raise MemoryError("mvprot.report: the report state could not be allocated")
    return status, b"".join(pieces).decode("latin-1")


def precheck(data: bytes) -> Tuple[int, int, int]:
    """The pre-check: (status, data rows with a dose rate, the protocol
    interval in seconds announced last)."""
    rows, interval = native.I32(0), native.I32(0)
    status = native.precheck(_dump_text(data), ctypes.byref(rows), ctypes.byref(interval))
    if status < 0:
        raise MemoryError("mvprot.precheck: the report state could not be allocated")
    return status, rows.value, interval.value


@dataclass
class DumpInfo:
    """What the dump says about the device; None for items the decoder never
    reported (it stopped before). Texts are the dump's bytes one character
    each (Latin-1)."""

    status: int
    message: Optional[str]
    version_line: Optional[str]
    firmware: Optional[str]
    fw_tube: Optional[str]
    device_type: Optional[str]
    flags: Optional[str]
    serial: Optional[str]
    dump_date: Optional[str]
    dump_time: Optional[str]
    hw_info: Optional[str]
    status_section: Optional[str]
    cal_tube: Optional[str]
    valid_bytes: Optional[int]
    # True when the memory listing ended early (a download cut short): the
    # records are those of the valid_bytes protocol bytes that arrived.
    listing_cut: bool = False


@dataclass
class Interval:
    """Pulses counted in the seconds before end; times are the device's
    clock readings taken as UTC, as in the reports."""

    start: datetime.datetime
    end: datetime.datetime
    pulses: int
    seconds: int
    rate: Optional[float]  # uSv/h; None where the decoder gave none


@dataclass
class Event:
    kind: str  # one of EVENT_KINDS
    time: Optional[datetime.datetime]  # None where no time was known yet
    value: int
    value2: int
    intervals_before: int


@dataclass
class Records:
    info: DumpInfo
    intervals: List[Interval] = field(default_factory=list)
    events: List[Event] = field(default_factory=list)


def _text(b: Optional[bytes]) -> Optional[str]:
    return None if b is None else b.decode("latin-1")


def read_records(data: bytes) -> Records:
    """The dump's device information, intervals and events in protocol
    order; a dump that stopped gives what decoded before the fault."""
    got = {}
    intervals, events = [], []

    def on_info(p, _context):
        i = p.contents
        got["info"] = DumpInfo(
            i.status, _text(i.message), _text(i.version_line), _text(i.firmware), _text(i.fw_tube),
            _text(i.device_type), _text(i.flags), _text(i.serial), _text(i.dump_date), _text(i.dump_time),
            _text(i.hw_info), _text(i.status_section), _text(i.cal_tube),
            None if i.valid_bytes < 0 else i.valid_bytes, i.listing_cut != 0,
        )

    def on_interval(p, _context):
        i = p.contents
        intervals.append(Interval(utc(i.start), utc(i.end), i.pulses, i.seconds, None if i.rate < 0 else i.rate))

    def on_event(p, _context):
        e = p.contents
        kind = EVENT_KINDS[e.kind] if e.kind < len(EVENT_KINDS) else str(e.kind)
        events.append(Event(kind, utc(e.time) if e.timed else None, e.value, e.value2, e.intervals_before))

    status = native.read_records(
        _dump_text(data), native.DUMP_INFO_CALLBACK(on_info), native.INTERVAL_CALLBACK(on_interval),
        native.EVENT_CALLBACK(on_event), None,
    )
    if status < 0 or "info" not in got:
        raise MemoryError("mvprot.read_records: the records could not be allocated")
    return Records(got["info"], intervals, events)
