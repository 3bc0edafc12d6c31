#!/usr/bin/env python3
"""Extraction benchmark: zequnzip, unzip -q -o and bsdtar -xf side by side, in one run.

zequnzip is timed twice: as the installer runs it (it chooses its threads) and as "zequnzip x1",
with --threads 1 (the calling thread alone), for the one-thread goals.

For each archive set (bench/make_archives.py generates them into build/bench/ when missing):
one warm-up run of every tool (its output is checked against the archive: every name, size and
CRC-32), then --runs timed runs each, in an order that rotates from run to run. Every run writes
into a fresh output folder on the same file system (build/bench/out), after a sync, so that no
run pays for the previous one's writing. Printed per tool: median seconds, spread, throughput
relative to unzip, MB/s of output (MB = 10^6 bytes), peak RSS.

Beside the tools, the limits of the same machine and bytes:
  inflate           every entry read and inflated into memory, nothing written (bench/inflate_limit.cpp)
  inflate+crc       the same with CRC-32 computed and checked, the work every extractor does
  inflate+crc xN    the same on N threads, entries taken in turn: the parallel decoding ceiling
  inflate+crc+write the same, each entry written to its file (plain create, write, close): the
                    ceiling of an extractor over zlib on this file system; also xN
  cat               the uncompressed bytes written into one file, to the page cache
  cat+fsync         the same, flushed to the disk before the clock stops
  cp -r             the uncompressed files copied one by one, to the page cache

--big adds the 1 GiB single-entry archive, timed once per tool after a warm-up, for peak memory.
Not part of scripts/test: it takes minutes and the whole machine.

--decoders measures instead the decoders alone, in memory, on one CPU (bench/decoder_speed.cpp).

Usage: bench/run.py [--runs N] [--sets a,b] [--big] [--cpus 0-3] [--threads N]
                    [--zequnzip PATH | --at COMMIT] [--markdown FILE]
       bench/run.py --decoders [--sets a,b] [--cpus N] [--at COMMIT]
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import make_archives  # noqa: E402

TIME = "/usr/bin/time"  # GNU time, Debian's package "time"
MB = 1000 * 1000
MiB = 1024 * 1024

# The goals of the extractor, as ratios in the same run.
GOAL_TIMES_UNZIP = 1.9
GOAL_PARALLEL_TIMES_UNZIP = 5.0
GOAL_FLUSHED_SHARE = 0.70
GOAL_RSS_ONE_THREAD_MIB = 16
GOAL_RSS_ALL_MIB = 64


def log(message):
    print(message, file=sys.stderr, flush=True)


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        if "-" in part:
            first, last = part.split("-")
            cpus.update(range(int(first), int(last) + 1))
        elif part:
            cpus.add(int(part))
    return cpus


def git(*args):
    return subprocess.run(["git", "-C", TOP, *args], capture_output=True, text=True).stdout.strip()


def build_zequnzip(work, revision=None):
    """A Release build of zequnzip: of the work tree, or of a commit exported beside it."""
    source, tree = TOP, os.path.join(work, "native")
    if revision:
        commit = git("rev-parse", "--short", revision)
        if not commit:
            sys.exit(f"run: no commit {revision}")
        source, tree = os.path.join(work, f"source-{commit}"), os.path.join(work, f"native-{commit}")
        if not os.path.isdir(source):
            os.makedirs(source + ".part", exist_ok=True)
            archive = subprocess.Popen(["git", "-C", TOP, "archive", commit], stdout=subprocess.PIPE)
            subprocess.run(["tar", "-x", "-C", source + ".part"], stdin=archive.stdout, check=True)
            if archive.wait() != 0:
                sys.exit(f"run: git archive {commit} failed")
            os.rename(source + ".part", source)
    log("run: building zequnzip (Release) in " + tree)
    subprocess.run(["cmake", "-S", source, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DZEQ_SANITIZE=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", tree, "--target", "zequnzip"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(tree, "zequnzip"), source


def build_decoder_speed(work, zequnzip, source):
    """decoder_speed over the extractor's libraries of the same build; with libdeflate as the
    reference where it is installed."""
    tree = os.path.dirname(zequnzip)
    binary = os.path.join(work, "decoder_speed")
    command = ["g++", "-std=c++20", "-O2", "-I", os.path.join(source, "src"), os.path.join(HERE, "decoder_speed.cpp"),
               os.path.join(tree, "libzeq_zip.a"), os.path.join(tree, "libzeq_logic.a"), "-lz", "-o", binary]
    log("run: building decoder_speed")
    with_reference = subprocess.run(command[:3] + ["-DWITH_LIBDEFLATE"] + command[3:] + ["-ldeflate"],
                                    stderr=subprocess.DEVNULL)
    if with_reference.returncode != 0:
        subprocess.run(command, check=True)
    return binary


def build_inflate_limit(work):
    source = os.path.join(HERE, "inflate_limit.cpp")
    binary = os.path.join(work, "inflate_limit")
    if not os.path.exists(binary) or os.path.getmtime(binary) < os.path.getmtime(source):
        log("run: building inflate_limit")
        subprocess.run(["g++", "-std=c++20", "-O2", "-pthread", source, "-lz", "-o", binary], check=True)
    return binary


class Tool:
    """One command timed on a set. `argv(archive, out)` gives the command line; `output` names the
    file that receives standard output (the cat limits), `fsync` flushes it before the clock stops."""

    def __init__(self, name, argv, extracts=False, output=None, fsync=False, env=None):
        self.name = name
        self.argv = argv
        self.extracts = extracts
        self.output = output
        self.fsync = fsync
        self.env = env or {}


def tools_for(set_name, archive_set, binaries, threads):
    zequnzip, inflate = binaries
    tools = [
        # As the installer runs it (its own choice of threads), and on one thread.
        Tool("zequnzip", lambda archive, out: [zequnzip, archive, out], extracts=True),
        Tool("zequnzip x1", lambda archive, out: [zequnzip, "--threads", "1", archive, out], extracts=True),
        Tool("unzip -q -o", lambda archive, out: ["unzip", "-q", "-o", archive, "-d", out], extracts=True),
        Tool("bsdtar -xf", lambda archive, out: ["bsdtar", "-xf", archive, "-C", out], extracts=True),
    ]
    if set_name == "big":
        return tools
    files = archive_set["files_in_order"]
    tools += [
        Tool("limit: inflate", lambda archive, out: [inflate, archive]),
        Tool("limit: inflate+crc", lambda archive, out: [inflate, "--crc", archive]),
        Tool(f"limit: inflate+crc x{threads}", lambda archive, out: [inflate, "--crc", "--threads", str(threads), archive]),
        Tool("limit: inflate+crc+write", lambda archive, out: [inflate, "--crc", "--write", out, archive], extracts=True),
        Tool(f"limit: inflate+crc+write x{threads}",
             lambda archive, out: [inflate, "--crc", "--threads", str(threads), "--write", out, archive], extracts=True),
        Tool("limit: cat", lambda archive, out: ["cat", *files], output="all.bin"),
        Tool("limit: cat+fsync", lambda archive, out: ["cat", *files], output="all.bin", fsync=True),
        Tool("limit: cp -r", lambda archive, out: ["cp", "-r", archive_set["tree"], os.path.join(out, "copy")]),
    ]
    return tools


def run_once(tool, archive, out, cpus):
    """Seconds and peak RSS (KiB) of one run into the fresh folder `out`. The peak is measured by
    /usr/bin/time, a small program of its own: the rusage of a child started from Python counts
    the Python process it was forked from."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    os.sync()
    rss_file = out + ".rss"
    argv = [TIME, "-f", "%M", "-o", rss_file, *tool.argv(archive, out)]
    stdout = open(os.path.join(out, tool.output), "wb") if tool.output else subprocess.DEVNULL
    with tempfile.TemporaryFile() as errors:
        preexec = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
        start = time.perf_counter()
        environment = dict(os.environ, **tool.env)
        process = subprocess.Popen(argv, stdout=stdout, stderr=errors, preexec_fn=preexec, env=environment)
        process.wait()
        if tool.fsync:
            os.fsync(stdout.fileno())
        seconds = time.perf_counter() - start
        if tool.output:
            stdout.close()
        if process.returncode != 0:
            errors.seek(0)
            sys.exit(f"run: {tool.name} failed with status {process.returncode}:\n"
                     f"{errors.read().decode(errors='replace')}")
    with open(rss_file) as f:
        rss = int(f.read().split()[-1])
    os.remove(rss_file)
    return seconds, rss


