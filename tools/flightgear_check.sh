#!/bin/bash
# FlightGear flown into panelhost live, as a user feeds a panel from it: the
# shipped generic protocols (flights/panelhost-*.xml) and their mappings,
# both panels at once from one FlightGear; before it, briefly, JSBSim on its
# own, as a flight-model program speaks. Checks that no datagram was
# skipped, that the panels were live, not stale, when FlightGear stopped,
# that the airspeed, rpm and oil readings lie within the values FlightGear
# sent (its own file output of the same protocol logs them), and that the
# panels go stale and are marked once FlightGear has stopped.
#
#   tools/flightgear_check.sh [OUT_DIR]    (default build/flightgear)
#
# FLIGHT_SECONDS (60) is how long to fly once data comes; PANELHOST and
# MODULES name the built program and modules. Logs, readings, what was sent
# and the panels' pictures stay in OUT_DIR.
set -u

out=${1:-build/flightgear}
panelhost=${PANELHOST:-build/bin/panelhost}
modules=${MODULES:-build/modules}
fgfs=${FGFS:-/usr/games/fgfs}
fg_data=${FG_DATA:-/usr/share/games/flightgear}
flight_seconds=${FLIGHT_SECONDS:-60}
stale=2
source_dir=$(cd "$(dirname "$0")/.." && pwd)

fail() { echo "flightgear-check: $*" >&2; exit 1; }
say() { echo "flightgear-check: $*"; }

[ -x "$fgfs" ] || fail "no FlightGear at $fgfs (make flightgear-check installs Debian's flightgear)"
[ -x "$panelhost" ] || fail "no panelhost at $panelhost (build first)"
for tool in xvfb-run dbus-run-session ffmpeg awk socat; do
    command -v $tool >/dev/null || fail "$tool is missing"
done

rm -rf "$out"
mkdir -p "$out/home"
out=$(cd "$out" && pwd)

# FlightGear reads a protocol from FG_ROOT/Protocol alone: a root of links
# to the installed data, with the shipped protocols added, leaves the
# installation as it was. Its Nasal may then read the data through the links.
mkdir -p "$out/root/Protocol"
for f in "$fg_data"/*; do
    [ "$(basename "$f")" = Protocol ] || ln -s "$f" "$out/root/"
done
ln -s "$fg_data"/Protocol/* "$out/root/Protocol/"
cp "$source_dir"/flights/panelhost-kestrin.xml "$source_dir"/flights/panelhost-brennox.xml "$out/root/Protocol/"

fg_pid=
host_pids=
logger_pid=
cleanup() {
    [ -n "$logger_pid" ] && kill "$logger_pid" 2>/dev/null
    if [ -n "$fg_pid" ]; then
        kill -TERM -- "-$fg_pid" 2>/dev/null
        for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 -- "-$fg_pid" 2>/dev/null || break; sleep 1; done
        kill -KILL -- "-$fg_pid" 2>/dev/null
        fg_pid=
    fi
    for p in $host_pids; do kill -TERM "$p" 2>/dev/null; done
    for p in $host_pids; do wait "$p" 2>/dev/null; done
    host_pids=
}
trap cleanup EXIT
trap 'exit 1' INT TERM

failed=0
check() { if ! "$@"; then failed=1; fi; }

# No datagram skipped, some taken.
skipped_none() {
    local panel=$1 line
    line=$(grep "datagrams:" "$out/${panel}_live.log")
    say "$panel: ${line#panelhost: }"
    case "$line" in
        *" 0 good,"*) echo "  $panel: no good datagram" >&2; return 1 ;;
        *" good, 0 skipped"*) return 0 ;;
        *) echo "  $panel: datagrams were skipped:" >&2; grep "skipped:" "$out/${panel}_live.log" >&2; return 1 ;;
    esac
}
# Stale once FlightGear stopped: said, and the panel marked.
went_stale() {
    local panel=$1
    grep -E "feed (live|stale)" "$out/${panel}_live.log" | tail -n 1 | grep -q "feed stale" ||
        { echo "  $panel: not stale after FlightGear stopped" >&2; return 1; }
}
# The pixel at (x, y) of a PNG as "r g b".
pixel() { ffmpeg -v error -i "$1" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | tr -s ' ' | sed 's/^ //'; }
marked() {
    local panel=$1 x=$2 y=$3 flying stopped
    flying=$(pixel "$out/${panel}_flying.png" "$x" "$y")
    stopped=$(pixel "$out/$panel.png" "$x" "$y")
    [ "$flying" != "255 170 0" ] || { echo "  $panel: marked stale while flying" >&2; return 1; }
    [ "$stopped" = "255 170 0" ] || { echo "  $panel: not marked once stopped ($stopped at $x,$y)" >&2; return 1; }
}
# Every reading of GAUGE's ELEMENT while live lies within what was sent in
# COLUMN, converted by SCALE and OFFSET (reading = sent x scale + offset),
# give or take TOLERANCE; and it did read something: its highest reading is
# at least LEAST.
within_sent() {
    within_file "$out/${1}_sent.csv" "$@"
}
# The same with what was sent in SENT_FILE, whose first line holds the
# labels, a marker before them perhaps, and the readings of PANEL.
within_file() {
    local sent=$1 panel=$2 gauge=$3 element=$4 column=$5 scale=$6 offset=$7 tolerance=$8 least=$9 live_at
    live_at=$(sed -n 's/^panelhost: \([0-9.]*\): feed live$/\1/p' "$out/${panel}_live.log" | head -n 1)
    awk -F, -v gauge="$gauge" -v element="$element" -v column="$column" -v scale="$scale" -v offset="$offset" \
        -v tol="$tolerance" -v least="$least" -v live_at="$live_at" -v panel="$panel" '
        FNR == 1 { file++ }
        file == 1 && FNR == 1 {
            for (i = 1; i <= NF; i++) { gsub(/^ +| +$/, "", $i); if ($i == column) c = i }
            if ($1 ~ /^<.*>$/) c--  # a marker before the labels
            next
        }
        file == 1 { v = $c * scale + offset; if (n++ == 0 || v < lo) lo = v; if (n == 1 || v > hi) hi = v; next }
        file == 2 && FNR > 1 && $2 == gauge && $3 == element && $1 + 0 > live_at + 0.05 {
            r = $4 + 0; seen++
            if (seen == 1 || r < low) low = r
            if (r < lo - tol || r > hi + tol) { bad++; if (bad <= 3) worst = worst sprintf(" %s at %ss", r, $1) }
            if (seen == 1 || r > top) top = r
        }
        END {
            printf "flightgear-check: %s: %s %s: %d readings from %.3f to %.3f; sent %s from %.3f to %.3f\n",
                   panel, gauge, element, seen, low, top, column, lo, hi
            if (!c) { print "  no column " column " in what was sent" > "/dev/stderr"; exit 1 }
            if (!seen) { print "  no reading of " gauge " " element > "/dev/stderr"; exit 1 }
            if (bad) { print "  " bad " readings outside what was sent:" worst > "/dev/stderr"; exit 1 }
            if (top < least) { print "  its highest reading, " top ", is below " least > "/dev/stderr"; exit 1 }
        }' "$sent" "$out/${panel}_readings.csv"
}

# panelhost live on NAME's panel and mapping, on a port that the system
# picks, written to port[NAME].
declare -A port
start_panel() {
    local name=$1 layout=$2 mapping=$3
    "$panelhost" live --modules "$modules" --panel "$layout" --mapping "$mapping" --feed 127.0.0.1:0 --stale $stale \
        -o "$out/$name.png" --readings "$out/${name}_readings.csv" 2>"$out/${name}_live.log" &
    host_pids="$host_pids $!"
    for _ in $(seq 100); do
        port[$name]=$(sed -n 's/.*live on .* (port \([0-9]*\)).*/\1/p' "$out/${name}_live.log")
        [ -n "${port[$name]}" ] && return 0
        sleep 0.1
    done
    fail "panelhost live did not start for $name: $(cat "$out/${name}_live.log")"
}
stop_panels() {
    for p in $host_pids; do kill -TERM "$p"; done
    for p in $host_pids; do wait "$p"; done
    host_pids=
}

