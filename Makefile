# Entry points on a fresh Debian machine. `make demo` and `make test` each
# install missing build packages first (as root; otherwise they print the
# one apt-get line to run), then configure and build through the presets.

PACKAGES := cmake ninja-build g++ pkg-config binutils binutils-mingw-w64-i686 \
            libcairo2-dev libfreetype-dev fonts-dejavu-core libpng-dev \
            nlohmann-json3-dev libgtest-dev libbenchmark-dev

# The Windows builds' extra packages: the cross compilers, the zlib the
# Windows host writes its PNG files with, and 64-bit wine to run that host.
WINDOWS_PACKAGES := g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 \
                    binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64

# The fuzz targets build with clang; `make ci` runs them too.
FUZZ_PACKAGES := clang libclang-rt-dev
FUZZ_TARGETS := bmp res version elf probe_args
FUZZ_SECONDS ?= 300

PANELHOST := build/bin/panelhost

# The demo's pictures, one a line: file name, module, gauge, and the ops that
# set it up before the needles settle.
define DEMO_SCENES
airspeed_0 Kestrin Airspeed --set 61=0
airspeed_140 Kestrin Airspeed --set 61=140
airspeed_400 Kestrin Airspeed --set 61=400
fuel1 Kestrin fuel1 --set 291=8388606 --set 292=150 --set 297=4194303 --set 298=150
fuel2 Kestrin fuel2 --set 293=8388606 --set 294=60 --set 299=2097151 --set 300=60
fuel3 Kestrin fuel3 --set 289=6291454 --set 290=90 --set 383=8388606 --set 384=90
oiltemp1 Kestrin oiltemp1 --set 416=635.67
Radtemp1 Kestrin Radtemp1 --set 417=671.67
oilpres1 Kestrin oilpres1 --set 148=16386
boost1 Kestrin boost1 --set 152=20000
rpm1 Kestrin rpm1 --set 135=2750 --set 154=65535
brake Kestrin brake --set 322=8000 --set 320=16000 --set 321=24000
suction Kestrin suction --set 353=5
Switch Kestrin Switch
Switchb Kestrin Switchb --click Switchb@40,100
Switchbb Kestrin Switchbb --click Switchbb@170,100 --click Switchbb@170,100
Sight Kestrin Sight --place Switchbb --click Switchbb@170,100 --click Switchbb@170,100 --set 73=1000 --set 341=15 --set 64=6144 --set 65=600 --set 79=3 --frames 1 --backdrop 135,206,235
feather1 Kestrin feather1 --set 394=0
feather2 Kestrin feather2 --set 433=1500
manifold_12 Brennox Manifold%Pressure%1&2 --set 391=3000 --set 430=4000
tacho_34 Brennox Tachometer%3&4 --set 468=2250 --set 507=3000
oiltemp_12 Brennox Oil%Temperature%1&2 --set 147=5851 --set 182=11702
cht_12 Brennox Cyl%Head%Temperature%1&2 --set 415=852 --set 454=1002
suction_pressure Vellard Suction_Pressure_Gauge --set 353=3
endef
export DEMO_SCENES

.PHONY: all deps build test demo sheets bench soak lint-modules sanitize fuzz ci clean windows-deps windows windows-test

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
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

test: build
	ctest --preset default

demo: build
	@mkdir -p out
	@echo "$$DEMO_SCENES" | while read -r name module gauge ops; do \
	  $(PANELHOST) render build/modules/$$module.gau --gauge "$$(echo $$gauge | tr % ' ')" $$ops --settle \
	    -o out/$$name.png || exit 1; \
	  echo "out/$$name.png"; \
	done

# The contact sheets the README shows: every gauge of each module at its
# needles' low, middle and high readings.
sheets: build
	@mkdir -p docs
	@for m in Kestrin Brennox Vellard; do \
	  lower=$$(echo $$m | tr A-Z a-z); \
	  $(PANELHOST) sheet build/modules/$$m.gau -o docs/$$lower.png || exit 1; \
	  echo "docs/$$lower.png"; \
	done

# The google-benchmark figures, then our drawing against cairo's, interleaved,
# whose ratios also go to build/bench/render_compare.json.
bench: build
	build/bin/panel_bench
	build/bin/render_compare

# The whole Kestrin panel for a million frames: memory at the start and the
# end, and frames per second.
soak: build
	build/bin/soak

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
windows-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(WINDOWS_PACKAGES)"

windows: windows-deps build
	cmake --preset win32
	cmake --build --preset win32
	cmake --preset win64
	cmake --build --preset win64

windows-test: windows
	ctest --preset win32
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

# Everything CI checks, as .ci/run calls it.
ci:
	$(MAKE) test
	$(MAKE) sanitize
	$(MAKE) fuzz FUZZ_SECONDS=30
	$(MAKE) lint-modules
	$(MAKE) windows-test

clean:
	rm -rf build build-sanitize build-fuzz build-win32 build-win64 out
