# Waiting for the package manager: apt and dpkg hold their locks while they
# run, and a fresh Debian often runs its own upgrades (unattended-upgrades,
# apt-daily) right after boot. Sourced by install_deps.sh and the Windows
# scripts, never run on its own.
#
#   vexo_wait_for_apt     returns once no other program holds a lock of the
#                         package manager, saying whom it waits for; fails
#                         after VEXO_APT_LOCK_WAIT seconds (default 1200)
#
# VEXO_APT_LOCKS names the lock files (default: dpkg's and apt's own).

# The process id holding a lock on file $1, from the kernel's list of locks
# (/proc/locks: "1: POSIX ADVISORY WRITE <pid> <major>:<minor>:<inode> ...",
# with major and minor in hex); nothing when the file is free. Only looks:
# taking the lock, even for a moment, could make the holder's next try fail.
vexo_apt_lock_holder() {
  [ -e "$1" ] || return 0
  local dev ino
  read -r dev ino < <(stat -L -c '%d %i' "$1") || return 0
  local id
  id=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$ino")
  # A waiter's line has "->" before its type; the holder's is the first.
  awk -v id="$id" '$2 != "->" { for (i = 3; i <= NF; i++) if ($i == id) { print $(i - 1); exit } }' \
    /proc/locks 2>/dev/null
}

# "<program> (pid <pid>)" for a holder's pid.
vexo_apt_describe() {
  local name=
  [ "$1" -gt 0 ] 2>/dev/null && name=$(cat "/proc/$1/comm" 2>/dev/null)
  if [ -n "$name" ]; then echo "$name (pid $1)"; else echo "another program (pid $1)"; fi
}

vexo_wait_for_apt() {
  local locks limit start=$SECONDS told=-1 lock pid holder=
  # shellcheck disable=SC2206  # a list of paths without blanks
  locks=(${VEXO_APT_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock})
  limit=${VEXO_APT_LOCK_WAIT:-1200}
  while :; do
    holder=
    for lock in "${locks[@]}"; do
      pid=$(vexo_apt_lock_holder "$lock")
      if [ -n "$pid" ] && [ "$pid" != "$$" ]; then
        holder="$(vexo_apt_describe "$pid") holds $lock"
        break
      fi
    done
    if [ -z "$holder" ]; then
      [ $told -ge 0 ] && echo "The package manager is free after $((SECONDS - start)) s." >&2
      return 0
    fi
    local waited=$((SECONDS - start))
    if [ $waited -ge "$limit" ]; then
      echo "The package manager is still busy after $waited s: $holder. Run this again once it is done." >&2
      return 1
    fi
    # Said at once, then every 30 s.
    if [ $told -lt 0 ] || [ $((waited - told)) -ge 30 ]; then
      echo "Waiting for the package manager (up to $limit s): $holder (a system upgrade may be running)." >&2
      told=$waited
    fi
    # UNAVOIDABLE: nothing signals the release of another program's lock.
    sleep 1
  done
}
