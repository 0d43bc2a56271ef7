# Quorvan's Bar: the everyday commands.
#   make test          install what is missing, build into build/ and
#                      build-windows/, run every test (the Windows ones
#                      under wine, after the Linux ones) but the chaos runs
#   make test-chaos    the chaos runs of linked boards (kills at random)
#   make windows       cross-build for Windows into build-windows/ (mingw-w64)
#   make demo          build, lay out a demo LORD directory, start a bar session
#                      on node 1 in this terminal (make demo NODE=2 for node 2)
#   make serve         build, lay out the demo LORD directory, start a BBS front
#                      on 127.0.0.1:2323 (make serve PORT=N): telnet to it
#   make link-demo     build, start a broker on loopback and two demo boards, each
#                      with its BBS front (127.0.0.1:2323 and :2324) and its link:
#                      telnet to both and chat across the boards; Ctrl-C stops all
#   make hint          build and start QUORBAR with no argument (the hint screen)
#   make install       build the programs as they ship (into build-release/) and
#                      install them: PREFIX (default /usr/local), DESTDIR
#   make package       the same build as a Debian package, build-release/*.deb
#   make bench         build and run the benchmarks (not part of make test);
#                      make bench QUICK=1 for a quick look
#   make test-asan     build into build-asan/ with AddressSanitizer and UBSan,
#                      run every test there; any sanitizer report fails the run
# Each installs the packages it needs that are missing: the build's for
# demo and hint; the package build's too for install and package; the
# tests' too for test and bench; the Windows build's for windows and test;
# clang and its runtime too for test-asan and fuzz.

BUILD    ?= build
NODE     ?= 1
PORT     ?= 2323
JOBS     := $(shell nproc 2>/dev/null || echo 2)
# What the build needs (the compiler, and the libraries the configured
# build links: the tests' GoogleTest and libvterm, the link's MQTT client
# and JSON library), what the Debian package needs besides (dpkg-shlibdeps
# finds its dependencies, file tells CPack which files are programs), what
# the tests run besides (network mounts, a telnet client, fault injection,
# an MQTT broker and its clients, openssl for the test certificates, the
# package's checker, the manual pages' formatter, systemd's readers of the
# examples' tmpfiles.d line and service unit, clang-format and clang-tidy
# for the checks that the sources stay formatted and clean), and what only
# the sanitizer and fuzz builds add. The Windows build needs the mingw-w64
# compilers (posix thread model), GoogleTest's sources to build for them,
# and wine to run its tests. PACKAGES is every package.
BUILD_PACKAGES     := cmake g++ make libgtest-dev libvterm-dev libmosquitto-dev nlohmann-json3-dev \
                      pkg-config
PACKAGE_PACKAGES   := dpkg-dev file
TEST_PACKAGES      := sshfs openssh-sftp-server fuse3 strace inetutils-telnet mosquitto \
                      mosquitto-clients openssl lintian groff-base systemd clang-format \
                      clang-tidy
SANITIZER_PACKAGES := clang libclang-rt-dev
WINDOWS_PACKAGES   := cmake make mingw-w64 googletest wine wine64
PACKAGES           := $(BUILD_PACKAGES) $(PACKAGE_PACKAGES) $(TEST_PACKAGES) $(SANITIZER_PACKAGES) \
                      $(WINDOWS_PACKAGES)
DEMO     := $(abspath $(BUILD))/demo-lord
DEMO_RECORD = $(if $(filter 1,$(NODE)),0,$(if $(filter 2,$(NODE)),1,$(shell echo $$(( $(NODE) + 1 )))))
LORDSIM  := $(abspath $(BUILD))/tools/lordsim/lordsim

.PHONY: test test-asan test-chaos test-windows demo serve link-demo hint bench build configure windows deps \
        deps-package deps-test deps-windows deps-sanitizer fuzz release install package

# Installs those of the packages in $(1) that are missing.
define install_missing
	@missing=""; \
	for package in $(1); do \
	  dpkg -s $$package 2>/dev/null | grep -q '^Status: install ok installed' || missing="$$missing $$package"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y$$missing; \
	  else \
	    echo "These packages are missing. Install them, then run make again:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(BUILD_PACKAGES))

deps-package:
	$(call install_missing,$(BUILD_PACKAGES) $(PACKAGE_PACKAGES))

# The tests build the package and the Windows build too.
deps-test:
	$(call install_missing,$(BUILD_PACKAGES) $(PACKAGE_PACKAGES) $(TEST_PACKAGES) $(WINDOWS_PACKAGES))

