# mvprot: the two everyday commands. Both install what the machine lacks.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: demo test build bench fuzz clean deps

deps:
	@scripts/ensure-deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# Builds the Release tool and shows the text report of a bundled sample.
demo: build
	build/bin/mvprot text samples/demo.dmp

# Builds the test configuration (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs every test through CTest.
test: deps
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)
	ctest --preset test -j $(JOBS)

clean:
	rm -rf build
