#!/usr/bin/python3
"""The Debian package, made from the suite's build tree and checked as a user would get it.

scripts/package --prebuilt packages the program the suite has just built (nothing is compiled
again), lintian judges the result, and the package is unpacked into a temporary root with
dpkg -x (never installed on this machine). The unpacked program then prints its version and
usage, imports a timetable and rings its bell into SDL's disk capture under a rehearsal clock,
with the fakes of the platform. That run is traced: every file it opened outside the package
must come from a package the .deb depends on, and nothing it looked for inside its own
installation may be missing.

Usage: packagetest.py SOURCE_DIR BUILD_DIR VERSION AUTOSTART_HELPER
"""

import gzip
import json
import os
import re
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

SOURCE, BUILD, VERSION, AUTOSTART_HELPER = sys.argv[1:5]
TOOLS = ["dpkg-buildpackage", "dh", "dpkg-deb", "dpkg-query", "dpkg-parsechangelog", "fakeroot",
         "lintian", "desktop-file-validate", "appstreamcli", "strace", "sox"]
# How long a step of the real program may take on a loaded machine before the test gives up.
PATIENCE_S = 120

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def check(condition, message):
    if not condition:
        fail(message)
    return condition


def run(args, **kwargs):
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    kwargs.setdefault("text", True)
    kwargs.setdefault("timeout", 600)
    return subprocess.run(args, **kwargs)


# --- what dpkg knows -------------------------------------------------------------------------


def parse_relations(text):
    """A Depends-style field as a list of alternatives, each a list of package names."""
    groups = []
    for group in text.split(","):
        names = []
        for alternative in group.split("|"):
            name = re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", alternative).strip()
            name = name.split(":")[0]
            if name:
                names.append(name)
        if names:
            groups.append(names)
    return groups


def installed_packages():
    """Installed package -> its Depends and Pre-Depends groups; virtual name -> providers; the
    essential packages, which every system has."""
    out = run(["dpkg-query", "-W", "-f", "${Package}\t${db:Status-Status}\t${Essential}\t"
               "${Provides}\t${Pre-Depends}, ${Depends}\n"])
    packages, providers, essential = {}, {}, []
    for line in out.stdout.splitlines():
        name, status, required, provides, depends = (line.split("\t") + [""] * 4)[:5]
        if status != "installed":
            continue
        packages[name] = parse_relations(depends)
        if required == "yes":
            essential.append([name])
        for group in parse_relations(provides):
            providers.setdefault(group[0], set()).add(name)
    return packages, providers, essential


def closure(groups, packages, providers):
    """Every installed package that `groups` bring in through Depends and Pre-Depends."""
    seen, queue = set(), [g for g in groups]
    while queue:
        for name in queue.pop():
            for real in ({name} if name in packages else set()) | providers.get(name, set()):
                if real not in seen:
                    seen.add(real)
                    queue.extend(packages[real])
    return seen


def owners(paths):
    """File -> the packages that hold it, for the files dpkg knows (through /lib and the like
    being links into /usr, as dpkg records the path it unpacked)."""
    found = {}
    def unmerged(p):
        return re.sub(r"^/usr/(lib|lib64|bin|sbin)/", r"/\1/", p)
    pending = {p: [p, os.path.join(os.path.realpath(os.path.dirname(p)), os.path.basename(p)),
                   os.path.realpath(p), unmerged(p), unmerged(os.path.realpath(p))]
               for p in paths}
    for attempt in range(5):
        asked = {pending[p][attempt]: p for p in pending if p not in found}
        if not asked:
            break
        out = run(["dpkg-query", "-S"] + sorted(asked))
        for line in out.stdout.splitlines():
            if ": " not in line or line.startswith("diversion "):
                continue
            names, path = line.split(": ", 1)
            if path in asked:
                found[asked[path]] = {n.strip().split(":")[0] for n in names.split(",")}
    return found


# --- the program's runs ----------------------------------------------------------------------