# JSBSim first, the flight model that FlightGear runs, from the same
# package, on its own: its socket output leads its one label line with a
# marker and pads its numbers. A ball dropped at 120 knots into the
# airspeed dial, by label, the marker dropped; socat logs what it sends,
# through a second output of the same lines.
jsbsim=$(dirname "$fgfs")/JSBSim
if [ -x "$jsbsim" ]; then
    start_panel jsbsim "$source_dir/tools/jsbsim_ball/layout.json" "$source_dir/tools/jsbsim_ball/mapping.json"
    logger_pid=
    for try in 1 2 3 4 5; do
        log_port=$((20000 + RANDOM % 40000))
        socat -u UDP-RECV:$log_port,bind=127.0.0.1 OPEN:"$out/jsbsim_sent.csv",creat,trunc &
        logger_pid=$!
        sleep 0.3
        kill -0 $logger_pid 2>/dev/null && break
        logger_pid=
    done
    [ -n "$logger_pid" ] || fail "socat could not listen for JSBSim's output"
    for to in "${port[jsbsim]}" $log_port; do
        cat >"$out/jsbsim_to_$to.xml" <<XML
<?xml version="1.0"?>
<output name="localhost" type="SOCKET" protocol="UDP" port="$to" rate="10">
  <property caption="ias_kt"> velocities/vc-kts </property>
  <property caption="alt_ft"> position/h-sl-ft </property>
</output>
XML
    done
    "$jsbsim" --root="$source_dir/tools/jsbsim_ball" --aircraft=ball --initfile=reset --realtime --end=8 \
        --logdirectivefile="$out/jsbsim_to_${port[jsbsim]}.xml" --logdirectivefile="$out/jsbsim_to_$log_port.xml" \
        >"$out/jsbsim.log" 2>&1 </dev/null || fail "JSBSim failed (see $out/jsbsim.log)"
    sleep $((stale + 1))
    kill $logger_pid
    wait $logger_pid 2>/dev/null
    logger_pid=
    stop_panels
    check skipped_none jsbsim
    check went_stale jsbsim
    grep -q 'feed: "<LABELS>", the label line.s first field, is no label of the mapping and the data has one field fewer: taken as a marker and dropped' \
        "$out/jsbsim_live.log" || { echo "  jsbsim: the marker was not said" >&2; failed=1; }
    check within_file "$out/jsbsim_sent.csv" jsbsim Airspeed "2 needle" ias_kt 1 0 0.001 115