deps-windows:
	$(call install_missing,$(WINDOWS_PACKAGES))

deps-sanitizer:
	$(call install_missing,$(PACKAGES))

# Each build directory is configured from its preset in CMakePresets.json
# (dev, release, asan, fuzz, windows), which holds its settings; the directory given
# here overrides the preset's. WERROR=1 makes every warning an error, as CI
# builds (.ci/run).
WERROR_OPTION = -DQUORBAR_WERROR=$(if $(WERROR),ON,OFF)

configure: deps
	cmake --preset dev -B $(BUILD) $(WERROR_OPTION)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The chaos runs (links, nodes and the broker killed at random moments) are
# not part of it: a link killed in the microsecond between a mailbox's
# append and its note still shows that line twice now and then. They run
# with make test-chaos.
test: deps-test build windows
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -LE chaos
	$(windows_tests)

test-chaos: deps-test build
	ctest --test-dir $(BUILD) --output-on-failure -L chaos

# The Windows build: the programs for Windows, cross-built with mingw-w64
# (cmake/mingw-w64-x86_64.cmake), and its unit tests, which ctest runs under
# wine in a wine prefix of build-windows/'s own (tools/wine_run.sh; created
# at the first run, some seconds). Its wine server outlives each test, to
# start the next one fast; it is stopped when the tests are done.
WINDOWS_BUILD ?= build-windows

windows: deps-windows
	cmake --preset windows -B $(WINDOWS_BUILD) $(WERROR_OPTION)
	cmake --build $(WINDOWS_BUILD) -j$(JOBS)

define windows_tests
@status=0; ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j$(JOBS) || status=$$?; \
  WINEPREFIX="$(abspath $(WINDOWS_BUILD))/wine-prefix" wineserver -k 2>/dev/null || true; \
  exit $$status
endef

test-windows: windows
	$(windows_tests)

# The programs as they ship, in a build directory of their own: without the
# tests' hooks, hardened as Debian builds its packages.
RELEASE_BUILD ?= build-release
PREFIX        ?= /usr/local

release: deps-package
	cmake --preset release -B $(RELEASE_BUILD) $(WERROR_OPTION)
	cmake --build $(RELEASE_BUILD) -j$(JOBS)

install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --prefix "$(PREFIX)"