def program_environment(work, name):
    """The unpacked program's environment: the platform's fakes, message boxes as lines of
    dialogs.log, an offscreen window, SDL's disk capture, and a home of its own."""
    home = os.path.join(work, name)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DBUS_", "XDG_", "QT_", "SDL_", "TOLVANE_", "PULSE_"))
           and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    for sub in ("config", "data", "cache", "run"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "run"),
        "TZ": "UTC",
        "LANG": "C.UTF-8",
        "TOLVANE_PLATFORM": "fake",
        "TOLVANE_DIALOGS": "log",
        "QT_QPA_PLATFORM": "offscreen",
        "SDL_AUDIODRIVER": "disk",
        "SDL_DISKAUDIOFILE": os.path.join(home, "capture.raw"),
        "TOLVANE_READY_FILE": os.path.join(home, "ready"),
    })
    return env


def traced(trace, args):
    """`args` run under strace, which writes every file call and every mapping of every thread
    to `trace`, with the paths of the descriptors."""
    return ["strace", "-f", "-qq", "-y", "-s", "4096", "-e", "trace=%file,mmap", "-o", trace] + args


def first_pid(trace):
    """The program's pid: the first line of the trace is its exec."""
    if not os.path.exists(trace):
        return None
    with open(trace, errors="replace") as f:
        first = f.readline().strip()
    return int(first.split()[0]) if re.match(r"^\d+\s+execve\(.*= 0$", first) else None


def wait_for(probe, seconds, alive):
    """The first true value of `probe`, asked every quarter second while `alive()`; the last
    answer once `seconds` have passed."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and alive():
        value = probe()
        if value:
            return value
        time.sleep(0.25)
    return probe()


def second_of(capture, second):
    """The left channel of one second of an S16LE stereo capture at 44100 Hz."""
    with open(capture, "rb") as f:
        f.seek(second * 44100 * 4)
        raw = f.read(44100 * 4)
    return struct.unpack("<%dh" % (len(raw) // 2), raw)[0::2]


def loud_seconds(capture, level):
    """The whole seconds of a capture whose peak passes `level`."""
    seconds = os.path.getsize(capture) // 4 // 44100
    return [s for s in range(seconds) if max(abs(v) for v in second_of(capture, s)) > level]


def crossings(capture, second):
    """The pitch of one second of a capture, from its rising zero crossings."""
    left = second_of(capture, second)
    return sum(1 for a, b in zip(left, left[1:]) if a < 0 <= b)


def query(database, sql):
    """Rows of `sql` in the program's SQLite database, read-only; none while it cannot be read."""
    if not os.path.exists(database):
        return []
    try:
        db = sqlite3.connect("file:%s?mode=ro" % database, uri=True, timeout=1)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()
    except sqlite3.Error:
        return []


# --- the checks ------------------------------------------------------------------------------


def check_tools():
    missing = [t for t in TOOLS if shutil.which(t) is None]
    check(not missing, "missing tools %s: run scripts/install-deps --tests" % " ".join(missing))
    return not missing


def build_package(work):
    out = os.path.join(work, "out")
    log = os.path.join(work, "package.log")
    with open(log, "w") as f:
        result = run([os.path.join(SOURCE, "scripts", "package"), "--prebuilt", BUILD, out],
                     stdout=f, stderr=subprocess.STDOUT)
    if not check(result.returncode == 0, "scripts/package failed, see " + log):
        with open(log) as f:
            print(f.read()[-6000:])
        return None, None
    deb = os.path.join(out, "tolvane_%s_amd64.deb" % VERSION)
    changes = os.path.join(out, "tolvane_%s_amd64.changes" % VERSION)
    if not check(os.path.isfile(deb), "no %s after scripts/package" % os.path.basename(deb)):
        print("\n".join(os.listdir(out)))
        return None, None
    return deb, changes


