#!/usr/bin/env bash
# Checks the C++ files a change touches against the code's one style
# (.clang-format) and its set of clang-tidy checks (.clang-tidy). The change
# is what differs from where the branch left main (committed or not), or on
# main itself the last commit. Needs build/compile_commands.json for
# clang-tidy (a configured normal build).
#
#   bash scripts/style.sh          # check; exit 1 on any finding
#   bash scripts/style.sh --fix    # format the touched files in place
#   STYLE_BASE=<commit> bash scripts/style.sh   # against another commit
set -euo pipefail
cd "$(dirname "$0")/.."

fix=no
[ "${1:-}" = --fix ] && fix=yes

base=${STYLE_BASE:-}
if [ -z "$base" ]; then
  head=$(git rev-parse HEAD)
  fork=""
  git rev-parse -q --verify main >/dev/null && fork=$(git merge-base HEAD main || true)
  if [ -n "$fork" ] && [ "$fork" != "$head" ]; then
    base=$fork
  elif git rev-parse -q --verify HEAD~1 >/dev/null; then
    base=HEAD~1
  else
    echo "style: no earlier commit to compare with"
    exit 0
  fi
fi

# Product, test and benchmark sources only; the fuzz corpus and generated
# files are not ours to style.
mapfile -t files < <({ git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h'
  git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } |
  grep -E '^(accounts|admin|bench|common|daemon|engine|filter|log|platform|settings|shell|tests|views)/' |
  sort -u)
if [ ${#files[@]} -eq 0 ]; then
  echo "style: no C++ file touched since $base"
  exit 0
fi

if [ "$fix" = yes ]; then
  clang-format -i "${files[@]}"
  echo "style: formatted ${#files[@]} files"
  exit 0
fi

status=0
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  status=1
  echo "style: not formatted as .clang-format says (bash scripts/style.sh --fix):"
  printf '  %s\n' "${unformatted[@]}"
fi

# clang-tidy runs on the touched sources the normal build compiles, and on
# the source of each touched header; it reports in the touched headers only.
database=build/compile_commands.json
if [ ! -f "$database" ]; then
  echo "style: $database is missing: configure the normal build first"
  exit 1
fi
sources=()
headers=()
for file in "${files[@]}"; do
  case $file in
    *.h) headers+=("$file"); [ -f "${file%.h}.cpp" ] && sources+=("${file%.h}.cpp") ;;
    *) sources+=("$file") ;;
  esac
done
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u | while read -r source; do
  grep -q "\"file\": \"$PWD/$source\"" "$database" && echo "$source"; done)
filter='^$'
if [ ${#headers[@]} -gt 0 ]; then
  filter="^$PWD/($(printf '%s\n' "${headers[@]}" | sed 's/[.]/[.]/g' | paste -sd'|'))\$"
fi
if [ ${#sources[@]} -gt 0 ]; then
  findings=$(mktemp)
  trap 'rm -f "$findings"' EXIT
  printf '%s\n' "${sources[@]}" |
    xargs -P "$(nproc)" -n 2 clang-tidy -p build --quiet --header-filter="$filter" 2>/dev/null |
    grep -E '(warning|error): ' >"$findings" || true
  if [ -s "$findings" ]; then
    status=1
    echo "style: clang-tidy findings:"
    sort -u "$findings"
  fi
fi

echo "style: ${#files[@]} files touched since $(git rev-parse --short "$base"), ${#unformatted[@]} unformatted, clang-tidy on ${#sources[@]} sources"
exit $status