package: release
	cd $(RELEASE_BUILD) && cpack -G DEB
	@ls "$(abspath $(RELEASE_BUILD))"/*.deb

# The sanitizer build uses clang, whose one runtime writes the reports of
# both sanitizers to SANITIZER_LOGS (one file per process, the end-to-end
# tests' children included), so a report from a program whose exit code a
# test does not look at still fails the run.
# Leak checking runs only where LeakSanitizer works (it needs ptrace).
ASAN_BUILD     ?= build-asan
SANITIZER_LOGS := $(abspath $(ASAN_BUILD))/sanitizer-logs

test-asan: deps-sanitizer
	cmake --preset asan -B $(ASAN_BUILD) $(WERROR_OPTION)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	@rm -rf "$(SANITIZER_LOGS)" && mkdir -p "$(SANITIZER_LOGS)"
	@leaks=1; \
	if ASAN_OPTIONS=detect_leaks=1 $(ASAN_BUILD)/tests/test_common --gtest_filter=-* 2>&1 | \
	   grep -q 'LeakSanitizer has encountered a fatal error'; then \
	  leaks=0; echo "LeakSanitizer does not work here: leak checking is off."; \
	fi; \
	export ASAN_OPTIONS="halt_on_error=1:detect_leaks=$$leaks:check_initialization_order=1:strict_init_order=1:log_path=$(SANITIZER_LOGS)/asan"; \
	export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$(SANITIZER_LOGS)/ubsan"; \
	status=0; ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) -LE chaos || status=$$?; \
	if [ -n "$$(ls -A "$(SANITIZER_LOGS)")" ]; then \
	  cat "$(SANITIZER_LOGS)"/*; \
	  echo "Sanitizer reports: see $(SANITIZER_LOGS)"; exit 1; \
	fi; \
	exit $$status

# Node 1 seats Mara (player 0), node 2 Tobin (player 1); any other node a
# visitor (player NODE + 1). Each node starts with its mailbox emptied (what
# was posted while it was away is not replayed), and when the bar returns the
# player leaves it, as LORD takes him out of an add-on. The directory is laid out once, so that a second node started
# later does not disturb the first; the node being started is put back into
# the bar each time (a %QUIT takes him out).
# The demo's LORD directory is drive L:, so that the bar sees a short LORD
# directory (L:\) wherever the repository lies.
define demo_layout
@if [ ! -f "$(DEMO)/NODE1.DAT" ]; then \
  $(LORDSIM) init "$(DEMO)" --nodes 2 && \
  $(LORDSIM) visit "$(DEMO)" --node 1 --record 0 --name Mara && \
  $(LORDSIM) visit "$(DEMO)" --node 2 --record 1 --name Tobin; \
fi
endef

demo: export QUORBAR_DRIVE_L = $(DEMO)
demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target QUORBAR lordsim
	$(demo_layout)
	@case "$(NODE)" in \
	  1) $(LORDSIM) visit "$(DEMO)" --node 1 --record 0 --name Mara ;; \
	  2) $(LORDSIM) visit "$(DEMO)" --node 2 --record 1 --name Tobin ;; \
	  *) $(LORDSIM) node "$(DEMO)" --node "$(NODE)" && \
	     $(LORDSIM) visit "$(DEMO)" --node "$(NODE)" --record "$$(( $(NODE) + 1 ))" --name "Visitor $(NODE)" ;; \
	esac
	@rm -f "$(DEMO)/NACT$(NODE).DAT"
	@status=0; $(LORDSIM) run "$(DEMO)" --node $(NODE) || status=$$?; \
	  $(LORDSIM) leave "$(DEMO)" --record "$(DEMO_RECORD)"; exit $$status

# The BBS front in front of the demo's LORD directory: each `telnet
# 127.0.0.1 2323` is a caller who gives a name and is seated on a free node
# (nodes 1 and 2 stay the demo's own while Mara and Tobin are online there).
# Ctrl-C stops the front and hangs up its callers.
serve: export QUORBAR_DRIVE_L = $(DEMO)
serve: configure
	cmake --build $(BUILD) -j$(JOBS) --target QUORBAR lordsim
	$(demo_layout)
	$(LORDSIM) serve "$(DEMO)" --port $(PORT)

# Two demo boards whose bars meet through a broker on this machine, laid
# out afresh under build/link-demo (PORT and PORT_B their fronts,
# BROKER_PORT the broker's): see tools/link_demo.sh.
PORT_B      ?= 2324
BROKER_PORT ?= 18830
link-demo: configure
	$(call install_missing,mosquitto)
	cmake --build $(BUILD) -j$(JOBS) --target QUORBAR lordsim barlink
	tools/link_demo.sh "$(BUILD)" $(PORT) $(PORT_B) $(BROKER_PORT)

hint: configure
	cmake --build $(BUILD) -j$(JOBS) --target QUORBAR
	$(BUILD)/QUORBAR

# Each benchmark prints one table and says on standard error which stage it
# is in, with the stage's expected length; together they take about 27
# minutes. QUICK=1 runs every table with fewer nodes and samples (and a
# 20 s outage for the link's drain), in about 4 minutes: rougher figures,
# for a look before a change lands.
ifneq ($(QUICK),)
bench: export BENCH_QUICK = 1
SCALE_NODES := 2 4
IDLE_NODES  := 1 4
FROZEN_NODES := 4
BURST_NODES := 4
else
SCALE_NODES := 2 16 64 149
IDLE_NODES  := 1 32 149
FROZEN_NODES := 16
BURST_NODES := 16
endif
bench: deps-test build
	$(BUILD)/bench/door_idle_bench
	$(BUILD)/bench/bar_nodes_bench scale $(SCALE_NODES)
	$(BUILD)/bench/bar_nodes_bench network 3
	$(BUILD)/bench/bar_nodes_bench syscalls
	$(BUILD)/bench/bar_nodes_bench idle $(IDLE_NODES)
	$(BUILD)/bench/bar_nodes_bench frozen $(FROZEN_NODES)
	$(BUILD)/bench/bar_nodes_bench strangers 2
	$(BUILD)/bench/bar_nodes_bench burst $(BURST_NODES)
	$(BUILD)/bench/bar_nodes_bench memory
	$(BUILD)/bench/socket_link_bench
	$(BUILD)/bench/bar_link_bench pair
	$(BUILD)/bench/bar_link_bench network
	$(BUILD)/bench/bar_link_bench drain

# The fuzz targets of fuzz/targets.txt, built with clang into build-fuzz/
# and run FUZZ_SECONDS (default 30) each; a crash fails and leaves its input
# in build-fuzz/.
FUZZ_BUILD ?= build-fuzz

fuzz: deps-sanitizer
	cmake --preset fuzz -B $(FUZZ_BUILD) $(WERROR_OPTION)
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzzers
	fuzz/run_fuzzers.sh $(FUZZ_BUILD)
