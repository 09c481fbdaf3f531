#!/usr/bin/env bash
# How much the program does when nothing happens: starts it on a signed
# two-page PDF (made here with openssl, NSS's tools and pdfsig) in a fresh
# home folder on the caller's display (run under xvfb-run), lets it settle,
# then reads the process's CPU time and the context switches of all its
# threads over a span of seconds from /proc.
#   xvfb-run -a -s "-screen 0 1920x1200x24" bench/idle_program.sh build/velkorant [seconds]
# Prints the CPU seconds used, the share of one core, and the wake-ups per
# second (voluntary switches: a thread went to sleep and was woken again).
set -u
program="$(realpath "$1")"
span="${2:-20}"
settle="${VELK_IDLE_SETTLE:-10}"
home="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then { kill -9 "$pid"; wait "$pid"; } 2>/dev/null; fi
  rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "idle_program: $*" >&2; exit 1; }

. "$(dirname "$0")/../tests/smoke/fresh_home.sh"
velk_fresh_home "$home" || fail "cannot prepare the home folder"

# A signed two-page document.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$home/key.pem" -out "$home/cert.pem" -days 2 \
  -subj "/CN=Idle Signer" 2>/dev/null || fail "openssl cannot make a certificate"
openssl pkcs12 -export -inkey "$home/key.pem" -in "$home/cert.pem" -name idle -passout pass: \
  -out "$home/signer.p12" || fail "openssl cannot make a PKCS#12 file"
mkdir "$home/nss" && certutil -N -d "sql:$home/nss" --empty-password && \
  pk12util -i "$home/signer.p12" -d "sql:$home/nss" -W '' >/dev/null || fail "cannot fill an NSS database"
# Two blank pages, then the signature.
cat > "$home/plain.pdf" <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj
trailer << /Root 1 0 R >>
%%EOF
PDF
qpdf "$home/plain.pdf" "$home/two.pdf" 2>/dev/null
[ "$(qpdf --show-npages "$home/two.pdf" 2>/dev/null)" = 2 ] || fail "qpdf cannot make the two-page PDF"
pdfsig -add-signature -nssdir "sql:$home/nss" -nick idle "$home/two.pdf" "$home/signed.pdf" >/dev/null 2>&1
[ -s "$home/signed.pdf" ] || fail "pdfsig cannot sign the PDF"

"$program" "$home/signed.pdf" > "$home/out.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 300); do
  window="$(xdotool search --name 'signed\.pdf - Velkorant' 2>/dev/null | head -n 1)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.1
done
[ -n "$window" ] || fail "no main window within 30 seconds"
# Opening, verification and the first paints are over by then.
sleep "$settle"

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
switches() { cat /proc/"$pid"/task/*/status 2>/dev/null | awk -v key="$1" '$1 == key":" { n += $2 } END { print n + 0 }'; }
threads() { ls /proc/"$pid"/task | wc -l; }
hz=$(getconf CLK_TCK)
t0=$(ticks); v0=$(switches voluntary_ctxt_switches); n0=$(switches nonvoluntary_ctxt_switches)
sleep "$span"
kill -0 "$pid" 2>/dev/null || fail "the program ended while it was measured"
t1=$(ticks); v1=$(switches voluntary_ctxt_switches); n1=$(switches nonvoluntary_ctxt_switches)
# A thread that ended during the span takes its switches with it: none should.
awk -v t="$((t1 - t0))" -v hz="$hz" -v s="$span" -v v="$((v1 - v0))" -v n="$((n1 - n0))" -v th="$(threads)" 'BEGIN {
  cpu = t / hz
  printf "idle for %d s with a signed two-page document open (%d threads):\n", s, th
  printf "  CPU time %.2f s (%.2f %% of a core)\n", cpu, 100 * cpu / s
  printf "  wake-ups %.1f per second (%d voluntary, %d involuntary switches)\n", v / s, v, n
}'
