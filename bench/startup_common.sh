# Shared by the start-up benchmarks (sourced): once starts $exe, waits for
# its visible main window "Kestrum", prints the milliseconds that took and
# ends the program; median prints the median of the numbers on its input.
visible() { xdotool search --onlyvisible --name '^Kestrum$' >/dev/null 2>&1; }
gone() { ! xdotool search --name '^Kestrum$' >/dev/null 2>&1; }

once() {
    t0=$(date +%s%N)
    "$exe" >/dev/null 2>&1 &
    pid=$!
    until visible; do sleep 0.005; done
    t1=$(date +%s%N)
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    until gone; do sleep 0.01; done
    echo $(((t1 - t0) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

