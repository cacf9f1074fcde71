# Thin wrapper over CMake. `make demo` renders the default effect; `make test` runs
# every test; `make sanitize` runs them under the address, undefined-behaviour and
# thread sanitizers; `make fuzz-smoke` runs each fuzz target briefly. All install what
# is missing first.
BUILD ?= build
# The tree `make package` builds in; CI reuses its Release tree (build-release), whose engine is
# already built.
PACKAGE_BUILD ?= build-package
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps test-deps build test release-check sanitize fuzz-smoke demo bench package package-check clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Before the build: the Python package and the OBS source are configured only where their
# headers are. The Slurm cluster, the Python package, the editors, OBS and the studio (its
# HTTP library and headless Chromium) are what the whole suite drives.
test-deps:
	@bash scripts/install-deps.sh farm python editors live studio

# The optimised build users install from, with warnings as errors (CI; the tests run in
# the other trees).
release-check: test-deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVO_WERROR=ON
	cmake --build build-release -j $(JOBS)

sanitize: deps
	JOBS=$(JOBS) bash scripts/sanitize.sh asan tsan

fuzz-smoke: deps
	JOBS=$(JOBS) bash scripts/sanitize.sh fuzz

demo: build
	bash scripts/demo.sh $(BUILD)

# The Debian package (out/lumivo_*.deb) from a Release tree of its own; see scripts/make-package.sh.
package:
	JOBS=$(JOBS) PACKAGE_BUILD=$(PACKAGE_BUILD) bash scripts/make-package.sh

# Installs the package system-wide, uses every host from PATH, upgrades it to the next build's
# (the same sources with Debian revision 2), purges it: last in CI, since an install changes what
# the other checks find.
package-check:
	rm -f out/lumivo_*.deb
	JOBS=$(JOBS) PACKAGE_BUILD=$(PACKAGE_BUILD) LUMIVO_PACKAGE_RELEASE=1 bash scripts/make-package.sh
	JOBS=$(JOBS) PACKAGE_BUILD=$(PACKAGE_BUILD) LUMIVO_PACKAGE_RELEASE=2 bash scripts/make-package.sh
	bash tests/package/DebianPackageTest.sh out

bench: build
	$(BUILD)/bin/lumivo-bench --render-every 5

clean:
	rm -rf $(BUILD) build-package out
