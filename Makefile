# Entry points on a fresh Debian machine. `make demo` and `make test` each
# install missing build packages first (as root; otherwise they print the
# one apt-get line to run), then configure and build through the presets.

PACKAGES := cmake ninja-build g++ pkg-config binutils binutils-mingw-w64-i686 \
            libcairo2-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra libpng-dev \
            nlohmann-json3-dev libgtest-dev libbenchmark-dev ffmpeg \
            libsdl2-dev libx11-dev libxfixes-dev xvfb xauth xdotool \
            libcpp-httplib-dev libqrencode-dev chromium nodejs npm

# `make fresh-check`: a minimal Debian 12 root to run the README's first
# lines in.
FRESH_PACKAGES := debootstrap util-linux

# `make flightgear-check`: Debian's FlightGear (its data packages are large;
# JSBSim comes with it) run without a GPU under Xvfb, socat to log what
# JSBSim sends, and ffmpeg to read the panels' pictures.
FLIGHTGEAR_PACKAGES := flightgear xvfb xauth dbus-daemon socat ffmpeg

# The Windows builds' extra packages: the cross compilers, the zlib the
# Windows host writes its PNG files with, and wine to run each host: wine64
# for the 64-bit one, wine32 (from the i386 architecture, which
# `make windows-deps` adds) for the 32-bit one a simulator would load.
WINDOWS_PACKAGES := g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 \
                    binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64 wine32

# A machine that cannot execute 32-bit x86 code fails `make windows-test`;
# SKIP_WIN32_RUN=1 skips the 32-bit host's run there instead.
SKIP_WIN32_RUN ?= 0

# The fuzz targets build with clang; `make ci` runs them too.
FUZZ_PACKAGES := clang libclang-rt-dev
FUZZ_TARGETS := bmp res version elf probe_args live_feed data_files
FUZZ_SECONDS ?= 300

PANELHOST := build/bin/panelhost

# The demo flights: panel layout, flight, the time of its still, and the
# video's frame rate: the layouts' update rate, so that every video frame
# shows one more update and the needles move evenly.
DEMO_FLIGHTS := kestrin:kestrin_sortie:100 brennox:brennox_ferry:44
DEMO_FPS := 30

.PHONY: all deps build test browser-deps demo install sheets bench soak soak-serve lint-modules sanitize fuzz ci clean windows-deps windows windows-test fresh-check flightgear-check

all: build

