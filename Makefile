# Entry points on a fresh Debian machine. `make demo` and `make test` each
# install missing build packages first (as root; otherwise they print the
# one apt-get line to run), then configure and build through the presets.

PACKAGES := cmake ninja-build g++ pkg-config binutils binutils-mingw-w64-i686 \
            libcairo2-dev libfreetype-dev fonts-dejavu-core libpng-dev \
            nlohmann-json3-dev libgtest-dev libbenchmark-dev

PANELHOST := build/bin/panelhost
KESTRIN := build/modules/Kestrin.gau

# The demo's pictures, one a line: file name, gauge, and the ops that set it
# up before the needles settle.
define DEMO_SCENES
airspeed_0 Airspeed --set 61=0
airspeed_140 Airspeed --set 61=140
airspeed_400 Airspeed --set 61=400
fuel1 fuel1 --set 291=8388606 --set 292=150 --set 297=4194303 --set 298=150
fuel2 fuel2 --set 293=8388606 --set 294=60 --set 299=2097151 --set 300=60
fuel3 fuel3 --set 289=6291454 --set 290=90 --set 383=8388606 --set 384=90
oiltemp1 oiltemp1 --set 416=635.67
Radtemp1 Radtemp1 --set 417=671.67
oilpres1 oilpres1 --set 148=16386
boost1 boost1 --set 152=20000
rpm1 rpm1 --set 135=2750 --set 154=65535
brake brake --set 322=8000 --set 320=16000 --set 321=24000
suction suction --set 353=5
Switch Switch
Switchb Switchb --click Switchb@40,100
Switchbb Switchbb --click Switchbb@170,100 --click Switchbb@170,100
Sight Sight --set 73=1000 --set 341=15 --set 64=6144 --set 65=600 --set 79=3
feather1 feather1 --set 394=0
feather2 feather2 --set 433=1500
endef
export DEMO_SCENES

.PHONY: all deps build test demo bench clean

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
	@echo "$$DEMO_SCENES" | while read -r name gauge ops; do \
	  $(PANELHOST) render $(KESTRIN) --gauge $$gauge $$ops --settle -o out/$$name.png || exit 1; \
	  echo "out/$$name.png"; \
	done

bench: build
	build/bin/panel_bench

clean:
	rm -rf build out