def check_output(tool, archive_set, out):
    """The tool's output holds exactly the archive's names, each with its size and CRC-32."""
    if tool.output:
        size = os.path.getsize(os.path.join(out, tool.output))
        if size != archive_set["bytes"]:
            sys.exit(f"run: {tool.name} wrote {size} bytes, not {archive_set['bytes']}")
        return
    if not tool.extracts:
        return
    expected_files = {name: (size, crc) for name, size, crc in archive_set["entries"] if not name.endswith("/")}
    expected_folders = {name.rstrip("/") for name, _, _ in archive_set["entries"] if name.endswith("/")}
    found_files, found_folders = set(), set()
    for folder, subfolders, names in os.walk(out):
        relative = os.path.relpath(folder, out)
        for sub in subfolders:
            found_folders.add(os.path.normpath(os.path.join(relative, sub)))
        for name in names:
            path = os.path.normpath(os.path.join(relative, name))
            found_files.add(path)
            if path not in expected_files:
                continue
            crc = 0
            with open(os.path.join(folder, name), "rb") as f:
                for block in iter(lambda: f.read(4 * MiB), b""):
                    crc = zlib.crc32(block, crc)
            if (os.path.getsize(os.path.join(folder, name)), crc) != expected_files[path]:
                sys.exit(f"run: {tool.name} extracted {path} wrongly")
    if found_files != set(expected_files):
        differ = sorted(found_files ^ set(expected_files))[:5]
        sys.exit(f"run: {tool.name} output differs from the archive, e.g. {differ}")
    missing = {f for f in expected_folders if f not in found_folders}
    if missing:
        sys.exit(f"run: {tool.name} did not create folders such as {sorted(missing)[:5]}")