# A package counts as present when dpkg has it installed; npm also when the
# command exists, since a nodejs from outside Debian carries its own npm and
# Debian's npm would not install beside it.
deps:
	@missing=$$(for p in $(PACKAGES); do \
	    if [ $$p = npm ] && command -v npm >/dev/null; then continue; fi; \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing: $$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing build packages; run:"; \
	    echo "  sudo apt-get install -y $$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset default
	cmake --build --preset default

test: build browser-deps
	ctest --preset default

# The browser test's one npm package (puppeteer-core, as the lock file pins
# it), which drives the Debian chromium.
browser-deps: deps
	npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error

# Each demo flight to out/FLIGHT.mp4, with a still of the panel mid-flight.
demo: build
	@mkdir -p out
	@for f in $(DEMO_FLIGHTS); do \
	  panel=$${f%%:*}; rest=$${f#*:}; flight=$${rest%%:*}; at=$${rest#*:}; \
	  $(PANELHOST) video --panel panels/$$panel.json --scenario flights/$$flight.json --fps $(DEMO_FPS) \
	    -o out/$$flight.mp4 || exit 1; \
	  $(PANELHOST) render --panel panels/$$panel.json --scenario flights/$$flight.json --at $$at \
	    -o out/$$flight.png || exit 1; \
	  echo "out/$$flight.mp4 out/$$flight.png"; \
	done

# panelhost, the modules, the layouts, flights and data under PREFIX:
# PREFIX/bin/panelhost finds PREFIX/lib/panelhost/modules from any folder.
PREFIX ?= /usr/local
install: build
	cmake --install build --prefix $(PREFIX)

# The contact sheets docs/art.md shows: every gauge of each module at its
# needles' low, middle and high readings.
sheets: build
	@mkdir -p docs
	@for m in Kestrin Brennox Vellard; do \
	  lower=$$(echo $$m | tr A-Z a-z); \
	  $(PANELHOST) sheet build/modules/$$m.gau -o docs/$$lower.png || exit 1; \
	  echo "docs/$$lower.png"; \
	done

# The google-benchmark figures, then our drawing against cairo's, interleaved,
# composing and video on the first demo flight at the demo's frame rate,
# whose ratios also go to build/bench/render_compare.json.
bench: build
	build/bin/panel_bench
	build/bin/render_compare --fps $(DEMO_FPS)
	build/bin/flight_bench
	build/bin/live_bench
	build/bin/serve_bench
	build/bin/view_bench
	build/bin/data_bench
	build/bin/child_call_bench

# The whole Kestrin panel for a million frames: memory at the start and the
# end, and frames per second.
soak: build
	build/bin/soak

# panelhost serve on the whole Kestrin panel, run by a live feed, with four
# browsers watching and clicks coming, for SOAK_SECONDS (ten minutes by
# default): its memory and threads at the start, every tenth and the end.
# Not part of `make ci`.
SOAK_SECONDS ?= 600
soak-serve: build
	build/bin/soak_serve --seconds $(SOAK_SECONDS)

# panelhost lint on the three modules: fails on a crash, a heap allocation by
# module code or a key event with a value.
lint-modules: build
	$(PANELHOST) lint build/modules/Kestrin.gau build/modules/Brennox.gau build/modules/Vellard.gau >build/lint.json
	@echo "build/lint.json"

# ---- Windows builds: called by `make ci` ---------------------------------
# `make windows` builds the modules and the host for 32-bit Windows into
# build-win32/ and again for 64-bit Windows into build-win64/ (the modules in
# each one's modules/, the host in bin/), from the Linux build's resources.
# `make windows-test` then runs their checks: the PE files' exports, imports
# and resources, two builds giving the same bytes, and the Windows host under
# wine giving the Linux host's output.
# wine32 comes from the i386 architecture; apt may upgrade amd64 libraries to
# the versions of their i386 twins while installing it.
windows-deps:
	@if ! dpkg --print-foreign-architectures | grep -qx i386; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Adding the i386 architecture for wine32"; dpkg --add-architecture i386; \
	  else \
	    echo "wine32 needs the i386 architecture; run:"; \
	    echo "  sudo dpkg --add-architecture i386"; \
	    exit 1; \
	  fi; \
	fi
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(WINDOWS_PACKAGES)"

windows: windows-deps build
	cmake --preset win32
	cmake --build --preset win32
	cmake --preset win64
	cmake --build --preset win64

windows-test: windows
	SKIP_WIN32_RUN=$(SKIP_WIN32_RUN) ctest --preset win32
	ctest --preset win64
	@for p in win32 win64; do \
	  sums=$$(cd build-$$p/modules && sha256sum *.gau); \
	  ninja -C build-$$p -t clean Kestrin Brennox Vellard >/dev/null; \
	  cmake --build --preset $$p --target Kestrin Brennox Vellard >/dev/null || exit 1; \
	  echo "$$sums" | (cd build-$$p/modules && sha256sum -c --quiet) || \
	    { echo "build-$$p: building the modules again gave other bytes"; exit 1; }; \
	  echo "build-$$p: building the modules again gives the same bytes"; \
	done
# ---- end of the Windows builds ---------------------------------------------

# The whole test suite again, everything (the modules too) built with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/.
sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

# Each libFuzzer target for FUZZ_SECONDS from its seeds in fuzz/corpus/;
# new inputs gather in build-fuzz/corpus/, a crashing one in
# build-fuzz/findings/.
fuzz: PACKAGES += $(FUZZ_PACKAGES)
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t build-fuzz/findings; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  build-fuzz/bin/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/findings/$$t- build-fuzz/corpus/$$t fuzz/corpus/$$t 2>build-fuzz/$$t.log \
	    || { tail -n 60 build-fuzz/$$t.log; exit 1; }; \
	  grep -E '^stat::number_of_executed_units' build-fuzz/$$t.log; \
	done

# The README's first lines on a minimal Debian 12 in a chroot (as root): the
# committed tree (git archive HEAD), only the packages those lines install,
# then each line to build/fresh/step-N.log. The base root is kept in
# build/fresh/base between runs.
fresh-check: PACKAGES := $(FRESH_PACKAGES)
fresh-check: deps
	tools/fresh_check.sh build/fresh

# FlightGear flown for a minute into panelhost live on both shipped panels,
# through the shipped generic protocols and mappings; logs, readings, what
# FlightGear sent and the panels' pictures in build/flightgear/.
flightgear-check: build
	@$(MAKE) --no-print-directory deps PACKAGES="$(FLIGHTGEAR_PACKAGES)"
	tools/flightgear_check.sh build/flightgear

# Everything CI checks, as .ci/run calls it. PANEL_FULL_TESTS=1 runs the
# slowest test loops whole (every needle at every degree, every frame of the
# demo flight composed, each module's sheet twice); `make test` samples them.
ci:
	$(MAKE) fresh-check
	PANEL_FULL_TESTS=1 $(MAKE) test
	$(MAKE) sanitize
	$(MAKE) fuzz FUZZ_SECONDS=30
	$(MAKE) lint-modules
	$(MAKE) flightgear-check
	$(MAKE) windows-test

clean:
	rm -rf build build-sanitize build-fuzz build-win32 build-win64 out
