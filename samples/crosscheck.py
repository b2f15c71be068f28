#!/usr/bin/env python3
"""Second, independent reading of the bundled sample dumps.

Decodes each sample with its own small decoder (written from the dump format,
not from the library) and prints the text report, the CSV table and the
pre-check line it expects; with --compare it diffs them against
samples/expected/NAME.txt, .csv and .check. It covers what the samples use:
both memory listings, both event sets, the built-in table and the
calibration items (header layouts D and F and the second table).

    samples/crosscheck.py --compare            # all samples, exit 1 on a difference
    samples/crosscheck.py samples/demo.dmp txt # one report on stdout
"""
import calendar
import difflib
import os
import re
import struct
import sys
import time

RCSID = "$Id: mvprotparse,v 1.27 2021/01/10 12:30:45 velmo Exp $"
HERE = os.path.dirname(os.path.abspath(__file__))


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def hexpairs(s):
    """Pairs of hex digits, least significant byte first."""
    v = 0
    for i in range(len(s) - 2, -1, -2):
        v = (v << 8) | int(s[i:i + 2], 16)
    return v & 0xFFFFFFFF


NSCDS_DEF = [(118, 0.0, 4442), (415, 3.0, 4442), (1418, 1.0, 5340), (4815, f32(1 / 3), 6363), (0, f32(0.1), 7541)]
NSCD = [(f32(2.235), "LND 712", [(0, 0.0, 5696)]), (f32(4.095), "LND 712", [(0, 0.0, 5360)]),
        (f32(5.295), "LND 712", [(0, 0.0, 6403)]),
        (f32(5.335), "LND 712", [(20, 46.0, 3377), (200, 6.0, 4298), (2000, f32(0.8), 5345), (20000, f32(1 / 7), 6830),
                                 (0, f32(1 / 21), 9457)]),
        (f32(5.375), "ZP 1401", [(396, 4.0, 4311), (1385, 1.0, 5797), (4910, 0.25, 6771), (0, f32(1 / 22), 7645)]),
        (f32(6.999), "LND 712", NSCDS_DEF)]
TUBES = {0x62: "N205", 0xB0: "LND 712", 0xB8: "ZP 1401"}
PI_OLD = [604800, 86400, 3600, 600, 60]
PI_NEW = [0, 604800, 259200, 86400, 43200, 7200, 3600, 1800, 600, 300, 120, 60, 30, 10]


class Report:
    def __init__(self, csv):
        self.csv = csv
        self.out = ["date;time;puls;interval[s];dH/dt[uSv/h];comment\r\n"] if csv else []
        self.rows = 0
        self.interval = 0

    def info(self, label, value):
        if not self.csv:
            self.out.append("%s: %s\r\n" % (label, value))

    def tsc(self, ts):
        t = time.gmtime(ts)
        return time.strftime("%d.%m.%Y;%H:%M:%S;" if self.csv else "%d.%m.%Y  %H:%M:%S ", t)

    def event(self, text):
        self.out.append((";;;;;" if self.csv else "\t\t      ") + text + "\r\n")

    def timed(self, ts, text):
        self.out.append(self.tsc(ts) + (";;;" if self.csv else " ") + text + "\r\n")

    def new_pi(self, d):
        if self.csv:
            return
        if d:
            self.out.append(" " * 22 + "Protocol interval now %u sec\r\n" % d)
        else:
            self.out.append(" " * 22 + "Protocol has been stopped\r\n")
        self.interval = d

    def record(self, ts, p, d, dr):
        if self.csv:
            line = "%s%d;%d;" % (self.tsc(ts), p, d)
            line += "NaN;\r\n" if dr < 0 else "%f;\r\n" % dr
        else:
            line = "%s %7d pulses in %7ds" % (self.tsc(ts), p, d)
            line += ", dH/dt = NaN\r\n" if dr < 0 else ", dH/dt = %11.6f uSv/h\r\n" % dr
        if dr >= 0:
            self.rows += 1
        self.out.append(line)