def check_versions(deb, root):
    changelog = run(["dpkg-parsechangelog", "-l", os.path.join(SOURCE, "debian", "changelog"),
                     "-S", "Version"]).stdout.strip()
    check(changelog == VERSION, "debian/changelog says %r, CMake's project() %r"
          % (changelog, VERSION))
    package = run(["dpkg-deb", "-f", deb, "Version"]).stdout.strip()
    check(package == VERSION, "the package's version is %r, CMake's %r" % (package, VERSION))
    metainfo = ET.parse(root + "/usr/share/metainfo/io.github.tolvane.Tolvane.metainfo.xml")
    releases = [r.get("version") for r in metainfo.getroot().iter("release")]
    check(releases[:1] == [VERSION], "the metainfo's newest release is %r, CMake's %r"
          % (releases[:1], VERSION))
    with gzip.open(root + "/usr/share/man/man1/tolvane.1.gz", "rt", encoding="utf-8") as f:
        th = f.readline()
    check('"Tolvane %s"' % VERSION in th, "the manual page's heading names another version: "
          + th.strip())


def check_lintian(changes):
    result = run(["lintian", "--fail-on", "none", "--info", changes])
    print("lintian says:\n" + (result.stdout or "(nothing)\n"), flush=True)
    check(result.returncode == 0, "lintian failed to run: " + result.stderr)
    bad = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
    check(not bad, "lintian reports errors or warnings:\n  " + "\n  ".join(bad))


def check_contents(deb, root):
    listing = run(["dpkg-deb", "--contents", deb]).stdout
    files = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
    icons = ["/usr/share/icons/hicolor/%dx%d/apps/tolvane.png" % (s, s)
             for s in (16, 22, 24, 32, 48, 64, 128, 256)]
    wanted = ["/usr/bin/tolvane",
              "/usr/share/applications/io.github.tolvane.Tolvane.desktop",
              "/usr/share/metainfo/io.github.tolvane.Tolvane.metainfo.xml",
              "/usr/share/icons/hicolor/scalable/apps/tolvane.svg",
              "/usr/share/man/man1/tolvane.1.gz",
              "/usr/share/doc/tolvane/copyright"] + icons
    for path in wanted:
        check(path in files, "the package lacks " + path)
    print("package holds %d files and directories" % len(files))

    program = root + "/usr/bin/tolvane"
    # Not a link or a wrapper: the running program's own path, which the autostart entry names,
    # is then /usr/bin/tolvane once installed.
    check(os.path.isfile(program) and not os.path.islink(program)
          and open(program, "rb").read(4) == b"\x7fELF" and os.access(program, os.X_OK),
          "/usr/bin/tolvane is not an executable ELF file")
    for icon in icons:
        if os.path.isfile(root + icon):
            with open(root + icon, "rb") as f:
                head = f.read(24)
            size = int(re.search(r"/(\d+)x\d+/", icon).group(1))
            check(head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24])
                  == (size, size), icon + " is not a %dx%d PNG" % (size, size))

    desktop = root + "/usr/share/applications/io.github.tolvane.Tolvane.desktop"
    result = run(["desktop-file-validate", desktop])
    check(result.returncode == 0 and not (result.stdout + result.stderr).strip(),
          "desktop-file-validate: " + result.stdout + result.stderr)
    with open(desktop) as f:
        entry = f.read()
    check(re.search(r"^Exec=tolvane$", entry, re.M) and re.search(r"^Icon=tolvane$", entry, re.M),
          "the desktop entry does not start tolvane with its icon:\n" + entry)
    result = run(["appstreamcli", "validate", "--no-net", "--explain",
                  root + "/usr/share/metainfo/io.github.tolvane.Tolvane.metainfo.xml"])
    check(result.returncode == 0, "appstreamcli validate: " + result.stdout + result.stderr)
    summaries = {s.get("{http://www.w3.org/XML/1998/namespace}lang"): s.text for s in
                 ET.parse(root + "/usr/share/metainfo/io.github.tolvane.Tolvane.metainfo.xml")
                 .getroot().findall("summary")}
    check(summaries.get(None) and re.search(r"[\u4e00-\u9fff]", summaries.get("zh_CN") or ""),
          "the metainfo lacks an English or a Chinese summary: %r" % summaries)


