#!/usr/bin/env bash
# The idle footprint: kestrin.exe --tray under Wine, checking every 10 seconds a loopback
# address that refuses every connection, beside a bare Win32 window (bench/bare_window) in the
# same Wine session. After the given time (default 60 s) prints for both the resident and the
# anonymous memory, the CPU ticks used between checks, and where Kestrin's memory lies (its
# largest mappings by kind).
#
#   scripts/idle-footprint.sh [build folder] [seconds] [kestrin.exe]
#
# (default: build/windows, 60 s, the build's own kestrin.exe; another kestrin.exe, an older
# build's, is measured the same way against the same bare window). A made-up router password
# goes into Wine's Credential Manager first, so that the checks really run. Needs these in
# the build folder:
#   cmake --build --preset windows --target kestrin bare_window kestrin-demo-helper
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/windows}" && pwd)"
seconds="${2:-60}"
program="$(realpath "${3:-$build/kestrin.exe}")"
helper="$build/tools/demo_helper/kestrin-demo-helper.exe"
for exe in "$program" "$build/bench/bare_window.exe" "$helper"; do
  [ -f "$exe" ] || { echo "$exe is missing; build it first."; exit 1; }
done

if [ -z "${KESTRIN_IDLE_INNER:-}" ]; then
  export KESTRIN_IDLE_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$seconds" "$program"
fi

work="$build/idle-footprint"
rm -rf "$work"
mkdir -p "$work"
cp "$program" "$work/kestrin.exe"
cp "$build/bench/bare_window.exe" "$work/"
# A loopback address nothing listens on: each check is refused at once.
address="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
cat > "$work/Kestrin settings.txt" <<SETTINGS
router=$address
every=10
history=yes
SETTINGS

source "$here/wine-env.sh" "$work"
wine_session_start
trap 'wineserver -k 2>/dev/null || true' EXIT
printf 'idle-%s\n' "$RANDOM$RANDOM" | wine "$helper" store-password >/dev/null 2>&1

wine "$work/bare_window.exe" </dev/null >/dev/null 2>&1 &
bare=$!
wine "$work/kestrin.exe" --tray </dev/null >/dev/null 2>&1 &
kestrin=$!

# The CPU ticks (user + system, 1/100 s) of a process so far.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# One field of /proc/<pid>/status in kB.
status_kb() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }

sleep 5
declare -a spans=()
last=$(ticks "$kestrin")
for ((t = 5; t < seconds; t += 5)); do
  sleep 5
  now=$(ticks "$kestrin")
  spans+=($((now - last)))
  last=$now
done

report() {
  local name=$1 pid=$2
  printf '%-12s resident %7d kB   anonymous %7d kB   file-backed %7d kB\n' "$name" \
    "$(status_kb "$pid" VmRSS)" "$(status_kb "$pid" RssAnon)" "$(status_kb "$pid" RssFile)"
}
echo
echo "$program"
echo "After $seconds s (checks every 10 s against $address, which refuses them):"
report "bare window" "$bare"
report "kestrin.exe" "$kestrin"
k_rss=$(status_kb "$kestrin" VmRSS); b_rss=$(status_kb "$bare" VmRSS)
k_anon=$(status_kb "$kestrin" RssAnon); b_anon=$(status_kb "$bare" RssAnon)
awk -v kr="$k_rss" -v br="$b_rss" -v ka="$k_anon" -v ba="$b_anon" \
  'BEGIN {printf "kestrin.exe against the bare window: resident %.2fx, anonymous %.2fx\n", kr / br, ka / ba}'
echo "kestrin.exe CPU ticks (1/100 s) in each 5 s span: ${spans[*]}"
echo "kestrin.exe threads: $(status_kb "$kestrin" Threads)"

# Where the resident memory lies: each mapping's Rss summed by what it maps.
where() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      name = (NF >= 6) ? $6 : "[anonymous]"
      if (name ~ /\.exe$/) kind = "the program image (" name ")"
      else if (name ~ /\.(dll|drv|sys)$/ || name ~ /\.so/) kind = "DLLs and shared objects"
      else if (name ~ /^\[/) kind = name
      else if (name ~ /wine|\/dev\//) kind = "Wine and device mappings"
      else kind = "other files (fonts, locale, ...)"
      next
    }
    /^Rss:/ { rss[kind] += $2 }
    END { for (k in rss) if (rss[k] > 0) printf "  %8d kB  %s\n", rss[k], k }
  ' "/proc/$1/smaps" | sort -rn
}
echo
echo "bare window, resident by mapping:"; where "$bare"
echo "kestrin.exe, resident by mapping:"; where "$kestrin"
# The files kestrin.exe holds more of than the bare window (DLLs it loads, fonts, ...).
per_file() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6) ? $6 : ""; next}
       /^Rss:/ && name != "" {rss[name] += $2}
       END {for (n in rss) print rss[n], n}' "/proc/$1/smaps"
}
echo "kestrin.exe, files held beyond the bare window's (resident kB: kestrin, bare window):"
join -1 2 -2 2 -a 1 -e 0 -o 0,1.1,2.1 <(per_file "$kestrin" | sort -k 2) <(per_file "$bare" | sort -k 2) |
  awk '$2 - $3 >= 64 {printf "  %8d %8d  %s\n", $2, $3, $1}' | sort -rn | head -20
# The largest anonymous mappings: Wine's heaps and the threads' stacks lie among them.
largest_anonymous() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / {anon = (NF < 6); range = $1; next}
       /^Size:/ {size = $2}
       /^Rss:/ && anon && $2 > 0 {printf "  %8d %8d  %s\n", $2, size, range}' "/proc/$1/smaps" |
    sort -rn | head -8
}
echo "bare window, largest anonymous mappings (resident kB, size kB):"; largest_anonymous "$bare"
echo "kestrin.exe, largest anonymous mappings (resident kB, size kB):"; largest_anonymous "$kestrin"
