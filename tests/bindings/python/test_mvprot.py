"""Tests of the mvprot package against the tool: the golden reports of the
samples, the C++ records of the bindings' dumps, and the history exports
that the tool wrote for the same dumps (byte for byte).

Environment: MVPROT_LIBRARY (the library), MVPROT_TEST_SAMPLES (samples/),
MVPROT_TEST_DUMPS (the dumps of make_dumps), MVPROT_TEST_EXPECTED (the
folder of history_exports.sh)."""

import datetime
import json
import os
import struct
import tempfile
import unittest

import mvprot

SAMPLES = os.environ.get("MVPROT_TEST_SAMPLES", "")
DUMPS = os.environ.get("MVPROT_TEST_DUMPS", "")
EXPECTED = os.environ.get("MVPROT_TEST_EXPECTED", "")
UTC = datetime.timezone.utc


def read(path):
    with open(path, "rb") as f:
        return f.read()


def dump_names():
    with open(os.path.join(DUMPS, "records.list"), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


class Reports(unittest.TestCase):
    def test_the_samples_give_their_golden_reports(self):
        names = sorted(n[:-4] for n in os.listdir(SAMPLES) if n.endswith(".dmp"))
        self.assertTrue(names)
        for name in names:
            with self.subTest(name=name):
                data = read(os.path.join(SAMPLES, name + ".dmp"))
                golden = os.path.join(SAMPLES, "expected", name)
                status, text = mvprot.report(data)
                self.assertEqual(text.encode("latin-1"), read(golden + ".txt"))
                status_csv, csv = mvprot.report(data, kind="csv")
                self.assertEqual(csv.encode("latin-1"), read(golden + ".csv"))
                self.assertEqual(status, status_csv)
                check = json.loads(read(golden + ".check"))
                self.assertEqual(mvprot.precheck(data), (check["status"], check["rows"], check["interval"]))

    def test_the_empty_dump_and_wrong_arguments(self):
        self.assertEqual(mvprot.report(b"")[0], 1)
        self.assertTrue(mvprot.report(b"", "csv")[1].startswith("date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n"))
        self.assertEqual(mvprot.precheck(b""), (1, 0, 0))
        with self.assertRaises(ValueError):
            mvprot.report(b"", kind="html")
        with self.assertRaises(TypeError):
            mvprot.report("a text, not bytes")


class RecordsMatchTheCxxRecords(unittest.TestCase):
    """NAME.records of make_dumps: the C++ records of each dump as text."""

    def test_every_dump(self):
        names = dump_names()
        self.assertGreater(len(names), 5)
        for name in names:
            with self.subTest(name=name):
                r = mvprot.read_records(read(os.path.join(DUMPS, name + ".dmp")))
                self.assertEqual(self.as_lines(r), read(os.path.join(DUMPS, name + ".records")).split(b"\n")[:-1])

    @staticmethod
    def as_lines(r):
        def text(t):
            return b"-" if t is None else t.encode("latin-1")

        def seconds(t):
            return int((t - datetime.datetime(1970, 1, 1, tzinfo=UTC)).total_seconds())

        info = r.info
        lines = [b"status %d" % info.status, b"message " + text(info.message)]
        for item in ("version_line", "firmware", "fw_tube", "device_type", "flags", "serial", "dump_date",
                     "dump_time", "hw_info", "status_section", "cal_tube"):
            lines.append(b"device " + item.encode() + b" " + text(getattr(info, item)))
        lines.append(b"valid_bytes %d" % (-1 if info.valid_bytes is None else info.valid_bytes))
        lines.append(b"listing_cut %d" % info.listing_cut)
        # In protocol order: each event after the intervals before it.
        events = iter(r.events)
        pending = next(events, None)
        for n, i in enumerate(r.intervals + [None]):
            while pending is not None and pending.intervals_before == n:
                kind = mvprot.EVENT_KINDS.index(pending.kind)
                timed = pending.time is not None
                lines.append(b"event %d %d %d %d %d %d" % (kind, timed, seconds(pending.time) if timed else 0,
                                                          pending.value, pending.value2, pending.intervals_before))
                pending = next(events, None)
            if i is None:
                break
            rate = struct.unpack("<I", struct.pack("<f", -1.0 if i.rate is None else i.rate))[0]
            lines.append(b"interval %d %d %d %d %08x" % (seconds(i.start), seconds(i.end), i.seconds, i.pulses, rate))
        return lines


class HistoryMatchesTheTool(unittest.TestCase):
    """The dumps of records.list imported in its order give the exports that
    the tool wrote for them."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.db = os.path.join(cls.dir.name, "python.db")
        with mvprot.History(cls.db) as h:
            for name in dump_names():
                r = h.add(os.path.join(DUMPS, name + ".dmp"))
                assert 0 <= r.status <= 3

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def expected(self, name):
        return read(os.path.join(EXPECTED, name))

    def test_exports(self):
        with mvprot.History(self.db, create=False) as h:
            self.assertEqual(h.export_bytes("csv"), self.expected("csv"))
            self.assertEqual(h.export_bytes("ndjson"), self.expected("ndjson"))
            self.assertEqual(h.export("csv", events=True).encode(), self.expected("csv-events"))
            self.assertEqual(h.export_bytes("ndjson", events=True), self.expected("ndjson-events"))
            self.assertEqual(
                h.export_bytes("ndjson", start=datetime.datetime(2021, 3, 1, 6, 0),
                               end=datetime.datetime(2021, 11, 3, 8, 0, tzinfo=UTC)),
                self.expected("range.ndjson"))
            serials = [d.serial for d in h.devices()]
            self.assertEqual("".join(s + "\n" for s in serials).encode(), self.expected("devices"))
            for n, serial in enumerate(serials, 1):
                self.assertEqual(h.export_bytes("csv", device=serial), self.expected("device-%d.csv" % n))

    def test_offset_then_remove_as_the_tool(self):
        # The tool set dump 1's memory to +01:30, then removed dumps 2 and 3,
        # on a copy of its store.
        with mvprot.History(os.path.join(self.dir.name, "changed.db")) as h:
            for name in dump_names():
                h.add(os.path.join(DUMPS, name + ".dmp"))
            h.set_offset(1, 5400)
            self.assertEqual(h.export_bytes("ndjson"), self.expected("offset.ndjson"))
            h.remove(2, 3)
            self.assertEqual(h.export_bytes("ndjson"), self.expected("removed.ndjson"))

    def test_intervals_are_the_csv_rows(self):
        with mvprot.History(self.db) as h:
            rows = self.expected("csv").decode().splitlines()[1:]
            got = h.intervals()
            self.assertEqual(len(got), len(rows))
            first = rows[0].split(",")
            self.assertEqual(got[0].device, first[0])
            self.assertEqual(got[0].end.strftime("%Y-%m-%dT%H:%M:%SZ"), first[2])
            self.assertEqual((got[0].seconds, got[0].counts), (int(first[3]), int(first[4])))
            # A range: each interval lies wholly within it; a date alone as
            # the end takes in that whole day.
            day = h.intervals(start=datetime.date(2021, 3, 1), end=datetime.date(2021, 3, 1))
            self.assertTrue(day)
            for i in day:
                self.assertGreaterEqual(i.start, datetime.datetime(2021, 3, 1, tzinfo=UTC))
                self.assertLessEqual(i.end, datetime.datetime(2021, 3, 2, tzinfo=UTC))
            self.assertEqual(len(h.intervals(device=got[0].device)),
                             sum(1 for r in rows if r.split(",")[0] == got[0].device))

    def test_to_dataframe(self):
        try:
            import pandas  # noqa: F401
        except ImportError:
            self.skipTest("pandas is not installed (optional)")
        with mvprot.History(self.db) as h:
            frame = h.to_dataframe()
            self.assertEqual(len(frame), len(h.intervals()))
            self.assertEqual(list(frame.columns), ["device", "start", "end", "seconds", "counts", "cpm", "usv_h"])


class HistoryFaults(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_refused_files_and_their_exit_codes(self):
        with self.assertRaises(mvprot.HistoryError) as e:
            mvprot.History(self.path("missing.db"), create=False)
        self.assertEqual(e.exception.exit_code, 66)
        self.assertIn("missing.db", str(e.exception))
        self.assertFalse(os.path.exists(self.path("missing.db")))

        with open(self.path("table.csv"), "wb") as f:
            f.write(b"date;time;puls\r\n")
        with self.assertRaises(mvprot.HistoryError) as e:
            mvprot.History(self.path("table.csv"))
        self.assertEqual(e.exception.exit_code, 65)
        self.assertEqual(read(self.path("table.csv")), b"date;time;puls\r\n")

    def test_imports_and_their_faults(self):
        dump = read(os.path.join(SAMPLES, "demo.dmp"))
        with mvprot.History(self.path("h.db")) as h:
            first = h.add("demo.dmp", data=dump)
            self.assertEqual((first.dump_id, first.already_imported, first.status), (1, False, 0))
            self.assertEqual((first.intervals.added, first.intervals.known), (293, 0))
            again = h.add("copy.dmp", data=dump)
            self.assertEqual((again.dump_id, again.already_imported, again.intervals.added), (1, True, 0))
            with self.assertRaises(mvprot.HistoryError) as e:
                h.add("nul.dmp", data=b"v\r\n\0x")
            self.assertEqual(e.exception.exit_code, 65)
            self.assertIn("nul.dmp: NUL byte at offset 3", e.exception.message)
            with self.assertRaises(mvprot.HistoryError) as e:
                h.export(device="nobody")
            self.assertEqual(e.exception.exit_code, 66)
            with self.assertRaises(mvprot.HistoryError) as e:
                h.export(start=datetime.datetime(2022, 1, 1), end=datetime.datetime(2021, 1, 1))
            self.assertEqual(e.exception.exit_code, 64)
            with self.assertRaises(TypeError):
                h.add("x.dmp", data="text")
            # An input without a version line is no dump: not stored.
            with self.assertRaises(mvprot.HistoryError) as e:
                h.add("empty.dmp", data=b"")
            self.assertEqual(e.exception.exit_code, 65)
            self.assertIn("empty.dmp: not a dump", e.exception.message)
            # A clock offset of +01:00: the store keeps true UTC, an hour earlier.
            with mvprot.History(self.path("offset.db")) as o:
                o.add("demo.dmp", data=dump, clock_offset=3600)
                self.assertEqual(o.intervals()[0].end, h.intervals()[0].end - datetime.timedelta(hours=1))
        with self.assertRaises(ValueError):
            h.export()
        with mvprot.History(self.path("h.db"), create=False) as reader:
            with self.assertRaises(mvprot.HistoryError) as e:
                reader.add("other.dmp", data=dump + b"\r\n")
            self.assertEqual(e.exception.exit_code, 73)
            for change in (lambda: reader.remove(1), lambda: reader.set_offset(1, 3600)):
                with self.assertRaises(mvprot.HistoryError) as e:
                    change()
                self.assertEqual(e.exception.exit_code, 73)

    def test_remove_and_offset_faults(self):
        dump = read(os.path.join(SAMPLES, "demo.dmp"))
        with mvprot.History(self.path("h.db")) as h:
            first = h.add("demo.dmp", data=dump)
            # The tool's exit codes: 66 for an unknown dump (then nothing is
            # removed), 64 for a wrong argument; numbers that ctypes would
            # cut to their low bits are refused, not cut.
            cases = [
                (lambda: h.remove(first.dump_id, 99), 66),
                (lambda: h.remove(), 64),
                (lambda: h.remove(0), 64),
                (lambda: h.remove(2**64 + first.dump_id), 64),
                (lambda: h.set_offset(99, 3600), 66),
                (lambda: h.set_offset(first.dump_id, 61), 64),
                (lambda: h.set_offset(first.dump_id, 86400), 64),
                (lambda: h.set_offset(first.dump_id, 2**32 + 3600), 64),
            ]
            for n, (call, code) in enumerate(cases):
                with self.subTest(case=n), self.assertRaises(mvprot.HistoryError) as e:
                    call()
                self.assertEqual(e.exception.exit_code, code)
            with self.assertRaises(TypeError):
                h.set_offset(first.dump_id, 3600.0)
            self.assertTrue(h.add("copy.dmp", data=dump).already_imported)
            end = h.intervals()[0].end
            h.set_offset(first.dump_id, -3600)
            self.assertEqual(h.intervals()[0].end, end + datetime.timedelta(hours=1))
            h.remove(first.dump_id)
            self.assertEqual((h.intervals(), h.devices()), ([], []))
            self.assertFalse(h.add("copy.dmp", data=dump).already_imported)


if __name__ == "__main__":
    unittest.main()