def decode(lines, rep):
    """Walks the sample's sections; returns None or the walk's message."""
    pos = 0

    def find(name):
        nonlocal pos
        while lines[pos] != name:
            pos += 1
        pos += 1

    def take():
        nonlocal pos
        pos += 1
        return lines[pos - 1]

    if not rep.csv:
        rep.out.append(RCSID + "\r\n")
    find("v")
    vline = take()
    rep.info("Dump info  ", vline)
    f = vline.split()
    number = re.match(r"[0-9.]+", f[1]).group(0)
    ver = f32(float(number))
    rep.info("Device fw  ", f[1])
    valid = 0
    if ver < 6.0195:
        for label in ("Tube in fw ", "Device type", "Dump date  ", "Dump time  ", "CPU/HW info"):
            rep.info(label, "N/A")
    else:
        suffix = f[1][len(number):]
        rep.info("Tube in fw ", {"C": "ZP 1401", "L": "LND 712", "N": "N205"}[suffix[0].upper()])
        rep.info("Device type", {"A": "Akku", "B": "Batt"}[suffix[1].upper()])
        rep.info("Flags      ", suffix[3:] if suffix[2] == "0" else suffix[2:])
        rest = f[2:]
        if ver < 6.9:
            rep.info("CPU/HW info", "N/A")
        elif ver < 7.0215:
            rep.info("CPU/HW info", rest[0])
            rest = rest[1:]
        rep.info("Device S/N ", rest[0])
        valid = int(rest[1], 16) & 0xFFFF
        rep.info("Dump date  ", rest[2])
        rep.info("Dump time  ", rest[3])
    if ver > 7.0215:
        find("h")
        rep.info("CPU/HW info", take())
    if ver > 7.0225:
        find("s")
        rep.info("StatC      ", take())
    else:
        rep.info("StatC      ", "N/A")

    scale, adjust, tables, conv = 64, 0, [[], []], None
    if ver <= 6.0115:
        for fw_max, tube, segs in NSCD:
            if fw_max >= ver:
                conv = segs
                rep.info("Tube in cal", tube)
                break
    else:
        find("c")
        h = take()
        if h.startswith("MIRVALDETIX"):
            h = take()
        v = h.split()
        if 6.0805 < ver < 6.9:                      # layout D
            tube, count, mask = int(v[0], 16), int(v[1], 16), int(v[2], 16)
        elif ver > 7.0005:                          # layout F
            tube, count, mask = int(v[0], 16), int(v[2], 16), int(v[3], 16)
            a = int(v[4], 16)
            adjust = -(a & 0x7F) if a > 0x7F else a
            scale = 512
        else:
            raise SystemExit("crosscheck: header layout of firmware %s not covered" % ver)
        rep.info("Tube in cal", TUBES.get(tube, "unknown"))

        def cdis(n, mask):
            items = []
            for _ in range(n):
                l = take()
                items.append((hexpairs(l[0:8]), hexpairs(l[16:20]), hexpairs(l[12:16]), hexpairs(l[8:12]), mask & 1))
                mask >>= 1
            return items
        tables[0] = cdis(count, mask)
        if ver > 7.08:
            v = take().split()
            tables[1] = cdis(int(v[2], 16), int(v[3], 16))

    # Memory image.
    find("b")
    assert take() == "MIRVALDETIX Protokoll"
    P = []
    if ver < 6.0055:
        assert take() == ""
        mem = []
        addr, limit = 0, 0x800
        while addr < limit:
            l = take()
            assert len(l) == 52 and int(l[0:4], 16) == addr
            bs = [int(l[5 + 3 * k:7 + 3 * k], 16) for k in range(16)]
            if addr == 0:
                sn = l[11:13] + l[8:10] + l[5:7]
                if not 6240 <= int(sn) <= 150000:
                    rep.event("data error 1,0") if rep.csv else rep.out.append("data error 1,0\r\n")
                rep.info("Device S/N ", sn)
            if addr == 0x20:
                limit = bs[1] * 256 + bs[0]
                flags = (1 if bs[6] == 0x5A else 0) + (2 if bs[7] == 0x5A else 0)
                assert bs[6] in (0x5A, 0xA5, 0xFF) and bs[7] in (0x5A, 0xA5, 0xFF)
                rep.info("Flags      ", str(flags))
            if addr >= 0x100:
                P += bs
            addr += 16
        valid = limit - 0x100
    else:
        listed = 0
        while listed < valid:
            l = take()
            bs = [int(l[2 * k:2 * k + 2], 16) for k in range(32)]
            assert len(l) == 66 and sum(bs) & 0xFF == int(l[64:66], 16)
            P += bs
            listed += 32
    rep.info("Valid bytes", valid)

    # Events.
    def rate(n, d, active):
        R = (scale * n + d // 2) // d
        if ver < 6.0115:
            i = 0
            while conv[i][0] != 0 and R >= conv[i][0]:
                i += 1
            x = (R & 0xFFFFFFFF) - (conv[i - 1][0] if i else 0)
            return f32(((conv[i][1] * f32(x) + conv[i][2]) * f32(R)) / 655360.0)
        for upper, gain, denom, dtime, fine in tables[active]:
            if upper >= R:
                div = (denom - ((dtime * R) >> (16 if fine else 8))) & 0xFFFFFFFF
                if div == 0:
                    return -1.0
                q = ((gain << 16) * R) // div
                return f32((q * 1.52587890625e-05) * (adjust * 0.015625 + 1.0))
        return -1.0

    ts, pi, pending, carried, active, i = 0, 0, -1, 0, 0, 0

    def bcd(b):
        return (b >> 4) * 10 + (b & 15)

    def stamp(n):
        nonlocal ts, i
        b = P[i:i + n]
        sec = bcd(b[0]) if n == 6 else 0
        mi, hh, dd, mo, yy = (bcd(x) for x in b[n - 5:n])
        year = 1900 + bcd(b[n - 1]) + (100 if b[n - 1] < 0x70 else 0)
        assert sec < 60 and mi < 60 and hh < 24 and 1 <= dd <= 31 and 1 <= mo <= 12
        ts = calendar.timegm((year, mo, dd, hh, mi, sec, 0, 0, 0))
        rep.timed(ts, "New timestamp")
        i += n

    def oob(unit):
        nonlocal pending, i
        pending = (P[i] + 256 * P[i + 1]) * unit
        rep.timed(ts + pending, "OOB protocol interval of %u sec" % pending)
        i += 2

    older = ver < 5.99
    while i < valid:
        v = P[i]
        i += 1
        if v < 0xF0:
            w = v * 256 + P[i]
            i += 1
            n = (w & 0x7FF) << (w >> 11)
            if pi == 0:
                return "parse_prot: protocol interval undefined"
            if pending == 0:
                carried += n
                pending = -1
                continue
            d = pending if pending != -1 else pi
            pending = -1
            ts += d
            n += carried
            carried = 0
            rep.record(ts, n, d, rate(n, d, active))
        elif older:
            if v <= 0xF4:
                pi = PI_OLD[v - 0xF0]
                rep.new_pi(pi)
            elif v == 0xFC:
                rep.event("dH/dt overflowed")
            elif v == 0xFE:
                stamp(5)
            elif v == 0xFF:
                oob(60)
            else:
                raise SystemExit("crosscheck: bad code %02X" % v)
        elif v == 0xFA and ver < 7.0005:
            rep.event("dH/dt overflowed")
        elif v > 0xF8:
            if v & 1:
                rep.event("dH/dt overflowed")
            if v & 2:
                rep.event("H alarm fired")
            if v & 4:
                rep.event("dH/dt alarm fired")
        else:
            vn = P[i]
            i += 1
            if v == 0xF8 and ver >= 6.9:
                i += (vn - 1) & 0xFF
            elif v != 0xF5:
                raise SystemExit("crosscheck: bad code %02X" % v)
            elif vn <= 0x0C and ver < 7.0005:
                pi = PI_NEW[vn + 1]
                rep.new_pi(pi)
            elif vn <= 0x0D and ver >= 7.0005:
                pi = PI_NEW[vn]
                rep.new_pi(pi)
            elif vn == 0xEE:
                oob(10)
            elif vn == 0xEF and ver < 7.0005:
                stamp(5)
            elif vn == 0xED and ver >= 7.0005:
                stamp(6)
            elif vn & 0xEA == 0xEA and ver > 7.08:
                rep.event("CDS changed: %u" % (vn - 0xEA))
                active = 0 if vn == 0xEA else 1
            else:
                raise SystemExit("crosscheck: event code %02x not covered" % vn)
    return None


def reports(path):
    with open(path, "rb") as fh:
        lines = fh.read().decode("latin-1").replace("\r", "").split("\n")
    out = {}
    for kind, csv in (("txt", False), ("csv", True), ("check", False)):
        rep = Report(csv)
        msg = decode(lines, rep)
        text = "".join(rep.out) + ("" if msg is None else "Error: %s\r\n" % msg)
        if kind == "check":
            status = 0 if msg is None else 1
            text = '{"status": %d, "rows": %d, "interval": %d}\n' % (status, rep.rows, rep.interval)
        out[kind] = text
    return out


def main(argv):
    if len(argv) == 3:
        sys.stdout.write(reports(argv[1])[argv[2]])
        return 0
    failed = 0
    for name in ("fw550", "fw650", "demo"):
        got = reports(os.path.join(HERE, name + ".dmp"))
        for kind in ("txt", "csv", "check"):
            path = os.path.join(HERE, "expected", "%s.%s" % (name, kind))
            with open(path, "rb") as fh:
                want = fh.read().decode("latin-1")
            if want != got[kind]:
                failed = 1
                sys.stdout.writelines(difflib.unified_diff(want.splitlines(True), got[kind].splitlines(True),
                                                           path, "crosscheck"))
            else:
                print("%s: same" % path)
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv))