def load_set(set_name, work):
    stamp = make_archives.ensure(set_name, work)
    archive = os.path.join(work, f"{set_name}.zip")
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
    entries = [(i.filename, i.file_size, i.CRC) for i in infos]
    tree = os.path.join(work, f"{set_name}.files")
    return {
        "name": set_name,
        "archive": archive,
        "archive_bytes": os.path.getsize(archive),
        "bytes": stamp["uncompressed_bytes"],
        "file_count": stamp["files"],
        "entries": entries,
        "tree": tree,
        "files_in_order": [os.path.join(tree, *i.filename.split("/")) for i in infos if not i.is_dir()],
    }


def measure_set(archive_set, tools, runs, cpus, out_root):
    out = os.path.join(out_root, archive_set["name"])
    results = {tool.name: {"seconds": [], "rss_kib": []} for tool in tools}
    log(f"run: set {archive_set['name']}: warm-up and check")
    for tool in tools:
        run_once(tool, archive_set["archive"], out, cpus)
        check_output(tool, archive_set, out)
    for run in range(runs):
        log(f"run: set {archive_set['name']}: run {run + 1} of {runs}")
        shift = run % len(tools)
        for tool in tools[shift:] + tools[:shift]:
            seconds, rss = run_once(tool, archive_set["archive"], out, cpus)
            results[tool.name]["seconds"].append(seconds)
            results[tool.name]["rss_kib"].append(rss)
    shutil.rmtree(out, ignore_errors=True)
    return results


def summarise(archive_set, results):
    unzip_median = statistics.median(results["unzip -q -o"]["seconds"])
    rows = []
    for name, r in results.items():
        median = statistics.median(r["seconds"])
        rows.append({
            "tool": name,
            "median_s": median,
            "min_s": min(r["seconds"]),
            "max_s": max(r["seconds"]),
            "times_unzip": unzip_median / median,
            "mb_per_s": archive_set["bytes"] / MB / median,
            "peak_rss_mib": max(r["rss_kib"]) / 1024,
        })
    return rows