else
    say "no JSBSim beside $fgfs: its leg skipped"
fi

for panel in kestrin brennox; do
    start_panel $panel "$source_dir/panels/$panel.json" "$source_dir/flights/flightgear_$panel.mapping.json"
done

# FlightGear without its 3D drawing, so that it runs without a GPU, in a
# process group of its own; each protocol also goes to a file, the record
# of what was sent.
start=$(date +%s)
setsid env FG_HOME="$out/home" LIBGL_ALWAYS_SOFTWARE=1 dbus-run-session -- \
    xvfb-run -a -s "-screen 0 1024x768x24" "$fgfs" --fg-root="$out/root" --allow-nasal-read="$fg_data" \
    --aircraft=c172p --airport=PHNL --in-air --altitude=3000 --vc=120 \
    --disable-sound --disable-clouds --disable-ai-traffic --disable-terrasync --disable-real-weather-fetch \
    --disable-splash-screen \
    --prop:/sim/rendering/draw-mask/terrain=false --prop:/sim/rendering/draw-mask/models=false \
    --prop:/sim/rendering/draw-mask/aircraft=false --prop:/sim/rendering/draw-mask/clouds=false \
    --generic=socket,out,10,127.0.0.1,${port[kestrin]},udp,panelhost-kestrin \
    --generic=socket,out,10,127.0.0.1,${port[brennox]},udp,panelhost-brennox \
    --generic=file,out,10,"$out/kestrin_sent.csv",panelhost-kestrin \
    --generic=file,out,10,"$out/brennox_sent.csv",panelhost-brennox \
    >"$out/fgfs.log" 2>&1 </dev/null &
fg_pid=$!
sleep 1
[ "$(ps -o pgid= -p "$fg_pid" | tr -d ' ')" = "$fg_pid" ] || fail "FlightGear is not in a process group of its own"
say "FlightGear started (process group $fg_pid), panels on ports ${port[kestrin]} and ${port[brennox]}"

# Its first datagram comes once its scenery and aircraft are loaded.
for _ in $(seq 300); do
    grep -q "feed live" "$out/kestrin_live.log" && grep -q "feed live" "$out/brennox_live.log" && break
    kill -0 "$fg_pid" 2>/dev/null || fail "FlightGear ended before sending (see $out/fgfs.log)"
    sleep 1
done
grep -q "feed live" "$out/kestrin_live.log" || fail "no good datagram in 300 s (see $out/fgfs.log, $out/kestrin_live.log)"
say "first data $(( $(date +%s) - start )) s after launch; flying ${flight_seconds} s"
sleep "$flight_seconds"

# Live when it stops: the last word of each feed is "live", and the panel
# as last written is kept.
for panel in kestrin brennox; do
    last=$(grep -E "feed (live|stale)" "$out/${panel}_live.log" | tail -n 1)
    case "$last" in *"feed live"*) ;; *) fail "$panel: the feed was not live when FlightGear stopped: $last" ;; esac
    cp "$out/$panel.png" "$out/${panel}_flying.png"
done
stop_fg() {
    kill -TERM -- "-$fg_pid" 2>/dev/null
    for _ in $(seq 20); do kill -0 -- "-$fg_pid" 2>/dev/null || break; sleep 0.5; done
    kill -KILL -- "-$fg_pid" 2>/dev/null
    wait "$fg_pid" 2>/dev/null
    fg_pid=
}
stop_fg
say "FlightGear stopped"
sleep $((stale + 2))
stop_panels

for panel in kestrin brennox; do
    check skipped_none $panel
    check went_stale $panel
done
# Gauge frames: the airspeed dial's top-left corner, at (690, 36), and the
# first tachometer's, at (542, 16).
check marked kestrin 691 37
check marked brennox 543 17
# The airspeed needle reads knots, the tachometer rpm, the oil-pressure
# strip psi, the oil-temperature dial Celsius from Fahrenheit sent; the
# four-engine tachometer and oil-pressure needles read raw: rpm, and psi x
# 163.84.
check within_sent kestrin Airspeed "2 needle" ias 1 0 0.01 40
check within_sent kestrin rpm1 "2 needle" rpm1 1 0 0.1 1000
check within_sent kestrin oilpres1 "2 slider y" oilp1 1 0 0.01 20
check within_sent kestrin oiltemp1 "2 needle" oilt1 0.5555555555555556 -17.77777777777778 0.01 0
check within_sent brennox "Tachometer 1&2" "3 needle" rpm1 1 0 0.1 1000
check within_sent brennox "Oil Pressure 1&2" "3 needle" oilp1 163.84 0 2 3000

[ $failed = 0 ] || fail "failed; logs in $out"
say "passed in $(( $(date +%s) - start )) s; logs in $out"
