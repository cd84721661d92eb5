#!/usr/bin/env python3
"""Turns what bench/run left in its output folder into a Markdown table:
per job and peer, the program's medians (API and command line, each also
answered from the quick index, and the API with its content index), the
peer's, their ratios and every side's hit count; then the content index's
size, building time and memory.

usage: bench/report.py OUTPUT-FOLDER     (build/bench)
"""
import json
import sys
from pathlib import Path

API, INDEX, CLI, CLI_INDEX = "seekwell API", "seekwell API, index", "seekwell search", "seekwell search, index"
CONTENT = "seekwell API, content index"
OURS = [API, INDEX, CONTENT, CLI, CLI_INDEX]
GOAL_MB = 200


def seconds(value):
    return "n/a" if value is None else f"{value:.3f} s" if value < 10 else f"{value:.1f} s"


def ratio(ours, peer):
    return "n/a" if ours is None or peer is None else f"{ours / peer:.2f}"


def job_rows(out, name):
    counts = dict(line.split("\t") for line in (out / f"{name}.counts").read_text().splitlines())
    timings = out / f"{name}.json"
    medians = {r["command"]: r["median"] for r in json.loads(timings.read_text())["results"]} if timings.exists() else {}
    reference = counts.get(API) if counts.get(API) != "failed" else counts.get(CLI)
    ours = " / ".join(counts.get(side, "–") for side in OURS)
    rows = []
    for peer, hits in counts.items():
        if peer in OURS:
            continue
        peer_median = medians.get(peer)
        differs = [h for h in [hits] + [counts[side] for side in OURS if side in counts] if h != reference]
        mark = " **differs**" if reference not in (None, "failed") and differs else ""
        first = not rows
        ours_seconds = [(seconds(medians.get(side)) if side in counts else "–") if first else "" for side in OURS]
        ratios = [ratio(medians.get(side), peer_median) if side in counts else "–" for side in OURS]
        rows.append([name if first else ""] + ours_seconds + [f"`{peer}`", seconds(peer_median)] + ratios +
                    [f"{ours} / {hits}{mark}"])
    return rows


def memory_lines(out):
    fields = dict((line.split("\t", 1) for line in (out / "memory").read_text().splitlines()))
    done, _, peak_kb = fields["probe"].rpartition("\t")
    lines = []
    if done == "failed" or not peak_kb:
        lines.append("- Fresh process, one large search: the search did not run.")
    else:
        d = json.loads(done)
        mb = int(peak_kb) / 1024
        verdict = "within" if mb < GOAL_MB else "OVER"
        lines.append(f"- Fresh process, one search of {d['count']:,} hits (limit reached: {str(d['limit']).lower()}):"
                     f" **{mb:.0f} MB** peak resident, {verdict} the {GOAL_MB} MB goal.")
    if fields.get("after_all"):
        lines.append(f"- The process that served every job above, at its end: {int(fields['after_all']) / 1024:.0f} MB peak resident.")
    return lines


def megabytes(n):
    return f"{n / 1048576:.1f} MB"


def content_lines(out):
    path = out / "content-index"
    if not path.exists():
        return []
    fields = dict(line.split("\t", 1) for line in path.read_text().splitlines() if "\t" in line)
    status = json.loads(fields.get("status") or "{}").get("content", {})
    disk, text = status.get("diskBytes", 0), status.get("textBytes", 0)
    share = f"{disk / text:.2f}" if text else "n/a"
    lines = [f"- Built in **{fields.get('build_seconds', 'n/a')} s** after the quick index was ready:"
             f" {status.get('files', 0):,} files, {megabytes(text)} of text covered,"
             f" **{megabytes(disk)}** on disk ({share} of the text; the goal is at most 0.5).",
             f"- The store's own memory besides its mapping: {megabytes(status.get('residentBytes', 0))}"
             " (the goal is at most 32 MB)."]
    for key, what in (("peak_kb", "after building"), ("peak_after_kb", "after every job")):
        if fields.get(key):
            lines.append(f"- That process's peak resident memory {what}: {int(fields[key]) / 1024:.0f} MB.")
    return lines


def main():
    out = Path(sys.argv[1])
    jobs = (out / "jobs").read_text().split() if (out / "jobs").exists() else []
    print("Median wall time per command, start to exit (for the API: until the \"done\" event).")
    print("A ratio is the program's median over the peer's: below 1 the program is faster.")
    print("\"API, index\": the same request to a second program that keeps the tree in its quick index;"
          " \"search, index\": the command line beside that program, reading the index it saved.")
    print("\"API, content index\": the searches for text to a third program whose quick index also"
          " indexes the text inside the files.")
    print("Hits: API / API, index / API, content index / search / search, index / peer; they should agree,"
          " \"failed\" marks a side that did not run.")
    print()
    header = ["job", "seekwell API", "API, index", "API, content index", "seekwell search", "search, index", "peer",
              "peer median", "API / peer", "index / peer", "content index / peer", "search / peer",
              "search, index / peer", "hits"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for name in jobs:
        for row in job_rows(out, name):
            print("| " + " | ".join(row) + " |")
    print()
    for name in jobs:
        print(f"- {name}: {(out / f'{name}.title').read_text().strip()}")
    print()
    print("Peak resident memory of the server (VmHWM):")
    print()
    print("\n".join(memory_lines(out)))
    content = content_lines(out)
    if content:
        print()
        print("The content index (third program):")
        print()
        print("\n".join(content))


if __name__ == "__main__":
    main()
