#!/bin/sh
# Throw-away OpenSSH server on 127.0.0.1 for the SSH2 tests and benchmark.
#
#   sshd.sh start STATE_DIR PORT [KEYSET [TYPES [PROFILE]]]
#                                                   start (or restart) sshd on PORT
#   sshd.sh stop  STATE_DIR PORT                    stop it; the last one out
#                                                   removes the users this
#                                                   script created
#
# KEYSET names the set of host keys, one Ed25519, one ECDSA and one RSA key
# (default "main"); a second KEYSET on the same port gives a server whose
# host keys have changed. TYPES, a comma-separated choice among ed25519,
# ecdsa and rsa (default all three), restricts the keys the server offers.
# PROFILE is how the server lets users in: "password" (default: password or
# key), "keys" (keys only), "hardened" (password or key, but only
# encrypt-then-MAC MACs and AES-GCM or ChaCha20-Poly1305 ciphers) or
# "rsa-sha2" (keys only, host key and user keys signed with rsa-sha2-512/256
# only) or "kbd" (keyboard-interactive through PAM, which asks the password,
# or a key) or "otp" (keyboard-interactive through a PAM stack of its own:
# the password, then a one-time code of libpam-oath, HOTP with the secret in
# "otp-secret" from counter 0 at each start) or "forwards" (password or key,
# TCP forwarding allowed, the server's listeners on loopback only, and
# channels opened only to 127.0.0.1 and localhost, so any other destination
# is refused by PermitOpen). The user keys user_ed25519, user_ecdsa, user_rsa and user_encrypted
# (Ed25519 with the passphrase in "key-passphrase") are authorised for both
# users. Everything lives in
# STATE_DIR: host keys, a client key for key authentication (bench), the
# configuration, pid file, log and a known_hosts file of the running server
# per port, and "credentials" (user, password, long user, long password).
# The two test users are named after STATE_DIR, one pair per state folder.
# Needs root (users, privilege separation). Without root or sshd it prints
# why and exits 0 without the "ready" mark; the tests then skip.
set -eu

usage() { echo "usage: $0 start|stop STATE_DIR PORT [KEYSET [TYPES [PROFILE]]]" >&2; exit 2; }
[ $# -ge 3 ] || usage
CMD=$1
STATE=$(realpath -m "$2")
PORT=$3

# The users belong to one STATE_DIR: fixtures of other build folders run at
# the same time and remove their own users when they stop.
TAG=$(printf '%s' "$STATE" | cksum | cut -c1-6)
SSH_USER=${KESTRUM_SSH_USER:-kssh$TAG}
SSH_PASSWORD=${KESTRUM_SSH_PASSWORD:-Test-pass-1}
# A second user whose password is 245 bytes: the longest a stored password
# can be (RSA-2048 with PKCS#1 v1.5 padding holds 256 - 11 bytes).
LONG_USER=${KESTRUM_SSH_LONG_USER:-ksshlong$TAG}
LONG_PASSWORD=$(printf 'L0ng-%0240d' 7)
KEYSET=${4:-main}
TYPES=${5:-ed25519,ecdsa,rsa}
PROFILE=${6:-password}
KEY_PASSPHRASE=Key-pass-1
case $PORT in *[!0-9]*|'') usage ;; esac
case $KEYSET in *[!A-Za-z0-9_-]*|'') usage ;; esac
case $TYPES in *[!a-z0-9,]*|'') usage ;; esac
case $PROFILE in password|keys|hardened|rsa-sha2|kbd|otp|forwards) ;; *) usage ;; esac
RUN=$STATE/port-$PORT

FIXTURE_SCRIPT=sshd.sh
. "$(dirname "$0")/common.sh"

# The otp profile's sshd runs under a name of its own: OpenSSH names its PAM
# service after the program, so the PAM stack in /etc/pam.d/$OTP_NAME is
# this state folder's alone and the system's sshd stack stays as it is.
# Short: the name is also the process's comm, 15 characters at most.
OTP_NAME=kotp$TAG
OTP_SECRET=3132333435363738393031323334353637383930

# Fixtures of one build folder start and stop at the same time and share
# STATE_DIR: whatever they write there in common (users, credentials, host and
# client keys) is made or removed by one of them at a time, under this lock.
locked() {
    mkdir -p "$STATE"
    (
        flock -w 120 9 || { echo "sshd.sh: $STATE is locked" >&2; exit 1; }
        "$@"
    ) 9>"$STATE/.lock"
}