def check_command_line(root, work):
    program = root + "/usr/bin/tolvane"
    env = program_environment(work, "cli")
    version = run([program, "--version"], env=env)
    check(version.returncode == 0 and version.stdout == "Tolvane %s\n" % VERSION,
          "tolvane --version: %d %r" % (version.returncode, version.stdout + version.stderr))
    usage = run([program, "--help"], env=env)
    check(usage.returncode == 0 and usage.stdout.startswith("Usage: tolvane"),
          "tolvane --help: %d %r" % (usage.returncode, usage.stdout + usage.stderr))
    wrong = run([program, "--no-such-option"], env=env)
    check(wrong.returncode == 2 and "Usage: tolvane" in wrong.stderr,
          "an unknown option: exit %d, %r" % (wrong.returncode, wrong.stderr))
    # Every option the program names is in its manual page.
    with gzip.open(root + "/usr/share/man/man1/tolvane.1.gz", "rt", encoding="utf-8") as f:
        manual = f.read().replace("\\-", "-")
    named = set(re.findall(r"--[a-z][a-z-]*", usage.stdout))
    documented = set(re.findall(r"--[a-z][a-z-]*", manual))
    check(named and named <= documented, "the manual page lacks %s"
          % " ".join(sorted(named - documented)))


def rehearse(root, work, trace):
    """Imports a timetable with the unpacked program, rings its bell under a rehearsal clock
    and starts an emergency drill in it, whose text is read aloud; traced into `trace`."""
    program = root + "/usr/bin/tolvane"
    env = program_environment(work, "rehearsal")
    data = os.path.join(work, "rehearsal", "data", "tolvane")
    tone = os.path.join(work, "tone.wav")
    result = run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "10", "sine",
                  "440", "vol", "0.5"])
    if not check(result.returncode == 0, "sox: " + result.stderr):
        return
    # 2026-01-05 is a Monday; the bell's window opens 8 s after the clock's start and stays
    # open long enough for a start slowed down by the trace.
    timetable = os.path.join(work, "timetable.json")
    with open(timetable, "w", encoding="utf-8") as f:
        json.dump({"tolvane": 1, "timetables": [{"name": "作息时间", "entries": [{
            "name": "上课", "playtime": "08:00:08", "endtime": "08:01:30", "filepath": tone,
            "Monday": True, "playmodel": "单曲播放", "isstop": True, "weather": "全天侯"}]}]},
            f, ensure_ascii=False)
    imported = run([program, "--import", timetable], env=env)
    if not check(imported.returncode == 0, "tolvane --import: %d %s" % (imported.returncode,
                                                                          imported.stdout
                                                                          + imported.stderr)):
        return

    log_path = os.path.join(work, "rehearsal.log")
    with open(log_path, "w") as log:
        p = subprocess.Popen(traced(trace, [program, "--clock", "2026-01-05 08:00:00"]),
                             env=env, stdout=log, stderr=subprocess.STDOUT, cwd=work)
    alive = lambda: p.poll() is None
    pid = None
    try:
        pid = wait_for(lambda: first_pid(trace), PATIENCE_S, alive)
        if not check(pid, "the traced program never started"):
            return
        # What the program reads as its own path, and writes into the autostart entry.
        check(os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(program),
              "the running program is not the unpacked one")
        database = os.path.join(data, "draft.dat")
        rows = wait_for(lambda: query(database, "select outcome from playlog "
                                                "where subject = '上课'"), PATIENCE_S, alive)
        if not check(rows and rows[0][0] == "sounded",
                     "the play log has %r for the bell within %d s" % (rows, PATIENCE_S)):
            return
        loud = loud_seconds(env["SDL_DISKAUDIOFILE"], 8000)
        pitch = crossings(env["SDL_DISKAUDIOFILE"], loud[len(loud) // 2]) if loud else None
        check(loud, "the capture holds no bell")
        check(pitch is not None and abs(pitch - 440) <= 10,
              "the bell in the capture is not the 440 Hz tone: %r" % pitch)

        # The drill sounds the alarm tone, then espeak-ng reads its text with its own Mandarin
        # voice; the play log says when the reading reached the output.
        drill = run([program, "--emergency", "火警疏散", "--drill"], env=env, timeout=60)
        check(drill.returncode == 0, "tolvane --emergency --drill: %d %s"
              % (drill.returncode, drill.stdout + drill.stderr))
        # The alarm tone's row names it 报警音; the reading's row names what was read.
        reading = "select outcome from playlog where subject <> '上课' and source <> '报警音' " \
                  "and source not like '%alarm.wav'"
        rows = wait_for(lambda: query(database, reading), PATIENCE_S, alive)
        check(rows and rows[0][0] == "sounded",
              "the play log has %r for the drill's reading within %d s" % (rows, PATIENCE_S))
    finally:
        # The program, not strace: a tracer that is killed leaves its tracee running.
        running = alive()
        pid = pid or first_pid(trace)
        if pid:
            os.kill(pid, signal.SIGTERM)
        try:
            p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            if pid:
                os.kill(pid, signal.SIGKILL)
            p.kill()
            p.wait()
        with open(log_path, errors="replace") as f:
            check(running, "the unpacked program ended by itself:\n" + f.read())
    dialogs = os.path.join(data, "dialogs.log")
    if os.path.exists(dialogs):
        with open(dialogs, encoding="utf-8") as f:
            check(not f.read().strip(), "the program showed a message box: " + dialogs)


def check_postgres_driver(root, work, trace):
    """--check-store against a server that is not there loads the PostgreSQL driver and says it
    was not reached."""
    env = program_environment(work, "store")
    data = os.path.join(work, "store", "data", "tolvane")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "setinfo.ini"), "w") as f:
        f.write("[Store]\nengine=postgresql\nhost=%s\nport=5432\ndbname=tolvane\nuser=tolvane\n"
                "sslmode=disable\nsite=test\n" % os.path.join(work, "store", "no-server"))
    result = run(traced(trace, [root + "/usr/bin/tolvane", "--check-store"]), env=env, timeout=120)
    check(result.returncode == 1, "--check-store without a server: exit %d: %s"
          % (result.returncode, result.stdout + result.stderr))
    check("driver not loaded" not in (result.stdout + result.stderr).lower(),
          "the PostgreSQL driver did not load: " + result.stdout + result.stderr)


