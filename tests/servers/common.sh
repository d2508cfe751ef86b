# Shared by the server fixtures (sourced by sshd.sh and telnetd.sh): their
# throw-away test users and stopping a server by its pid file.
#
# Users (needs root). Fixtures of every state folder and every build
# folder on the machine make and remove users at the same time, and
# useradd, chpasswd and userdel each refuse to work (rather than wait) while
# another one holds /etc/passwd.lock. So each of those commands runs under
# one machine-wide lock here, waited for; the short retry inside it is only
# for tools outside these scripts that take the password files meanwhile.
#
# Callers set FIXTURE_SCRIPT to their own name (for messages).

USERS_LOCK=${KESTRUM_USERS_LOCK:-/run/lock/kestrum-test-users.lock}
[ -d "$(dirname "$USERS_LOCK")" ] || USERS_LOCK=/tmp/kestrum-test-users.lock

# Runs "$@" (a password-file command) under the machine-wide lock.
users_locked() {
    (
        flock -w 300 8 || { echo "$FIXTURE_SCRIPT: $USERS_LOCK stays locked" >&2; exit 1; }
        n=0
        until "$@" >/dev/null 2>&1 8>&-; do
            n=$((n + 1))
            [ $n -lt 100 ] || { echo "$FIXTURE_SCRIPT: failed: $*" >&2; exit 1; }
            sleep 0.1
        done
    ) 8>>"$USERS_LOCK"
}

# ensure_user NAME PASSWORD CREATED_LIST: makes NAME (noted in CREATED_LIST
# so that the stop removes it) unless it exists, and sets its password. The
# password goes as an argument: a retry must feed chpasswd the line again
# (a second read of one piped input is empty, and chpasswd accepts that).
ensure_user() {
    if ! id "$1" >/dev/null 2>&1; then
        users_locked useradd -m -s /bin/bash "$1" || return 1
        echo "$1" >>"$3"
    fi
    users_locked sh -c 'printf "%s\n" "$1" | chpasswd' sh "$1:$2"
}

# remove_users CREATED_LIST: ends the users' processes, removes the users
# named in CREATED_LIST and the list.
remove_users() {
    [ -f "$1" ] || return 0
    while read -r user; do
        pkill -KILL -u "$user" 2>/dev/null || true
        users_locked userdel -r "$user" || true
    done <"$1"
    rm -f "$1"
}

# alive PIDFILE PROGRAM: the process PIDFILE names runs and is PROGRAM (its
# /proc comm). Pid numbers come round again within minutes on a busy machine
# (pid_max is 32768 here): a file whose process has ended may name another
# checkout's server, an Xvfb or a shell by now, which must not be stopped.
alive() {
    [ -s "$1" ] || return 1
    pid=$(cat "$1")
    case $pid in *[!0-9]*|'') return 1 ;; esac
    kill -0 "$pid" 2>/dev/null && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$2" ]
}

# stop_pidfile PIDFILE PROGRAM: stops the process named there, when it is
# still PROGRAM, and its children (a
# server's connection or login sessions), also one a run stopped by hand
# left behind; KILL after five seconds, so its port is free afterwards.
stop_pidfile() {
    if alive "$1" "$2"; then
        pid=$(cat "$1")
        pkill -TERM -P "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
        if kill -0 "$pid" 2>/dev/null; then
            pkill -KILL -P "$pid" 2>/dev/null || true
            kill -KILL "$pid" 2>/dev/null || true
            i=0
            while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
        fi
    fi
    rm -f "$1"
}

# listening PORT: true while something listens on 127.0.0.1:PORT.
listening() {
    hex=$(printf '0100007F:%04X' "$1")
    grep -q " $hex 00000000:0000 0A " /proc/net/tcp
}