stop_instance() {
    program=sshd
    [ -f "$RUN/program" ] && program=$(cat "$RUN/program")
    stop_pidfile "$RUN/sshd.pid" "$program"
    rm -f "$RUN/ready" "$RUN/program"
    if [ "$program" = "$OTP_NAME" ]; then
        rm -f "/etc/pam.d/$OTP_NAME" "$STATE/$OTP_NAME"
    fi
}

# The otp profile's program, PAM stack and OATH users file.
otp_setup() {
    ln -sf /usr/sbin/sshd "$STATE/$OTP_NAME"
    mkdir -p "$RUN/oath"
    chmod 700 "$RUN/oath"
    printf 'HOTP %s - %s 0\nHOTP %s - %s 0\n' "$SSH_USER" "$OTP_SECRET" "$LONG_USER" "$OTP_SECRET" >"$RUN/oath/users"
    chmod 600 "$RUN/oath/users"
    printf '%s\n' "$OTP_SECRET" | replace "$STATE/otp-secret"
    {
        echo "# Kestrum's test sshd on 127.0.0.1:$PORT (tests/servers/sshd.sh); removed when it stops"
        echo "auth required pam_unix.so"
        echo "auth required pam_oath.so usersfile=$RUN/oath/users window=5"
        echo "@include common-account"
        echo "@include common-session"
    } >"/etc/pam.d/$OTP_NAME"
}

host_keys() {
    dir=$STATE/hostkeys-$KEYSET
    mkdir -p "$dir"
    [ -f "$dir/ssh_host_ed25519_key" ] || ssh-keygen -q -t ed25519 -N '' -f "$dir/ssh_host_ed25519_key"
    [ -f "$dir/ssh_host_ecdsa_key" ] || ssh-keygen -q -t ecdsa -b 256 -N '' -f "$dir/ssh_host_ecdsa_key"
    [ -f "$dir/ssh_host_rsa_key" ] || ssh-keygen -q -t rsa -b 2048 -N '' -f "$dir/ssh_host_rsa_key"
}

# replace FILE: FILE gets what comes on stdin in one rename, so tests and
# servers of this folder that read it meanwhile see the old text or the new,
# never a half-written file.
replace() {
    cat >"$1.tmp" && mv -f "$1.tmp" "$1"
}

shared_state() {
    ensure_user "$SSH_USER" "$SSH_PASSWORD" "$STATE/created-users"
    ensure_user "$LONG_USER" "$LONG_PASSWORD" "$STATE/created-users"
    printf '%s\n%s\n%s\n%s\n' "$SSH_USER" "$SSH_PASSWORD" "$LONG_USER" "$LONG_PASSWORD" | replace "$STATE/credentials"
    host_keys
    [ -f "$STATE/client_key" ] || ssh-keygen -q -t ed25519 -N '' -f "$STATE/client_key"
    [ -f "$STATE/user_ed25519" ] || ssh-keygen -q -t ed25519 -N '' -f "$STATE/user_ed25519"
    [ -f "$STATE/user_ecdsa" ] || ssh-keygen -q -t ecdsa -b 256 -N '' -f "$STATE/user_ecdsa"
    [ -f "$STATE/user_rsa" ] || ssh-keygen -q -t rsa -b 2048 -N '' -f "$STATE/user_rsa"
    [ -f "$STATE/user_encrypted" ] || ssh-keygen -q -t ed25519 -N "$KEY_PASSPHRASE" -f "$STATE/user_encrypted"
    printf '%s\n' "$KEY_PASSPHRASE" | replace "$STATE/key-passphrase"
    cat "$STATE/client_key.pub" "$STATE/user_ed25519.pub" "$STATE/user_ecdsa.pub" "$STATE/user_rsa.pub" \
        "$STATE/user_encrypted.pub" | replace "$STATE/authorized_keys"
    chmod 644 "$STATE/authorized_keys"
}

# The lines of sshd_config that make PROFILE.
profile_config() {
    password=yes
    case $PROFILE in keys|rsa-sha2|kbd|otp) password=no ;; esac
    echo "PasswordAuthentication $password"
    keyboard=no
    case $PROFILE in kbd|otp) keyboard=yes ;; esac
    echo "KbdInteractiveAuthentication $keyboard"
    case $PROFILE in
    hardened)
        echo "MACs hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com"
        echo "Ciphers aes256-gcm@openssh.com,aes128-gcm@openssh.com,chacha20-poly1305@openssh.com" ;;
    rsa-sha2)
        echo "HostKeyAlgorithms rsa-sha2-512,rsa-sha2-256"
        echo "PubkeyAcceptedAlgorithms rsa-sha2-512,rsa-sha2-256" ;;
    forwards)
        echo "AllowTcpForwarding yes"
        echo "GatewayPorts no"
        echo "PermitOpen 127.0.0.1:* localhost:*" ;;
    esac
}

