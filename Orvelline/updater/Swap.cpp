// The swap shim: a detached /bin/sh script that waits for the app to exit,
// replaces the bundle by renames under a lock and reopens the app.
#include "Orvelline/updater/Swap.hpp"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/updater/BundleInfo.hpp"
#include "Orvelline/updater/UpdateState.hpp"
#include "Orvelline/updater/Switches.hpp"
#include "Orvelline/updater/Feed.hpp"
#include "Orvelline/updater/Gate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Exchange.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

namespace orv::QVUpdate {

namespace {

constexpr const char* kLsregister =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister";

std::mutex shimMu;
std::optional<int32_t> targetPIDValue;
testing::ShimPlan waitsForTests; // only its wait fields are used
std::string lastScript;

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<std::string> physical(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

std::string identifierAt(const std::string& bundle) {
    auto info = detail::readInfo(bundle);
    return info ? detail::infoString(*info, "CFBundleIdentifier").value_or("") : "";
}

// The staged bundle is still the one the gate passed: a real folder right
// inside a private work folder of the temporary folder, still signed by the
// maker's team and still the app it replaces. What differs, or nothing.
std::optional<std::string> changedSinceVerified(const std::string& staged, const std::string& target) {
    struct stat st {};
    if (::lstat(staged.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "it is no folder";
    const std::string work = platform::fs::dirName(staged);
    if (platform::fs::baseName(work).rfind("QVUpdate-", 0) != 0) return "it is outside a work folder";
    if (::lstat(work.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return "its work folder is not this person's";
    // Where the gate makes its work folders ($TMPDIR, else the person's own folder in /tmp).
    const char* tmpdir = std::getenv("TMPDIR");
    const auto tmp = physical(tmpdir && *tmpdir ? std::string(tmpdir) : "/tmp/orvelline-" + std::to_string(::getuid()));
    const auto workReal = physical(work);
    if (!tmp || !workReal || platform::fs::dirName(*workReal) != *tmp) return "its work folder moved";
    switch (signedByMakersTeam(staged, teamID())) {
    case SignerCheck::InvalidSignature: return "code signature invalid";
    case SignerCheck::OtherSigner: return "wrong signer";
    case SignerCheck::Signed: break;
    }
    std::string want = identifierAt(target);
    if (want.empty()) want = platform::host::bundleIdentifier();
    if (want.empty() || identifierAt(staged) != want) return "a different app";
    return std::nullopt;
}

// Starts argv detached, in a session of its own; the child's pid.
int spawnDetached(const std::vector<std::string>& argv) {
    platform::SpawnOptions o;
    o.executable = argv.front();
    o.arguments.assign(argv.begin() + 1, argv.end());
    o.out = platform::Stream::Null;
    o.err = platform::Stream::Null;
    const platform::DetachedStart started = platform::startDetached(o);
    if (!started.ok) err(started.reason.empty() ? "the swap shim could not be started" : started.reason);
    if (started.ownSession)
        trace("swap shim started in its own session (pid " + std::to_string(started.pid) + ")");
    else
        trace("swap shim NOT in its own session: setsid refused; started as an ordinary child (pid " +
              std::to_string(started.pid) + ")");
    return started.pid;
}

void markJustUpdated(const std::string& version) {
    defaults().set(kJustUpdatedTo, platform::Value(version));
    defaults().set(kJustUpdatedAt, platform::Value(platform::Clock::wall()));
}

constexpr const char* kFunctions = R"SH(
lg() {
  mkdir -p "${LOG%/*}" 2>/dev/null
  printf '%s shim: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1" >>"$LOG" 2>/dev/null
}
bid() {
  /usr/libexec/PlistBuddy -c 'Print :CFBundleIdentifier' "$1/Contents/Info.plist" 2>/dev/null
}
plistval() {
  /usr/libexec/PlistBuddy -c "Print :$2" "$1/Contents/Info.plist" 2>/dev/null
}
vcmp() {
  for _v in "$1" "$2"; do
    case "$_v" in ''|.*|*.|*..*|*[!0-9.]*) return 0 ;; esac
  done
  /usr/bin/awk -v a="$1" -v b="$2" 'BEGIN {
    n = split(a, x, "."); m = split(b, y, "."); k = n > m ? n : m
    for (i = 1; i <= k; i++) {
      p = (i <= n) ? x[i] + 0 : 0; q = (i <= m) ? y[i] + 0 : 0
      if (p > q) { print 1; exit }
      if (p < q) { print -1; exit }
    }
    print 0 }'
}
there() { [ -e "$1" ] || [ -L "$1" ]; }
# What a swap left: a folder with the mark the swap writes before its copy
# (or an empty one, cut off before the mark), or a bundle of this app.
# Anything else there is someone else's.
swap_left() {
  [ -d "$1" ] && [ ! -L "$1" ] || return 1
  [ -f "$1/$MARK" ] || [ -z "$(ls -A "$1" 2>/dev/null)" ] && return 0
  [ -n "$TID" ] && [ "$(bid "$1")" = "$TID" ]
}
clear_or_stop() {
  there "$1" || return 0
  rm -rf "$1" 2>/dev/null
  there "$1" && mv "$1" "$1.stuck.$$" 2>/dev/null
  if there "$1"; then
    lg "cannot clear $1; the swap stops, staging left for the next attempt"
    return 1
  fi
  return 0
}
)SH";

constexpr const char* kSteps = R"SH(
case "$1" in ''|*[!0-9]*) cw=60 ;; *) cw=$1 ;; esac
[ ${#cw} -le 5 ] || cw=60

# 1. The app's exit.
i=0
while /bin/kill -0 "$PID" 2>/dev/null; do
  if [ "$i" -ge "$EXITTRIES" ]; then
    lg "pid $PID still alive after 180s; swap abandoned, staging left for the next attempt"
    exit 0
  fi
  /bin/sleep 0.3
  i=$((i + 1))
done
waited=$((i * 3 / 10))

# 2. One shim per installed bundle at a time.
mkdir -p "$LOCKDIR" 2>/dev/null
if ! : >>"$LOCKFILE" 2>/dev/null; then
  lg "cannot create the swap lock $LOCKFILE; standing down, staging left for the next attempt"
  exit 0
fi
exec 9>>"$LOCKFILE"
/usr/bin/lockf -s -t "$LOCKWAIT" 9
rc=$?
if [ "$rc" = 75 ]; then
  lg "another swap held the lock for 30 minutes; standing down, staging left for the next attempt"
  exit 0
elif [ "$rc" != 0 ]; then
  lg "lockf could not take the swap lock (exit $rc); standing down, staging left for the next attempt"
  exit 0
fi

# 3. A lock folder older shims left.
if [ -d "$OLDLOCK" ] && [ -z "$(/usr/bin/find "$OLDLOCK" -maxdepth 0 -mmin -5 2>/dev/null)" ]; then
  rmdir "$OLDLOCK" 2>/dev/null
fi

# 4. What an interrupted swap left.
block=0
if there "$INC" && ! swap_left "$INC"; then
  lg "$INC holds something a swap did not leave; it stays, and the swap stops"
  block=1
else
  clear_or_stop "$INC" || block=1
fi
for p in "$DP" "$FP"; do
  [ -d "$p.old" ] || continue
  if [ -d "$p" ]; then
    if clear_or_stop "$p.old"; then
      lg "removed a previous bundle a finished swap left at $p.old"
    else
      block=1
    fi
  elif mv "$p.old" "$p" 2>/dev/null; then
    lg "restored the previous bundle a cut-off swap left at $p.old"
  else
    lg "cannot restore $p.old to $p; the swap stops"
    block=1
  fi
done

# 5. Where the app is now.
cur=$DP
if [ ! -d "$DP" ] && [ -d "$FP" ] && [ -n "$TID" ] && [ "$(bid "$FP")" = "$TID" ]; then
  cur=$FP
fi

# 6. Whether the staged build is still wanted.
skip=1
if [ "$block" = 1 ]; then
  lg "a leftover from an earlier swap could not be cleared. Standing down."
elif [ ! -d "$STAGED" ]; then
  lg "staging is gone: another shim already installed this build. Standing down."
elif [ ! -d "$cur" ]; then
  lg "no installed bundle at $DP or $FP; standing down, staging left"
elif [ ! -f "$STAGED/Contents/Info.plist" ]; then
  lg "staging has no Info.plist, so it is incomplete; standing down (the app's next check downloads it again)"
else
  skip=0
  hv=$(plistval "$cur" CFBundleShortVersionString)
  wv=$(plistval "$STAGED" CFBundleShortVersionString)
  c=$(vcmp "$hv" "$wv")
  if [ "$c" = 1 ]; then
    lg "installed v$hv is ahead of staged v$wv. Standing down."
    skip=1
  elif [ "$c" != -1 ]; then
    have=$(plistval "$cur" CFBundleVersion)
    want=$(plistval "$STAGED" CFBundleVersion)
    c=$(vcmp "$have" "$want")
    if [ "$c" = 1 ] || [ "$c" = 0 ]; then
      lg "installed build $have is already at or ahead of staged $want. Standing down."
      skip=1
    fi
  fi
fi

# 7. A copy the person started meanwhile is left alone.
if [ "$skip" = 0 ] && [ "$RELAUNCH" = 1 ] && running "$cur"; then
  t0=$(date +%s)
  while running "$cur"; do
    if [ $(($(date +%s) - t0)) -ge "$cw" ]; then
      lg "a copy started from $cur while this swap waited and is still running; leaving it and the staging alone (it installs this build at its next check)"
      exit 0
    fi
    /bin/sleep 0.3
  done
fi

# 8. The swap, by whole-folder renames beside the installed bundle.
landed=0
if [ "$skip" = 0 ]; then
  lg "pid $PID exited after ${waited}s; swapping"
  # The mark first: a copy cut off at any point is known for the swap's.
  if mkdir -m 700 "$INC" 2>/dev/null && : >"$INC/$MARK" 2>/dev/null; then
    /usr/bin/ditto "$STAGED" "$INC" >/dev/null 2>&1
    rc=$?
    # Whole now, and a bundle of this app: the mark is not swapped in with it.
    [ "$rc" = 0 ] && rm -f "$INC/$MARK" 2>/dev/null
  else
    rc=1
  fi
  step 1
  exe=$(plistval "$INC" CFBundleExecutable)
  if [ "$rc" != 0 ]; then
    lg "ditto FAILED (exit $rc); nothing changed, the installed bundle was never touched"
  elif [ -z "$exe" ] || [ ! -f "$INC/Contents/MacOS/$exe" ] || [ ! -x "$INC/Contents/MacOS/$exe" ]; then
    lg "the copied bundle has no main executable; nothing changed, the installed bundle was never touched"
  elif [ "$RELAUNCH" = 1 ] && running "$cur"; then
    lg "a copy started from $cur during the copy; leaving it and the staging alone"
  elif clear_or_stop "$cur.old"; then
    step 2
    # One exchange: the install path names a whole bundle at every moment.
    "$EXCHANGER" --exchange-bundles "$INC" "$cur" >/dev/null 2>&1 9>&-
    rc=$?
    if [ "$rc" = 0 ]; then
      step 3
      if [ -f "$cur/Contents/MacOS/$exe" ] && [ "$(plistval "$cur" CFBundleVersion)" = "$(plistval "$STAGED" CFBundleVersion)" ]; then
        landed=1
      else
        lg "the exchange answered done, but $cur is not the new build; nothing more is changed"
      fi
    elif [ "$rc" = 2 ]; then
      # No exchange on this volume: two renames, and whoever finds the path
      # missing puts .old back.
      mv "$cur" "$cur.old" 2>/dev/null
      rc=$?
      step 4
      if [ "$rc" != 0 ]; then
        lg "mv $cur -> .old FAILED (exit $rc); nothing changed"
      else
        mv "$INC" "$cur" 2>/dev/null
        rc=$?
        if [ "$rc" = 0 ]; then
          step 5
          rm -rf "$cur.old" 2>/dev/null
          there "$cur.old" && mv "$cur.old" "$cur.old.stuck.$$" 2>/dev/null
          landed=1
        else
          lg "moving the new bundle into place FAILED (exit $rc); restoring the previous bundle"
          mv "$cur.old" "$cur" 2>/dev/null ||
            lg "the ROLLBACK FAILED too: the previous bundle is at $cur.old, and the next shim restores it"
        fi
      fi
    else
      lg "exchanging the bundles FAILED (exit $rc); nothing changed"
    fi
    if [ "$landed" = 1 ]; then
      restart
      b=$(/usr/bin/defaults read "$cur/Contents/Info" CFBundleVersion 2>/dev/null)
      lg "installed $cur (build $b)"
    fi
  fi
  step 6
  rm -rf "$INC" 2>/dev/null
fi

# 9. The update's new name.
now=$cur
if [ "$landed" = 1 ] && [ "$FP" != "$cur" ]; then
  if there "$FP"; then
    lg "a bundle already sits at $FP; the update stays at $cur under its old name"
  elif mv "$cur" "$FP" 2>/dev/null; then
    LSREGISTER -u "$cur" >/dev/null 2>&1 9>&-
    LSREGISTER -f "$FP" >/dev/null 2>&1 9>&-
    lg "renamed $cur to $FP"
    now=$FP
  else
    lg "rename to $FP FAILED; the update stays at $cur"
  fi
fi

# 10. The end state.
if [ -d "$now" ]; then
  lg "verified: a bundle is present at $now"
else
  lg "VERIFIED MISSING: no bundle at $now. Reinstall from the feed."
fi

# 11. Staging goes only with a landed swap.
[ "$landed" = 1 ] && rm -rf "$WORK" 2>/dev/null

# 12. Reopen, still under the lock.
if [ "$RELAUNCH" = 1 ]; then
  if [ -d "$now" ]; then target=$now; elif [ -d "$FP" ]; then target=$FP; else target=$DP; fi
  if running "$target"; then
    lg "a copy is already running; not opening a second one"
  else
    i=0
    accepted=0
    up=0
    while [ "$i" -lt 20 ] && [ "$accepted" -lt 3 ]; do
      i=$((i + 1))
      if running "$target"; then up=1; break; fi
      if relaunch >/dev/null 2>&1 9>&-; then
        accepted=$((accepted + 1))
        t0=$(date +%s)
        while ! running "$target"; do
          [ $(($(date +%s) - t0)) -ge "$OPENWAIT" ] && break
          /bin/sleep 0.3
        done
        if running "$target"; then
          lg "relaunched OK (attempt $i)"
          up=1
          break
        fi
        lg "open returned 0 but no process after 10 seconds (attempt $i)"
      else
        lg "open FAILED (attempt $i)"
        /bin/sleep 1.5
      fi
    done
    [ "$up" = 1 ] || lg "relaunch FAILED: $target is not running after $i attempts"
  fi
fi

# 13.
if [ "$RELAUNCH" = 1 ]; then lg "done; relaunch requested"; else lg "done"; fi
exit 0
)SH";

// Written into the swap's copy before anything else goes in.
constexpr const char* kIncomingMark = ".qvupdate-swap";

std::string assign(const char* name, const std::string& value) { return std::string(name) + "=" + shellQuote(value) + "\n"; }

std::string finalPath(const std::string& dp, const std::string& staged) {
    const std::string name = platform::fs::baseName(staged);
    if (endsWith(name, ".app") && name != platform::fs::baseName(dp)) return platform::fs::dirName(dp) + "/" + name;
    return dp;
}

std::string lockFileFor(const std::string& dp) {
    std::string flat = dp;
    for (char& c : flat)
        if (c == '/') c = '_';
    return platform::fs::home() + "/Library/Caches/QVUpdate/" + flat + ".swaplock";
}

// Roles kept: letters, digits, "-" and "_" only.
std::vector<std::string> plainRoles(const std::vector<std::string>& roles) {
    std::vector<std::string> kept;
    for (const auto& r : roles) {
        if (r.empty()) continue;
        bool plain = true;
        for (unsigned char c : r)
            if (!std::isalnum(c) && c != '-' && c != '_' && c < 0x80) plain = false;
        if (plain) kept.push_back(r);
    }
    return kept;
}

} // namespace

std::string headlessRestartLabel;
std::vector<std::string> copyCheckIgnoresArgs;

std::optional<int32_t> targetPID() {
    std::lock_guard lock(shimMu);
    return targetPIDValue;
}
void setTargetPID(std::optional<int32_t> pid) {
    std::lock_guard lock(shimMu);
    targetPIDValue = pid;
}

std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string shimRunningFunction(const std::vector<std::string>& ignoring) {
    const std::vector<std::string> roles = plainRoles(ignoring);
    // Both forms of the executable's path: as given and with links resolved.
    std::string fn = R"SH(running() {
  _exe=$(/usr/libexec/PlistBuddy -c 'Print :CFBundleExecutable' "$1/Contents/Info.plist" 2>/dev/null)
  [ -n "$_exe" ] || return 1
  _f1="$1/Contents/MacOS/$_exe"
  _phys=$(cd "$1" 2>/dev/null && pwd -P) || _phys=$1
  [ -n "$_phys" ] || _phys=$1
  _f2="$_phys/Contents/MacOS/$_exe"
)SH";
    if (roles.empty()) {
        fn += R"SH(  for _pid in $(/bin/ps -axo pid=,comm= | F1="$_f1" F2="$_f2" /usr/bin/awk '{
      p = $1; line = $0; sub(/^[ \t]*[0-9]+[ \t]/, "", line)
      if (line == ENVIRON["F1"] || line == ENVIRON["F2"]) print p }'); do
    _args=$(/bin/ps -ww -o args= -p "$_pid" 2>/dev/null)
    if [ -z "$_args" ]; then
      /bin/kill -0 "$_pid" 2>/dev/null && return 0
      continue
    fi
    case "$_args" in
      "$_f1 --permission-check" | "$_f1 --permission-check "* | "$_f2 --permission-check" | "$_f2 --permission-check "*) continue ;;
    esac
    return 0
  done
  return 1
}
)SH";
    } else {
        std::string list = " ";
        for (const auto& r : roles) list += r + " ";
        list += "--permission-check ";
        fn += "  _roles=" + shellQuote(list) + "\n";
        fn += R"SH(  /bin/ps -axww -o args= | F1="$_f1" F2="$_f2" ROLES="$_roles" /usr/bin/awk '
    { line = $0; sub(/^[ \t]+/, "", line); sub(/[ \t]+$/, "", line)
      for (k = 1; k <= 2; k++) {
        f = ENVIRON["F" k]
        if (line == f) { found = 1; exit }
        if (substr(line, 1, length(f) + 1) == f " ") {
          w = substr(line, length(f) + 2); sub(/^ +/, "", w); sub(/ .*$/, "", w)
          if (w == "" || index(ENVIRON["ROLES"], " " w " ") == 0) { found = 1; exit }
        }
      } }
    END { exit found ? 0 : 1 }'
}
)SH";
    }
    return fn;
}

