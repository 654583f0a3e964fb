# One build for the three parts: ui/ (Vite), host/ and server/ (CMake + Ninja).
# Build settings fixed into the program; override on the command line, e.g.
#   make build VELLIQ_BACKEND_URL=https://project.example.co VELLIQ_PUBLISHABLE_KEY=sb_publishable_...
VELLIQ_BACKEND_URL     ?= http://127.0.0.1:54321
VELLIQ_PUBLISHABLE_KEY ?= sb_publishable_velliq_local_development
VELLIQ_SITE_URL        ?= https://velliq.app
export VELLIQ_BACKEND_URL VELLIQ_PUBLISHABLE_KEY VELLIQ_SITE_URL

BUILD     := build
CMAKE_DIR := $(BUILD)/cmake
BIN       := $(BUILD)/bin

CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLIQ_BACKEND_URL=$(VELLIQ_BACKEND_URL) \
  -DVELLIQ_PUBLISHABLE_KEY=$(VELLIQ_PUBLISHABLE_KEY) \
  -DVELLIQ_SITE_URL=$(VELLIQ_SITE_URL)
ifneq ($(shell command -v ccache 2>/dev/null),)
# Paths relative to the checkout, so a fresh clone in another folder still hits the cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
endif

.PHONY: all setup build ui native run web test bench lint fuzz clean install package screenshots \
        test-ui-unit test-native test-server test-server-asan test-host-e2e test-ui-browser test-ui-desktop

all: build

setup:
	@scripts/setup.sh

# The interface layer first: the host embeds its output.
ui: setup
	npm run --silent build:ui

native: ui
	cmake -S . -B $(CMAKE_DIR) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(CMAKE_DIR)

build: native

run: build
	@scripts/run.sh

web: build
	@scripts/web.sh

# Every suite, fast to slow; the first red suite stops the run.
test: build
	$(MAKE) --no-print-directory test-ui-unit test-native test-server test-host-e2e test-ui-browser test-ui-desktop

test-ui-unit:
	npm run --silent test:ui-unit

test-native:
	ctest --test-dir $(CMAKE_DIR) --output-on-failure

test-server:
	scripts/run-suite.sh server server/tests

# The server tests that stress buffers and lifetimes, against a build of the
# backend under AddressSanitizer (any report fails them).
ASAN_DIR := $(BUILD)/asan
ASAN_TESTS ?= server/tests/slow-subscriber.test.mjs server/tests/hostile-input.test.mjs server/tests/connection-limits.test.mjs
test-server-asan: setup
	cmake -S . -B $(ASAN_DIR) $(CMAKE_FLAGS) -DVELLIQ_PARTS=server -DVELLIQ_SERVER_ASAN=ON >/dev/null
	cmake --build $(ASAN_DIR) --target velliq-server
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 VELLIQ_SERVER_BINARY=$(CURDIR)/$(ASAN_DIR)/bin/velliq-server \
	  node --test --test-concurrency=1 --test-reporter=spec $(ASAN_TESTS)

test-host-e2e:
	scripts/run-suite.sh host-e2e host/tests/e2e

test-ui-browser:
	scripts/run-suite.sh ui-browser ui/tests/browser

test-ui-desktop:
	scripts/run-suite.sh ui-desktop ui/tests/desktop

screenshots: build
	@scripts/screenshots.sh

# The desktop program, its menu entry, icons and metainfo under $(DESTDIR)$(PREFIX).
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(CMAKE_DIR) --component desktop --prefix "$(PREFIX)" --strip

# Debian packages of the desktop program and the backend (Release build) in
# build/packages, then installed into a throw-away root and started.
package: ui
	@scripts/package.sh

bench: build
	@scripts/bench.sh

lint: setup
	@scripts/lint.sh

fuzz: setup
	@scripts/fuzz.sh

clean:
	rm -rf $(BUILD)