def table(archive_set, rows, markdown):
    title = (f"set {archive_set['name']}: {archive_set['file_count']} files, {archive_set['bytes'] / MB:.1f} MB "
             f"uncompressed, archive {archive_set['archive_bytes'] / MB:.1f} MB")
    head = ["tool", "median s", "min-max s", "x unzip", "MB/s", "peak RSS MiB"]
    body = [[r["tool"], f"{r['median_s']:.3f}", f"{r['min_s']:.3f}-{r['max_s']:.3f}", f"{r['times_unzip']:.2f}",
             f"{r['mb_per_s']:.0f}", f"{r['peak_rss_mib']:.1f}"] for r in rows]
    if markdown:
        lines = [f"**{title}**", "", "| " + " | ".join(head) + " |",
                 "|" + "|".join(["---"] + ["--:"] * (len(head) - 1)) + "|"]
        lines += ["| " + " | ".join(row) + " |" for row in body]
        return "\n".join(lines) + "\n"
    widths = [max(len(x[i]) for x in [head] + body) for i in range(len(head))]
    fmt = lambda row: "  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(row, widths)))
    return "\n".join([title, fmt(head)] + [fmt(row) for row in body]) + "\n"


def goals(summaries, cores):
    """The goals, each with the figure measured. One-thread goals are read on "zequnzip x1", the
    others on zequnzip as the installer runs it, with the CPUs this run had."""
    lines = []
    verdict = lambda ok: "met" if ok else "NOT met"
    for set_name, rows in summaries.items():
        by = {r["tool"]: r for r in rows}
        z, z1 = by["zequnzip"], by["zequnzip x1"]
        lines.append(f"set {set_name}: peak RSS {z1['peak_rss_mib']:.1f} MiB on one thread "
                     f"(<= {GOAL_RSS_ONE_THREAD_MIB}): {verdict(z1['peak_rss_mib'] <= GOAL_RSS_ONE_THREAD_MIB)}; "
                     f"{z['peak_rss_mib']:.1f} MiB with {cores} CPUs (<= {GOAL_RSS_ALL_MIB}): "
                     f"{verdict(z['peak_rss_mib'] <= GOAL_RSS_ALL_MIB)}")
        if set_name == "big":
            continue
        bsdtar = by["bsdtar -xf"]
        lines.append(f"set {set_name}: one thread {z1['times_unzip']:.2f} x unzip (>= {GOAL_TIMES_UNZIP}): "
                     f"{verdict(z1['times_unzip'] >= GOAL_TIMES_UNZIP)}; "
                     f"{bsdtar['median_s'] / z1['median_s']:.2f} x bsdtar (>= 1.00): "
                     f"{verdict(z1['median_s'] <= bsdtar['median_s'])}")
        if cores == 2:
            lines.append(f"set {set_name}, 2 CPUs: {z1['median_s'] / z['median_s']:.2f} x one thread "
                         f"(never slower: >= 1.00): {verdict(z['median_s'] <= z1['median_s'])}")
        if set_name == "a":
            flushed = by["limit: cat+fsync"]
            share = z["mb_per_s"] / flushed["mb_per_s"]
            judged = cores >= 4
            judge = (lambda ok: verdict(ok)) if judged else (lambda ok: "not judged, the goal is for 4 cores")
            lines.append(f"set a, {cores} CPUs: {z['times_unzip']:.2f} x unzip "
                         f"(>= {GOAL_PARALLEL_TIMES_UNZIP} with 4 cores): "
                         f"{judge(z['times_unzip'] >= GOAL_PARALLEL_TIMES_UNZIP)}; "
                         f"{100 * share:.0f} % of the flushed-write limit (>= {100 * GOAL_FLUSHED_SHARE:.0f} % "
                         f"with 4 cores): {judge(share >= GOAL_FLUSHED_SHARE)}")
    return lines


