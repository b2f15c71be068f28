#!/usr/bin/env bash
# SQLite for the Windows build, from Debian: fetches the source package
# sqlite3 of this machine's own Debian release with apt-get source, through
# a sources list of its own in OUT (the system's apt configuration and lists
# are left untouched; apt checks the release's signature and the files'
# checksums as for any package), and builds SQLite's amalgamation from it
# (Debian's tcl runs the build's scripts):
#   scripts/sqlite-source.sh OUT
# leaves OUT/sqlite3.c, OUT/sqlite3.h and OUT/VERSION (the package's
# version). A second run with them present does nothing. Nothing of it is
# ever part of the source tree: OUT lies in a build folder.
set -euo pipefail
out=$1
if [ -s "$out/sqlite3.c" ] && [ -s "$out/sqlite3.h" ] && [ -s "$out/VERSION" ]; then exit 0; fi
for tool in apt-get dpkg-source tclsh make cc; do
  if ! command -v "$tool" >/dev/null; then
    echo "sqlite-source: $tool is missing (scripts/ensure-deps.sh required windows installs it)" >&2
    exit 1
  fi
done
rm -rf "$out"
mkdir -p "$out/apt/lists/partial" "$out/apt/cache/archives/partial" "$out/source" "$out/build"

# The deb-src entries: the machine's own Debian release (its suites, their
# updates and security suites), from the mirrors and with the keys of the
# system's own deb entries (one-line sources.list or deb822 .sources files).
. /etc/os-release
suite=${VERSION_CODENAME:?sqlite-source: /etc/os-release names no VERSION_CODENAME}
entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # deb [options] URI SUITE COMPONENT...
    awk -v s="$suite" '$1 == "deb" {
      i = 2; opts = ""
      if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
      uri = $i; dist = $(i + 1)
      if (dist == s || index(dist, s "-") == 1) print "deb-src" opts " " uri " " dist " main"
    }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Stanzas separated by blank lines; Types, URIs, Suites, Signed-By.
    awk -v s="$suite" 'function flush() {
        if (types ~ /(^| )deb( |$)/ && uris != "")
          for (n = split(suites, list, " "); n > 0; n--)
            if (list[n] == s || index(list[n], s "-") == 1)
              for (m = split(uris, u, " "); m > 0; m--)
                print "deb-src" (key != "" ? " [signed-by=" key "]" : "") " " u[m] " " list[n] " main"
        types = uris = suites = key = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
      /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); key = $0 }
      END { flush() }' "$f"
  done
}
entries | sort -u >"$out/apt/sources.list"
if [ ! -s "$out/apt/sources.list" ]; then
  echo "sqlite-source: the system's apt sources name no Debian mirror for $suite" >&2
  exit 1
fi
apt_options=(-o "Dir::Etc::SourceList=$out/apt/sources.list" -o "Dir::Etc::SourceParts=-"
  -o "Dir::State::Lists=$out/apt/lists" -o "Dir::Cache=$out/apt/cache")
apt-get "${apt_options[@]}" -qq update
(cd "$out/source" && apt-get "${apt_options[@]}" -qq source sqlite3 >/dev/null)
src=$(find "$out/source" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
if [ -z "$src" ] || [ ! -x "$src/configure" ]; then
  echo "sqlite-source: apt-get source sqlite3 left no source tree in $out/source" >&2
  exit 1
fi
# The amalgamation is a target of SQLite's own makefile; its generators are
# built with this machine's compiler, the amalgamation itself is plain C.
(cd "$out/build" && "$src/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) || {
  echo "sqlite-source: building the amalgamation failed; see $out/build/*.log" >&2
  exit 1
}
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version 2>/dev/null || basename "$src")
cp "$out/build/sqlite3.c" "$out/build/sqlite3.h" "$out/"
echo "$version" >"$out/VERSION"
echo "sqlite-source: SQLite $(cat "$src/VERSION") from Debian's sqlite3 $version in $out"
