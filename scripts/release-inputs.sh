# The checks of a release's inputs, shared by scripts/release.sh and
# scripts/release-assemble.sh. Each prints why it refuses, on stderr.

# check_release_version VERSION CURRENT: four numbers that a version
# resource can hold (0 to 65535 each), and not lower than CURRENT.
check_release_version() {
    local version=$1 current=$2
    if ! [[ "$version" =~ ^[0-9]{1,5}\.[0-9]{1,5}\.[0-9]{1,5}\.[0-9]{1,5}$ ]]; then
        echo "release: VERSION must be four numbers joined by dots, such as 1.5.0.17: '$version'" >&2
        return 1
    fi
    local -a new old
    IFS=. read -r -a new <<< "$version"
    IFS=. read -r -a old <<< "$current"
    local i
    for i in 0 1 2 3; do
        if [ $((10#${new[i]})) -gt 65535 ]; then
            echo "release: VERSION has a number past 65535, which a version resource cannot hold: '$version'" >&2
            return 1
        fi
    done
    for i in 0 1 2 3; do
        [ $((10#${new[i]})) -gt $((10#${old[i]:-0})) ] && return 0
        if [ $((10#${new[i]})) -lt $((10#${old[i]:-0})) ]; then
            echo "release: VERSION $version is lower than the current version $current" >&2
            return 1
        fi
    done
    return 0
}

# check_release_keys SECRET_KEY PUBLIC_KEY: both or neither; when both, the
# secret key must make signatures that the public key accepts.
check_release_keys() {
    local key=$1 pubkey=$2
    [ -z "$key" ] && [ -z "$pubkey" ] && return 0
    if [ -z "$key" ] || [ -z "$pubkey" ]; then
        echo "release: UPDATE_KEY and UPDATE_PUBKEY go together: give both or neither" >&2
        return 1
    fi
    local file
    for file in "$key" "$pubkey"; do
        [ -f "$file" ] || { echo "release: no such key file: $file" >&2; return 1; }
    done
    command -v minisign >/dev/null || { echo "release: minisign is not installed" >&2; return 1; }
    local probe
    probe=$(mktemp -d)
    echo "orvella release key check" > "$probe/probe"
    # A key with a password asks for it here.
    if ! minisign -S -s "$key" -m "$probe/probe" -x "$probe/probe.minisig" >"$probe/log" ||
       ! minisign -V -q -p "$pubkey" -m "$probe/probe" -x "$probe/probe.minisig" >>"$probe/log" 2>&1; then
        echo "release: UPDATE_KEY $key does not match UPDATE_PUBKEY $pubkey (or could not sign):" >&2
        sed 's/^/  /' "$probe/log" >&2
        rm -rf "$probe"
        return 1
    fi
    rm -rf "$probe"
}