namespace testing {

std::string shimScript(const ShimPlan& plan) {
    const std::string& dp = plan.target;
    const std::string fp = finalPath(dp, plan.staged);
    std::string s = "#!/bin/sh\n# Replaces an app bundle once the app has exited.\n";
    s += "PID=" + std::to_string(plan.pid) + "\n";
    s += assign("DP", dp);
    s += assign("FP", fp);
    s += assign("INC", platform::fs::dirName(dp) + "/." + platform::fs::baseName(dp) + ".incoming");
    s += assign("MARK", kIncomingMark);
    s += assign("STAGED", plan.staged);
    s += assign("WORK", platform::fs::dirName(plan.staged));
    s += assign("LOCKDIR", platform::fs::home() + "/Library/Caches/QVUpdate");
    s += assign("LOCKFILE", lockFileFor(dp));
    s += assign("OLDLOCK", dp + ".swaplock");
    s += assign("LOG", logPath());
    s += assign("TID", plan.targetID);
    s += std::string("RELAUNCH=") + (plan.relaunch ? "1" : "0") + "\n";
    s += "EXITTRIES=" + std::to_string(plan.exitTries) + "\n";
    s += "LOCKWAIT=" + std::to_string(plan.lockSeconds) + "\n";
    s += "OPENWAIT=" + std::to_string(plan.openWaitSeconds) + "\n";
    s += assign("EXCHANGER", plan.exchanger.empty() ? platform::host::executablePath() : plan.exchanger);
    if (plan.killAtStep > 0)
        s += "step() { [ \"$1\" = " + std::to_string(plan.killAtStep) + " ] && /bin/kill -9 $$; }\n";
    else
        s += "step() { :; }\n";
    s += kFunctions;
    s += shimRunningFunction(copyCheckIgnoresArgs);
    s += "LSREGISTER() { " + std::string(kLsregister) + " \"$@\"; }\n";
    if (plan.foreground)
        s += "relaunch() { /usr/bin/open --env QV_FOREGROUND_LAUNCH=1 \"$target\"; }\n";
    else
        s += "relaunch() { /usr/bin/open -g --env QV_BACKGROUND_LAUNCH=1 \"$target\"; }\n";
    if (!plan.relaunch && !plan.restartLabel.empty())
        s += "restart() { /bin/launchctl kickstart -k \"gui/$(/usr/bin/id -u)/\"" + shellQuote(plan.restartLabel) +
             " >/dev/null 2>&1 9>&-; return 0; }\n";
    else
        s += "restart() { :; }\n";
    s += kSteps;
    return s;
}

std::string copyWaitArgument(const char* value) {
    if (!value) return "60";
    const std::string v(value);
    if (v.empty() || v.size() > 5) return "60";
    for (unsigned char c : v)
        if (!std::isdigit(c)) return "60";
    return v;
}

void setShimWaits(int exitTries, int lockSeconds, int openWaitSeconds) {
    std::lock_guard lock(shimMu);
    waitsForTests.exitTries = exitTries;
    waitsForTests.lockSeconds = lockSeconds;
    waitsForTests.openWaitSeconds = openWaitSeconds;
}

std::string lastShimScript() {
    std::lock_guard lock(shimMu);
    return lastScript;
}

void resetShim() {
    std::lock_guard lock(shimMu);
    targetPIDValue.reset();
    waitsForTests = ShimPlan{};
    lastScript.clear();
    headlessRestartLabel.clear();
    copyCheckIgnoresArgs.clear();
}

} // namespace testing

