# Quorvan's Bar: the everyday commands.
#   make test          install what is missing, build into build/, run every test
#   make demo          build, lay out a demo LORD directory, start a bar session
#                      on node 1 in this terminal (make demo NODE=2 for node 2)
#   make hint          build and start QUORBAR with no argument (the hint screen)
#   make bench         build and run the benchmarks (not part of make test)

BUILD    ?= build
NODE     ?= 1
JOBS     := $(shell nproc 2>/dev/null || echo 2)
PACKAGES := cmake g++ make libgtest-dev libvterm-dev libbenchmark-dev clang
DEMO     := $(abspath $(BUILD))/demo-lord
LORDSIM  := $(abspath $(BUILD))/tools/lordsim/lordsim

.PHONY: test demo hint bench build configure deps fuzz

deps:
	@missing=""; \
	for package in $(PACKAGES); do \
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

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# Node 1 seats Mara (player 0), node 2 Tobin (player 1); any other node a
# visitor. The directory is laid out once, so that a second node started
# later does not disturb the first; the node being started is put back into
# the bar each time (a %QUIT takes him out).
# The demo's LORD directory is drive L:, so that the bar sees a short LORD
# directory (L:\) wherever the repository lies.
demo: export QUORBAR_DRIVE_L = $(DEMO)
demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target QUORBAR lordsim
	@if [ ! -f "$(DEMO)/NODE1.DAT" ]; then \
	  $(LORDSIM) init "$(DEMO)" --nodes 2 && \
	  $(LORDSIM) visit "$(DEMO)" --node 1 --record 0 --name Mara && \
	  $(LORDSIM) visit "$(DEMO)" --node 2 --record 1 --name Tobin; \
	fi
	@case "$(NODE)" in \
	  1) $(LORDSIM) visit "$(DEMO)" --node 1 --record 0 --name Mara ;; \
	  2) $(LORDSIM) visit "$(DEMO)" --node 2 --record 1 --name Tobin ;; \
	  *) $(LORDSIM) node "$(DEMO)" --node "$(NODE)" && \
	     $(LORDSIM) visit "$(DEMO)" --node "$(NODE)" --record "$$(( $(NODE) + 1 ))" --name "Visitor $(NODE)" ;; \
	esac
	$(LORDSIM) run "$(DEMO)" --node $(NODE)

hint: configure
	cmake --build $(BUILD) -j$(JOBS) --target QUORBAR
	$(BUILD)/QUORBAR

bench: build
	$(BUILD)/bench/door_idle_bench
	$(BUILD)/bench/bar_nodes_bench 2

# The fuzz targets, built with clang into build-fuzz/ and run FUZZ_SECONDS
# (default 30) each; a crash fails and leaves its input in build-fuzz/.
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUORBAR_FUZZ=ON \
	  -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j$(JOBS) --target fuzzers
	fuzz/run_fuzzers.sh build-fuzz