def trace_calls(trace):
    """The files a trace opened ({path: opened}), the directories it looked for in vain, and
    the files whose code it mapped."""
    def text(quoted):
        return quoted.encode("latin-1", "backslashreplace").decode("unicode_escape") \
            .encode("latin-1").decode("utf-8", "replace")
    opened, absent_dirs, loaded = {}, set(), set()
    call = re.compile(r'^\d+\s+(?:openat2?|open|execve)\((?:AT_FDCWD(?:<[^>]*>)?, )?'
                      r'"((?:[^"\\]|\\.)*)"(.*)\)\s+=\s+(-?\d+)')
    mapping = re.compile(r'^\d+\s+mmap\([^,]*, \d+, ([A-Z_|]+), [^,]*, \d+<(.*?)>, ')
    with open(trace, errors="replace") as f:
        for line in f:
            m = call.match(line)
            if m:
                path, ok = text(m.group(1)), int(m.group(3)) >= 0
                opened[path] = opened.get(path, False) or ok
                if not ok and "O_DIRECTORY" in m.group(2):
                    absent_dirs.add(path)
                continue
            m = mapping.match(line)
            if m and "PROT_EXEC" in m.group(1):
                loaded.add(text(m.group(2)))
    return opened, absent_dirs, loaded


def check_runtime_files(deb, root, work, traces):
    packages, providers, essential = installed_packages()
    wanted = parse_relations(run(["dpkg-deb", "-f", deb, "Depends"]).stdout) + \
        parse_relations(run(["dpkg-deb", "-f", deb, "Recommends"]).stdout)
    provided = closure(wanted + essential, packages, providers)
    private = (work + "/", "/proc/", "/sys/", "/dev/", "/run/", "/tmp/")

    opened, absent_dirs, loaded = {}, set(), set()
    for trace in traces:
        o, a, l = trace_calls(trace)
        for path, ok in o.items():
            opened[path] = opened.get(path, False) or ok
        absent_dirs |= a
        loaded |= l
    used = {p for p, ok in opened.items() if ok and os.path.isfile(p) and not p.startswith(private)}
    missed = {p for p, ok in opened.items() if not ok and p.startswith(root + "/")}

    plugin_dirs = {os.path.dirname(os.path.dirname(p)) for p in loaded
                   if p.endswith("/platforms/libqoffscreen.so")}
    if not check(len(plugin_dirs) == 1, "the runs loaded no Qt platform plugin"):
        return
    plugins = plugin_dirs.pop()
    # Loaded in use but not by these runs: the X11 platform (a desktop) and TLS (the web page).
    needed = loaded | {plugins + "/platforms/libqxcb.so", plugins + "/tls/libqopensslbackend.so"}
    for wanted_file, among in (("/sqldrivers/libqsqlite.so", loaded),
                               ("/sqldrivers/libqsqlpsql.so", loaded),
                               ("/translations/qtbase_zh_CN.qm", used),
                               ("/espeak-ng-data/phontab", used)):
        check(any(p.endswith(wanted_file) for p in among), "the runs did not use " + wanted_file)

    # Qt looks for a directory of each kind of plugin beside the executable too; the system's
    # directory holds them. The portable copy's database beside the executable is looked for
    # and is not meant to be there.
    allowed = {p for p in absent_dirs if os.path.dirname(p) == root + "/usr/bin"} | \
        {root + "/usr/bin/draft.dat"}
    for path in sorted(missed - allowed):
        fail("the program looked for %s in its own installation, which the package does "
             "not hold" % path[len(root):])
    for path in sorted(p for p, ok in opened.items() if not ok and "tolvane" in p
                       and not p.startswith(private + (root + "/",))):
        fail("the program looked for %s, which the package does not hold" % path)

    ours = {p for p, ok in opened.items() if ok and p.startswith(root + "/")}
    outside = sorted(used | needed)
    held = owners(outside)
    unowned, scanned = [], 0
    for path in outside:
        if path not in held:
            unowned.append(path)
            # Caches and local files no package holds; a file of ours there would hide a gap.
            check("tolvane" not in path and not path.startswith("/usr/local/"),
                  "the program used %s, which no package holds" % path)
        elif held[path] & provided:
            pass
        elif path.startswith(plugins + "/") and path not in needed:
            scanned += 1  # Qt reads every plugin's metadata and loads only the one it chose
        elif path.startswith("/usr/share/fonts/") and path not in needed:
            scanned += 1  # fontconfig offers every installed font; any will do but CJK ones
        elif path == "/usr/share/locale/locale.alias":
            scanned += 1  # read by the C library's locale set-up where it exists
        else:
            fail("the program used %s of %s, which the package does not depend on"
                 % (path, ", ".join(sorted(held[path]))))
    places = {}
    for path in unowned:
        places[os.path.dirname(path)] = places.get(os.path.dirname(path), 0) + 1
    print("runtime files: %d from the package; %d outside it, held by %d packages; %d plugins "
          "and fonts only scanned; %d that no package holds (%s)"
          % (len(ours), len(held), len(set().union(*held.values())), scanned, len(unowned),
             ", ".join("%s: %d" % place for place in sorted(places.items()))), flush=True)