start() {
    if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/sshd ]; then
        echo "sshd.sh: needs root and /usr/sbin/sshd; the SSH2 server tests will skip"
        exit 0
    fi
    # The whole start under the lock: a stop of another port of this folder
    # must not remove the users between their creation and this server's
    # pid file.
    locked start_instance
}

start_instance() {
    mkdir -p "$RUN"
    # Readable by the test users: the benchmark corpus lives here.
    chmod 755 "$STATE" "$RUN"
    stop_instance
    if listening "$PORT"; then
        echo "sshd.sh: 127.0.0.1:$PORT is taken by a process this state folder did not start" >&2
        exit 1
    fi
    shared_state

    dir=$STATE/hostkeys-$KEYSET
    offered=
    for type in $(echo "$TYPES" | tr ',' ' '); do
        case $type in ed25519|ecdsa|rsa) ;; *) usage ;; esac
        offered="$offered $dir/ssh_host_${type}_key"
    done
    # StrictModes off: STATE_DIR may sit under a world-writable /tmp.
    # DEBUG1 logs every userauth request, which the host-key tests look for.
    # MaxAuthTries 3: the third wrong password of one connection makes the
    # server say goodbye (no test gives more than two before that one).
    cat >"$RUN/sshd_config" <<EOF
Port $PORT
ListenAddress 127.0.0.1
$(for key in $offered; do echo "HostKey $key"; done)
PidFile $RUN/sshd.pid
LogLevel DEBUG1
UsePAM yes
$(profile_config)
PubkeyAuthentication yes
AuthorizedKeysFile $STATE/authorized_keys
StrictModes no
PermitRootLogin no
AllowUsers $SSH_USER $LONG_USER
MaxStartups 50
MaxAuthTries 3
PrintMotd no
PrintLastLog no
Subsystem sftp internal-sftp
EOF
    mkdir -p /run/sshd  # else "Missing privilege separation directory"
    program=/usr/sbin/sshd
    if [ "$PROFILE" = otp ]; then
        otp_setup
        program=$STATE/$OTP_NAME
    fi
    "$program" -t -f "$RUN/sshd_config"
    basename "$program" >"$RUN/program"
    : >"$RUN/sshd.log"
    # Daemon mode: sshd detaches from the caller's output (ctest waits for
    # its pipes to close) and writes the pid file itself.
    "$program" -f "$RUN/sshd_config" -E "$RUN/sshd.log" 9>&-  # not the lock
    i=0
    until grep -q "Server listening on 127.0.0.1 port $PORT" "$RUN/sshd.log" 2>/dev/null; do
        i=$((i + 1))
        # 30 s: a loaded machine starts servers slowly.
        if [ $i -ge 600 ]; then
            echo "sshd.sh: sshd did not start on port $PORT:" >&2
            cat "$RUN/sshd.log" >&2
            exit 1
        fi
        sleep 0.05
    done
    # The running server's keys as OpenSSH writes them for a non-22 port.
    for key in $offered; do
        pub=$key.pub
        printf '[127.0.0.1]:%s %s\n' "$PORT" "$(cut -d' ' -f1-2 "$pub")"
    done >"$RUN/known_hosts"
    echo "$KEYSET" >"$RUN/keyset"
    : >"$RUN/ready"
    echo "sshd.sh: sshd ($KEYSET keys, $PROFILE) on 127.0.0.1:$PORT, state in $STATE"
}

remove_users_if_last() {
    for other in "$STATE"/port-*/sshd.pid; do
        name=sshd
        [ -f "${other%/sshd.pid}/program" ] && name=$(cat "${other%/sshd.pid}/program")
        alive "$other" "$name" && return 0  # another instance still uses the users
    done
    remove_users "$STATE/created-users"
}

stop() {
    [ -d "$RUN" ] || exit 0
    stop_instance
    locked remove_users_if_last
}

case $CMD in
start) start ;;
stop) stop ;;
*) usage ;;
esac