def machine(cpus, work, revision, zequnzip_given):
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    fs = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "--target", work], capture_output=True, text=True).stdout.strip()
    fs = fs or subprocess.run(["stat", "-f", "-c", "%T", work], capture_output=True, text=True).stdout.strip()
    unzip = subprocess.run(["unzip", "-v"], capture_output=True, text=True).stdout.splitlines()[0]
    bsdtar = subprocess.run(["bsdtar", "--version"], capture_output=True, text=True).stdout.strip()
    if zequnzip_given:
        commit = "a build given with --zequnzip"
    elif revision:
        commit = git("rev-parse", "--short", revision)
    else:
        commit = git("rev-parse", "--short", "HEAD") or "unknown"
        if git("status", "--porcelain", "--", "src/platform/zip", "tools/zequnzip"):
            commit += " with uncommitted changes to the extractor"
    return {
        "extractor_commit": commit,
        "date": datetime.datetime.now().isoformat(timespec="seconds"),
        "nproc": os.cpu_count(),
        "cpus_used": len(cpus) if cpus else len(os.sched_getaffinity(0)),
        "cpu_model": model,
        "kernel": platform.release(),
        "file_system": fs,
        "zlib": zlib.ZLIB_RUNTIME_VERSION,
        "unzip": unzip,
        "bsdtar": bsdtar,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="timed runs per tool (at least 5)")
    parser.add_argument("--sets", default="a,b", help="comma-separated: a, b")
    parser.add_argument("--big", action="store_true", help="also the 1 GiB single-entry archive (peak memory)")
    parser.add_argument("--cpus", help="pin every command to these CPUs, e.g. 0-3")
    parser.add_argument("--threads", type=int, help="threads of the parallel inflate limit (default: min(4, CPUs))")
    parser.add_argument("--zequnzip", help="this zequnzip instead of a Release build of the work tree")
    parser.add_argument("--at", metavar="COMMIT", help="build zequnzip from this commit instead of the work tree")
    parser.add_argument("--work", default=make_archives.DEFAULT_OUT, help="archives and output folder")
    parser.add_argument("--markdown", help="write the tables, the goals and the machine as Markdown here")
    parser.add_argument("--decoders", action="store_true",
                        help="instead: decoding alone, in memory, on one CPU (the first of --cpus)")
    args = parser.parse_args()
    if args.runs < 5:
        parser.error("at least five runs per tool")
    for tool in ("unzip", "bsdtar", "cmake", "g++", "cat", "cp", TIME):
        if not shutil.which(tool):
            sys.exit(f"run: {tool} is missing (scripts/bootstrap installs it)")

    cpus = parse_cpus(args.cpus) if args.cpus else None
    cores = len(cpus) if cpus else len(os.sched_getaffinity(0))
    threads = args.threads or min(4, cores)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    set_names = [s for s in args.sets.split(",") if s] + (["big"] if args.big else [])
    if any(s not in ("a", "b", "big") for s in set_names):
        parser.error("the sets are a and b (and big, with --big)")
    if args.decoders:
        if args.zequnzip:
            parser.error("--decoders builds its own zequnzip tree")
        binary = build_decoder_speed(work, *build_zequnzip(work, args.at))
        first_cpu = {min(cpus)} if cpus else None
        for set_name in [s for s in set_names if s != "big"]:
            make_archives.ensure(set_name, work)
            subprocess.run([binary, os.path.join(work, f"{set_name}.zip")], check=True,
                           preexec_fn=(lambda: os.sched_setaffinity(0, first_cpu)) if first_cpu else None)
        return
    zequnzip = os.path.abspath(args.zequnzip) if args.zequnzip else build_zequnzip(work, args.at)[0]
    binaries = (zequnzip, build_inflate_limit(work))

    info = machine(cpus, work, args.at, bool(args.zequnzip))
    summaries = {}
    texts = []
    markdown = []
    for set_name in set_names:
        archive_set = load_set(set_name, work)
        tools = tools_for(set_name, archive_set, binaries, threads)
        runs = 1 if set_name == "big" else args.runs
        results = measure_set(archive_set, tools, runs, cpus, os.path.join(work, "out"))
        summaries[set_name] = summarise(archive_set, results)
        texts.append(table(archive_set, summaries[set_name], markdown=False))
        markdown.append(table(archive_set, summaries[set_name], markdown=True))

    header = (f"{info['date']}: {info['cpus_used']} of {info['nproc']} CPUs ({info['cpu_model']}), "
              f"Linux {info['kernel']}, {info['file_system']}, zlib {info['zlib']}, zequnzip of {info['extractor_commit']}, "
              f"{args.runs} runs, median")
    goal_lines = goals(summaries, cores)
    print(header + "\n")
    print("\n".join(texts))
    print("goals:\n" + "\n".join("  " + g for g in goal_lines))

    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump({"machine": info, "runs": args.runs, "cpus": sorted(cpus) if cpus else None,
                   "threads": threads, "sets": summaries, "goals": goal_lines}, f, indent=1)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(header + "\n\n" + "\n".join(markdown) + "\nGoals:\n\n" + "\n".join("- " + g for g in goal_lines) + "\n")


if __name__ == "__main__":
    main()