def check_build_depends():
    """Every system library the program links comes with a package that Build-Depends names."""
    with open(os.path.join(SOURCE, "debian", "control")) as f:
        control = f.read()
    field = re.search(r"^Build-Depends:(.*?)(?=^\S)", control, re.M | re.S).group(1)
    packages, providers, _ = installed_packages()
    provided = closure(parse_relations(field), packages, providers)
    link = None
    ninja = os.path.join(BUILD, "build.ninja")
    if os.path.exists(ninja):
        with open(ninja) as f:
            m = re.search(r"^build tolvane: .*?\n(?:  .*\n)*?  LINK_LIBRARIES = (.*)$", f.read(),
                          re.M)
        link = m.group(1) if m else None
    elif os.path.exists(os.path.join(BUILD, "CMakeFiles", "tolvane.dir", "link.txt")):
        with open(os.path.join(BUILD, "CMakeFiles", "tolvane.dir", "link.txt")) as f:
            link = f.read()
    if not check(link, "the link line of tolvane is not in " + BUILD):
        return
    libraries = sorted({t for t in link.split() if t.startswith("/") and ".so" in t})
    check(libraries, "the link line names no system library: " + link)
    held = owners(libraries)
    for library in libraries:
        check(library in held and held[library] & provided,
              "tolvane links %s (%s), which debian/control's Build-Depends do not bring"
              % (library, ", ".join(sorted(held.get(library, {"no package"})))))