void swapAndRelaunch(const std::string& staged, bool relaunch, bool foreground,
                     const std::optional<std::string>& markVersion) {
    // 1-3. The target and the staged bundle.
    const std::string dp = detail::installTarget();
    if (!endsWith(dp, ".app")) err("not running from an .app bundle");
    if (!installsInPlace(dp)) {
        trace("refused to install: " + dp +
              " is not an installable location, so an update would swap over a copy that is not the installed app");
        err("this copy is not in /Applications or ~/Applications, so updates install only into a copy that is");
    }
    if (staged == "/dev/null") err("a preview update cannot be installed");

    // 4. One shim per process.
    {
        std::lock_guard lock(detail::stateLock());
        if (detail::swapScheduled) {
            trace("a swap is already staged for this process; re-asking to quit rather than spawning a second swapper");
            if (relaunch) platform::MainLoop::post([] { terminateForUpdate(); });
            return;
        }
        detail::swapScheduled = true;
    }
    auto unschedule = [] {
        std::lock_guard lock(detail::stateLock());
        detail::swapScheduled = false;
    };

    // Downloaded code is started only as the gate passed it.
    if (auto why = changedSinceVerified(staged, dp)) {
        unschedule();
        trace("the staged update at " + staged + " changed after it was verified (" + *why + "); dropped it");
        if (platform::fs::baseName(platform::fs::dirName(staged)).rfind("QVUpdate-", 0) == 0)
            platform::fs::removeTree(platform::fs::dirName(staged));
        err("the staged update changed after it was verified");
    }

    // 5-7. The plan.
    testing::ShimPlan plan;
    {
        std::lock_guard lock(shimMu);
        plan = waitsForTests;
        plan.pid = targetPIDValue.value_or(platform::host::pid());
    }
    plan.target = dp;
    plan.staged = staged;
    plan.targetID = identifierAt(dp);
    plan.relaunch = relaunch;
    plan.foreground = foreground;
    plan.restartLabel = headlessRestartLabel;
    const std::string fp = finalPath(dp, staged);

    // 8. The trace.
    std::string line = "swap shell spawned: waits for pid " + std::to_string(plan.pid) + ", then " + dp + " <- " + staged;
    if (fp != dp) line += " (renamed to " + fp + ")";
    line += relaunch ? (foreground ? ", relaunch in front" : ", relaunch in background") : ", no relaunch";
    trace(line);

    // 9. The shim, detached.
    const std::string script = testing::shimScript(plan);
    {
        std::lock_guard lock(shimMu);
        lastScript = script;
    }
    try {
        const int shim =
            spawnDetached({"/bin/sh", "-c", script, "sh", testing::copyWaitArgument(std::getenv("QVU_COPY_WAIT"))});
        // The shim holds the staging now, so no launch meanwhile sweeps it.
        markWorkFolderOwner(platform::fs::dirName(staged), shim);
    } catch (...) {
        unschedule();
        throw;
    }
    // 10-11.
    if (markVersion) markJustUpdated(*markVersion);
    if (relaunch) platform::MainLoop::post([] { terminateForUpdate(); });
}

int exchangeBundlesCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: --exchange-bundles <bundle> <bundle>\n");
        return 1;
    }
    for (const auto& path : args) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "%s is no folder\n", path.c_str());
            return 1;
        }
    }
    switch (platform::fs::exchange(args[0], args[1])) {
    case platform::fs::Exchange::Done: return 0;
    case platform::fs::Exchange::Unsupported:
        std::fprintf(stderr, "this volume cannot exchange two folders in one step\n");
        return 2;
    case platform::fs::Exchange::Failed: break;
    }
    std::fprintf(stderr, "the exchange failed\n");
    return 1;
}

bool repairCutOffSwap(const std::string& target) {
    struct stat st {};
    if (!endsWith(target, ".app") || ::lstat(target.c_str(), &st) == 0) return false;
    const std::string old = target + ".old";
    if (::lstat(old.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (!platform::fs::rename(old, target)) return false;
    trace("restored the previous bundle a cut-off swap left at " + old);
    return true;
}

bool removeCutOffIncoming(const std::string& target) {
    if (!endsWith(target, ".app")) return false;
    const std::string incoming = platform::fs::dirName(target) + "/." + platform::fs::baseName(target) + ".incoming";
    struct stat st {};
    if (::lstat(incoming.c_str(), &st) != 0) return false;
    // Only what a swap left: a folder with its mark (or an empty one, cut
    // off before the mark), or a bundle of this app.
    std::string ownID = identifierAt(target);
    if (ownID.empty()) ownID = platform::host::bundleIdentifier();
    const bool swapLeft = S_ISDIR(st.st_mode) && (platform::fs::isRegularFile(incoming + "/" + kIncomingMark) ||
                                                   platform::fs::listNames(incoming).empty() ||
                                                   (!ownID.empty() && identifierAt(incoming) == ownID));
    if (!swapLeft) {
        trace("left " + incoming + " alone: it holds no copy a swap made (no swap's mark, no bundle of " +
              (ownID.empty() ? std::string("this app") : ownID) + ")");
        return false;
    }
    // A running swap holds its lock for as long as it uses the copy; the
    // lock is held here while the copy goes, so no swap starts meanwhile.
    const std::string lockFile = lockFileFor(target);
    if (!platform::fs::makeDirs(platform::fs::dirName(lockFile), 0700)) return false;
    const int fd = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removed = platform::fs::removeTree(incoming);
        if (removed) trace("removed " + incoming + ", which a cut-off swap left");
        else trace("could not remove " + incoming + ", which a cut-off swap left");
    }
    ::close(fd); // lets the lock go
    return removed;
}

void relaunchIntoInstalledBuild(bool foreground) {
    const std::string dp = detail::installTarget();
    if (!endsWith(dp, ".app") || !installsInPlace(dp)) return;
    const auto disk = diskVersion();
    if (!disk) return;
    const std::string command = "i=0; while /bin/kill -0 " + std::to_string(platform::host::pid()) +
                                " 2>/dev/null && [ $i -lt 100 ]; do /bin/sleep 0.2; i=$((i+1)); done; /usr/bin/open " +
                                (foreground ? "" : "-g ") + shellQuote(dp);
    platform::SpawnOptions o;
    o.executable = "/bin/sh";
    o.arguments = {"-c", command};
    o.out = platform::Stream::Null;
    o.err = platform::Stream::Null;
    const platform::DetachedStart started = platform::startDetached(o);
    if (!started.ok) {
        trace("relaunch into the installed build did not start: " + started.reason);
        return;
    }
    trace("relaunching into the installed v" + disk->version + " (" + std::to_string(disk->build) + "), " +
          (foreground ? "in front" : "in the background"));
    markJustUpdated(disk->version);
    platform::MainLoop::post([] { terminateForUpdate(); });
}

void terminateForUpdate() {
    auto& app = platform::ui::Application::shared();
    for (const auto& w : app.windows())
        if (auto sheet = w->attachedSheet()) w->endSheet(sheet);
    trace("quit requested so the staged update can install");
    platform::MainLoop::post([] {
        (void)platform::ui::Application::shared().terminate();
        platform::MainLoop::postAfter(3, [] {
            trace("quit was refused (an unsaved document or a delegate said no); exiting so the staged update can install");
            auto& app = platform::ui::Application::shared();
            // Every will-terminate observer still runs.
            app.shouldTerminate = nullptr;
            (void)app.terminate();
            testing::flushTrace();
            platform::ending::exitProcess(0);
        });
    });
}

} // namespace orv::QVUpdate
