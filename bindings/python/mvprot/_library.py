"""Finding libmvprot and declaring the functions of mvprot.h for ctypes."""

import ctypes
import glob
import os
import sys

MVPROT_LIBRARY = "MVPROT_LIBRARY"


def _candidates():
    """The library files to try, in order: MVPROT_LIBRARY, then beside the
    installed package, then the system's search path."""
    given = os.environ.get(MVPROT_LIBRARY)
    if given:
        return [given]
    here = os.path.dirname(os.path.abspath(__file__))
    found = []
    try:
        from . import _location  # written by cmake --install

        folder = os.path.normpath(os.path.join(here, _location.LIBRARY_DIR))
        if sys.platform == "win32":
            found.append(os.path.join(folder, "mvprot.dll"))
        else:
            found.extend(sorted(glob.glob(os.path.join(folder, "libmvprot.so*"))))
    except ImportError:
        pass
    found.append("mvprot.dll" if sys.platform == "win32" else "libmvprot.so")
    return found


def _load():
    errors = []
    for path in _candidates():
        try:
            return ctypes.CDLL(path)
        except OSError as e:
            errors.append("%s: %s" % (path, e))
    raise ImportError(
        "mvprot: cannot load libmvprot (set %s to the library's path): %s" % (MVPROT_LIBRARY, "; ".join(errors))
    )


lib = _load()

ROW_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_char_p, ctypes.c_void_p)


class DumpInfoStruct(ctypes.Structure):
    _fields_ = [
        ("status", ctypes.c_int32),
        ("message", ctypes.c_char_p),
        ("version_line", ctypes.c_char_p),
        ("firmware", ctypes.c_char_p),
        ("fw_tube", ctypes.c_char_p),
        ("device_type", ctypes.c_char_p),
        ("flags", ctypes.c_char_p),
        ("serial", ctypes.c_char_p),
        ("dump_date", ctypes.c_char_p),
        ("dump_time", ctypes.c_char_p),
        ("hw_info", ctypes.c_char_p),
        ("status_section", ctypes.c_char_p),
        ("cal_tube", ctypes.c_char_p),
        ("valid_bytes", ctypes.c_int32),
        ("interval_count", ctypes.c_uint32),
        ("event_count", ctypes.c_uint32),
        ("listing_cut", ctypes.c_int32),
    ]


class IntervalStruct(ctypes.Structure):
    _fields_ = [
        ("start", ctypes.c_int64),
        ("end", ctypes.c_int64),
        ("pulses", ctypes.c_uint64),
        ("seconds", ctypes.c_uint32),
        ("rate", ctypes.c_float),
    ]


class EventStruct(ctypes.Structure):
    _fields_ = [
        ("time", ctypes.c_int64),
        ("value", ctypes.c_uint32),
        ("intervals_before", ctypes.c_uint32),
        ("kind", ctypes.c_uint8),
        ("value2", ctypes.c_uint8),
        ("timed", ctypes.c_uint8),
    ]


class ImportCountsStruct(ctypes.Structure):
    _fields_ = [("added", ctypes.c_uint64), ("known", ctypes.c_uint64), ("conflicting", ctypes.c_uint64)]


class ImportResultStruct(ctypes.Structure):
    _fields_ = [
        ("dump_id", ctypes.c_int64),
        ("already_imported", ctypes.c_int32),
        ("status", ctypes.c_int32),
        ("intervals", ImportCountsStruct),
        ("events", ImportCountsStruct),
    ]


class DeviceStruct(ctypes.Structure):
    _fields_ = [
        ("serial", ctypes.c_char_p),
        ("firmware", ctypes.c_char_p),
        ("intervals", ctypes.c_uint64),
        ("first_end", ctypes.c_int64),
        ("last_end", ctypes.c_int64),
        ("dumps", ctypes.c_uint64),
    ]


DUMP_INFO_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.POINTER(DumpInfoStruct), ctypes.c_void_p)
INTERVAL_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.POINTER(IntervalStruct), ctypes.c_void_p)
EVENT_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.POINTER(EventStruct), ctypes.c_void_p)
DEVICE_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.POINTER(DeviceStruct), ctypes.c_void_p)


def _declare(name, result, *arguments):
    f = getattr(lib, name)
    f.restype = result
    f.argtypes = list(arguments)
    return f


I32 = ctypes.c_int32
I64P = ctypes.POINTER(ctypes.c_int64)
HANDLE = ctypes.c_void_p

run_report = _declare("mvprot_run_report", I32, ctypes.c_char_p, I32, ROW_CALLBACK, ctypes.c_void_p)
precheck = _declare("mvprot_precheck", I32, ctypes.c_char_p, ctypes.POINTER(I32), ctypes.POINTER(I32))
read_records = _declare(
    "mvprot_read_records", I32, ctypes.c_char_p, DUMP_INFO_CALLBACK, INTERVAL_CALLBACK, EVENT_CALLBACK, ctypes.c_void_p
)
history_open = _declare("mvprot_history_open", I32, ctypes.c_char_p, I32, ctypes.POINTER(HANDLE))
history_add = _declare(
    "mvprot_history_add", I32, HANDLE, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
    ctypes.POINTER(ImportResultStruct),
)
history_add_with_offset = _declare(
    "mvprot_history_add_with_offset", I32, HANDLE, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t, I32,
    ctypes.POINTER(ImportResultStruct),
)
history_export_range = _declare(
    "mvprot_history_export_range", I32, HANDLE, ctypes.c_char_p, I32, I32, I64P, I64P, ROW_CALLBACK, ctypes.c_void_p
)
history_remove = _declare("mvprot_history_remove", I32, HANDLE, I64P, ctypes.c_size_t)
history_set_offset = _declare("mvprot_history_set_offset", I32, HANDLE, ctypes.c_int64, I32)
history_devices = _declare("mvprot_history_devices", I32, HANDLE, DEVICE_CALLBACK, ctypes.c_void_p)
history_message = _declare("mvprot_history_message", ctypes.c_char_p, HANDLE)
history_close = _declare("mvprot_history_close", None, HANDLE)
