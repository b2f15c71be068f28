# mvprot: the two everyday commands (make demo, make test). Each installs
# what the machine lacks (scripts/ensure-deps.sh).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: demo test test-sanitized test-release test-windows lint build bench fuzz clean deps deps-build deps-lint deps-windows windows windows-suite format nuget

# Everything the tests need; the suites with extra packages (optional-*.txt)
# skip themselves where those cannot be installed.
deps:
	@scripts/ensure-deps.sh --optional required test lint

# Only what building the tool and the library needs.
deps-build:
	@scripts/ensure-deps.sh required

deps-lint:
	@scripts/ensure-deps.sh required test lint

build: deps-build
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) >/dev/null

# Builds the Release tool and shows the text report of a bundled sample.
demo: build
	build/bin/mvprot text samples/demo.dmp

# Everything CI checks: the lint, then every test in the sanitized build and
# in the Release build, and the Windows build's tests under Wine.
test: deps
	$(MAKE) --no-print-directory lint test-sanitized test-release test-windows

# Builds the test configuration (AddressSanitizer, UndefinedBehaviorSanitizer)
# in build/test and runs every test through CTest.
test-sanitized: deps
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)
	ctest --preset test -j $(JOBS)

# The same tests on the Release build in build/test-release (-O3, as users
# build it: the optimiser must not change a byte of a report), less the
# libFuzzer run, which builds its own configuration. The benchmarks are
# built (not run), so that make bench keeps building.
test-release: deps
	cmake --preset test-release >/dev/null
	cmake --build --preset test-release -j $(JOBS)
	ctest --preset test-release -j $(JOBS)

# clang-tidy (.clang-tidy) over the project's sources with the compile
# database of build/lint, and clang-format --dry-run -Werror over every C and
# C++ file.
lint: deps-lint
	cmake --preset lint >/dev/null
	scripts/lint.sh build/lint $(JOBS)

# Windows x64 (MinGW-w64): the tool, mvprot.dll and UnmanagedWrap.dll in
# build/windows, packed into build/windows/mvprot-windows-x64.zip, which is
# copied to dist/ (only here: no other build writes into the source tree).
deps-windows:
	@scripts/ensure-deps.sh required windows

windows: deps-windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	mkdir -p dist
	cp build/windows/mvprot-windows-x64.zip dist/mvprot-windows-x64.zip
	@echo "make windows: dist/mvprot-windows-x64.zip"

# The NuGet package Mvprot, dist/Mvprot.<version>.nupkg (the tool's version):
# UnmanagedWrap.dll for netstandard2.0, the Release build's libmvprot.so and
# the Windows build's mvprot.dll in their runtimes folders, the licence and
# the package's README. Needs the .NET SDK (dotnet).
nuget: build deps-windows
	@command -v dotnet >/dev/null || { echo "make nuget: the .NET SDK (dotnet) is not installed" >&2; exit 1; }
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS) --target mvprot_shared >/dev/null
	@version=$$(build/bin/mvprot --version | sed -n '1s/^mvprot //p'); \
	  cmake -DMODE=pack -DDOTNET=$$(command -v dotnet) -DVERSION=$$version -DWORK=$(CURDIR)/build/nuget \
	    -DOUT=$(CURDIR)/dist -DASSEMBLY_INFO=$(CURDIR)/build/bindings/AssemblyInfo.cs \
	    -DLINUX_LIB=$(CURDIR)/build/lib/libmvprot.so -DWINDOWS_DLL=$(CURDIR)/build/windows/bin/mvprot.dll \
	    -DREQUIRE_WINDOWS=ON -DCOMMIT=$$(git rev-parse HEAD 2>/dev/null) -P bindings/dotnet/nuget.cmake && \
	  echo "make nuget: dist/Mvprot.$$version.nupkg"

# The Windows build's tests under Wine (prefix in build/windows/wine), and
# its outputs against the Linux Release build's. Wine now and then loses a
# starting process (the test ends in a few milliseconds with no output at
# all), so the windows test preset runs a failed test once more; ctest prints
# both runs, and a test that fails twice fails the suite. The Linux suites
# run the same tests without a second chance. Skipped, saying so, where
# MinGW-w64 and Wine cannot be installed.
test-windows:
	@if scripts/ensure-deps.sh required test windows; then \
	  $(MAKE) --no-print-directory windows-suite; \
	else \
	  echo "test-windows: skipped: the packages of scripts/deps/windows.txt cannot be installed here"; \
	fi

windows-suite:
	cmake --preset test-release >/dev/null
	cmake --build --preset test-release -j $(JOBS) --target mvprot mvprot_compare_dumps mvprot_dll_host mvprot_make_binding_dumps mvprot_make_watch_dumps
	cmake --preset windows -DMVPROT_LINUX_BUILD=$(CURDIR)/build/test-release >/dev/null
	cmake --build --preset windows -j $(JOBS)
	@status=0; ctest --preset windows -j $(JOBS) || status=$$?; \
	  WINEPREFIX=$(CURDIR)/build/windows/wine wineserver -k 2>/dev/null; exit $$status

# Builds the fuzz targets with clang and libFuzzer (build/fuzz) and fuzzes
# each for FUZZ_SECONDS (default 180) with FUZZ_JOBS processes per target;
# new inputs and findings go to fuzz/findings/ (not in git).
FUZZ_SECONDS ?= 180
FUZZ_JOBS ?= 1
fuzz: deps
	fuzz/fuzz.sh run $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Builds the Release benchmarks (build/bench) and runs them: each report run
# of the largest and a typical dump against a memcpy of its report bytes,
# the history store, batches against a sync per file, then the whole tool on
# the largest dump under /usr/bin/time -v and against cat and /bin/true,
# then the instructions per run under callgrind; last the table of every
# target's ratio (bench/targets.sh), all measured in this one run.
bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	rm -f build/bench/targets.tsv
	MVPROT_TARGETS=$(CURDIR)/build/bench/targets.tsv build/bench/bin/mvprot_bench $(BENCH_ARGS)
	MVPROT_TARGETS=$(CURDIR)/build/bench/targets.tsv build/bench/bin/mvprot_history_bench
	MVPROT_TARGETS=$(CURDIR)/build/bench/targets.tsv build/bench/bin/mvprot_batch_bench
	MVPROT_TARGETS=$(CURDIR)/build/bench/targets.tsv bench/whole_process.sh build/bench
	bench/instructions.sh build/bench
	bench/targets.sh build/bench/targets.tsv

# Lays out every C and C++ source of the project by .clang-format.
format:
	git ls-files '*.c' '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
