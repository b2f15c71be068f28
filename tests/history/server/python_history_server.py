"""The Python package opens a history on the test server with the same URI
a user gives the tool; argv: the server's folder, a dump file, a scratch
file name. Exit 0 when all holds, 77 when no server was started."""
import os
import subprocess
import sys

import mvprot

folder, dump, scratch = sys.argv[1:4]
if not os.path.exists(os.path.join(folder, "uri")):
    print("skipped: no test server")
    sys.exit(77)
uri = open(os.path.join(folder, "uri")).read().strip()
os.environ["PGPASSFILE"] = os.path.join(folder, "pgpass")
# The default schema, which the C interface's test uses too, starts empty.
subprocess.run(["psql", uri, "-q", "-c", "SET client_min_messages = warning",
                "-c", "DROP SCHEMA IF EXISTS mvprot CASCADE"], check=True)
data = open(dump, "rb").read()
if os.path.exists(scratch):
    os.remove(scratch)
exports = []
for store in (uri, scratch):
    with mvprot.History(store) as h:
        # A second run finds the dump imported already: the export is the same.
        h.add("dump.dmp", data)
        exports.append((h.export_bytes(), h.export_bytes(format="ndjson", events=True)))
assert exports[0] == exports[1] and exports[0][0], "the server's export differs from the file's"
# A second dump, an offset and a removal: after each, the same history.
other = open(os.path.join(os.path.dirname(dump), "demo.dmp"), "rb").read()
steps = []
for store in (uri, scratch):
    with mvprot.History(store) as h:
        before = h.export_bytes(format="ndjson")
        second = h.add("demo.dmp", other).dump_id
        h.set_offset(second, 3600)
        after_offset = h.export_bytes(format="ndjson", events=True)
        h.remove(second)
        assert h.export_bytes(format="ndjson") == before, store + ": remove left the second dump's rows"
        steps.append((second, after_offset))
        try:
            h.remove(second)
            raise AssertionError("a removed dump removed again")
        except mvprot.HistoryError as e:
            assert e.exit_code == 66, e
assert steps[0] == steps[1], "the server's history differs from the file's after set_offset and remove"
try:
    mvprot.History("postgresql://u:hush-hush@127.0.0.1:1/db", create=False)
    raise AssertionError("a server on port 1 opened")
except mvprot.HistoryError as e:
    assert "hush-hush" not in str(e) and "postgresql://u@127.0.0.1:1/db" in str(e), str(e)
print("ok")
