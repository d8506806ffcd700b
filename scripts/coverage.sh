#!/usr/bin/env bash
# Line and branch coverage of the three adapters and the foundation: builds the
# coverage preset, runs every test, then asks gcovr for the figures.
#
#   scripts/coverage.sh
#
# Writes build/coverage/report/: summary.md (the table the README carries),
# lines.txt and branches.txt (per file, with the lines and branches no test
# reached), coverage.json (everything, for tools) and index.html (per line).
#
# Branch figures leave out what gcc adds for exceptions and for code it cannot
# reach (--exclude-throw-branches, --exclude-unreachable-branches): a call that
# may throw gets an exception edge as a branch of its own, which no test of the
# code's behaviour can or should take.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh coverage

build=build/coverage
report=$build/report

cmake --preset coverage
cmake --build --preset coverage
# Counts from earlier runs would add up with this one's.
find "$build" -name '*.gcda' -delete
# Notes of objects the build no longer makes (a renamed target, a removed file,
# CMake's compiler probe) would be merged with the current ones: gcovr stops on
# a function found at two lines. Keep only the notes of the build's objects.
(
    cd "$build"
    ninja -t targets all | sed -n 's/\.o: .*$//p' | sort -u >.objects
    find . -name '*.gcno' | sed 's|^\./||; s/\.gcno$//' | sort | comm -23 - .objects |
        sed 's/$/.gcno/' | xargs -r rm -f
    rm -f .objects
)
ctest --preset coverage

rm -rf "$report"
mkdir -p "$report"
gcovr_args=(
    --root .
    --object-directory "$build"
    --filter 'foundation/' --filter 'sensor/' --filter 'engine/' --filter 'storage/'
    --exclude 'tests/' --exclude 'sim/' --exclude 'host/' --exclude 'platform/'
    --exclude-throw-branches --exclude-unreachable-branches
    -j 2
)
gcovr "${gcovr_args[@]}" \
    --json "$report/coverage.json" \
    --json-summary "$report/summary.json" --json-summary-pretty \
    --txt "$report/lines.txt" \
    --html-details "$report/index.html" \
    "$build"
gcovr "${gcovr_args[@]}" --branches --txt "$report/branches.txt" "$build"

python3 - "$report/summary.json" "$(git rev-parse --short HEAD)" >"$report/summary.md" <<'EOF'
import json, sys, datetime

summary = json.load(open(sys.argv[1]))
folders = ["sensor", "engine", "storage", "foundation"]
totals = {name: [0, 0, 0, 0] for name in folders + ["total"]}
for entry in summary["files"]:
    folder = entry["filename"].split("/")[0]
    if folder not in totals:
        continue
    counts = (entry["line_covered"], entry["line_total"],
              entry["branch_covered"], entry["branch_total"])
    for key in (folder, "total"):
        totals[key] = [a + b for a, b in zip(totals[key], counts)]

def percent(covered, total):
    return f"{100.0 * covered / total:.1f} %" if total else "-"

print(f"Measured {datetime.date.today()} at commit {sys.argv[2]}.")
print()
print("| folder | lines | line coverage | branches | branch coverage |")
print("|---|---|---|---|---|")
for name in folders + ["total"]:
    lc, lt, bc, bt = totals[name]
    label = f"**{name}**" if name == "total" else f"`{name}/`"
    print(f"| {label} | {lc} / {lt} | {percent(lc, lt)} | {bc} / {bt} | {percent(bc, bt)} |")
EOF
cat "$report/summary.md"
echo "per file: $report/lines.txt, $report/branches.txt; per line: $report/index.html"