def parse_exec(value):
    """An Exec value as a desktop session reads it: the string escapes, then the quoting."""
    value = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}
                   .get(m.group(1), m.group(1)), value).replace("%%", "%")
    args, current, quoted, i = [], None, False, 0
    while i < len(value):
        c = value[i]
        if quoted and c == "\\" and i + 1 < len(value):
            current, i = current + value[i + 1], i + 2
            continue
        if c == '"':
            quoted, current = not quoted, current or ""
        elif c == " " and not quoted:
            if current is not None:
                args.append(current)
            current = None
        else:
            current = (current or "") + c
        i += 1
    if current is not None:
        args.append(current)
    return args


def check_autostart(root, work):
    """The entry that the settings write for a program at a path starts that program: the
    unpacked one (the installed one, once installed) and the build tree's."""
    for program in (root + "/usr/bin/tolvane", os.path.join(BUILD, "tolvane")):
        env = program_environment(work, "autostart")
        shutil.rmtree(env["XDG_CONFIG_HOME"])
        result = run([AUTOSTART_HELPER, program], env=env)
        entry = result.stdout.strip()
        if not check(result.returncode == 0 and entry == env["XDG_CONFIG_HOME"]
                     + "/autostart/Speaker.desktop", "the autostart entry was not written: "
                     + result.stdout + result.stderr):
            continue
        valid = run(["desktop-file-validate", entry])
        check(valid.returncode == 0 and not (valid.stdout + valid.stderr).strip(),
              "desktop-file-validate Speaker.desktop: " + valid.stdout + valid.stderr)
        with open(entry, encoding="utf-8") as f:
            line = re.search(r"^Exec=(.*)$", f.read(), re.M)
        args = parse_exec(line.group(1)) if line else []
        check(args == [program], "the autostart entry runs %r, not %r" % (args, program))
        if args:
            started = run(args + ["--version"], env=env)
            check(started.stdout == "Tolvane %s\n" % VERSION,
                  "the autostart entry's command did not start Tolvane: " + started.stdout
                  + started.stderr)


def main():
    if not check_tools():
        return 1
    work = tempfile.mkdtemp(prefix="package-test-", dir=BUILD)
    try:
        deb, changes = build_package(work)
        if deb is None:
            return 1
        # A root with a space, "%" and "$" in its name: the path reaches the autostart entry.
        root = os.path.join(work, "unpacked root 100% $HOME")
        result = run(["dpkg-deb", "-x", deb, root])
        if not check(result.returncode == 0, "dpkg-deb -x: " + result.stderr):
            return 1
        print(run(["dpkg-deb", "-I", deb]).stdout, flush=True)
        check_versions(deb, root)
        check_lintian(changes)
        check_contents(deb, root)
        check_command_line(root, work)
        traces = [os.path.join(work, "rehearsal.trace"), os.path.join(work, "store.trace")]
        rehearse(root, work, traces[0])
        check_postgres_driver(root, work, traces[1])
        check_runtime_files(deb, root, work, [t for t in traces if os.path.exists(t)])
        check_build_depends()
        check_autostart(root, work)
    finally:
        if failures:
            print("kept for inspection: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("the package passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
