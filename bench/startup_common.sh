# Shared by the start-up benchmarks (sourced): once starts $exe, waits for
# its visible main window "Kestrum", prints the milliseconds that took and
# ends the program; median prints the median of the numbers on its input;
# sessions_config makes the configuration of 10,000 sessions.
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


# Sets conf to the prefix's configuration file (its folder made) and big to
# a temporary file of 10,000 SSH2 sessions in 500 groups with the session
# manager shown.
sessions_config() {
    appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)
    [ -n "$appdata" ] || { echo "no APPDATA in the prefix" >&2; exit 1; }
    conf="$appdata/Kestrum/kestrum.conf"
    mkdir -p "$appdata/Kestrum"
    big=$(mktemp)
    awk 'BEGIN {
        print "<Kestrum><View><SessionManager>true</SessionManager></View><Session><group name=\"Sessions\">"
        for (g = 0; g < 500; g++) {
            printf "<group name=\"group %03d\">", g
            for (s = 0; s < 20; s++)
                printf "<session name=\"host %03d-%02d\"><protocol>SSH2</protocol><host>h%d-%d.example</host><port>22</port><user>u</user></session>", g, s, g, s
            print "</group>"
        }
        print "</group></Session></Kestrum>"
    }' >"$big"
}
