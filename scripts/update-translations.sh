#!/usr/bin/env bash
# Refreshes the Japanese translation source resources/translations/TelvaneArbenix_ja.ts
# from the application's sources and forms, then fills every entry from the
# glossary scripts/ja_glossary.py. Entries the glossary does not know stay
# unfinished and are listed; the script then exits with status 1.
#
#   scripts/update-translations.sh           update and fill
#   scripts/update-translations.sh --check   only check the committed file
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ts=resources/translations/TelvaneArbenix_ja.ts
cd "$root"

# English needs only the plural forms of the messages that carry a count (%n).
plurals_ts=resources/translations/TelvaneArbenix_en.ts

if [ "${1:-}" = "--check" ]; then
  python3 scripts/fill-translations.py --check "$ts"
  exec python3 scripts/fill-translations.py --plurals --check "$plurals_ts"
fi

lupdate=${LUPDATE:-}
if [ -z "$lupdate" ]; then
  for candidate in /usr/lib/qt6/bin/lupdate lupdate-qt6 lupdate6; do
    if command -v "$candidate" >/dev/null 2>&1; then lupdate=$candidate; break; fi
  done
fi
[ -n "$lupdate" ] || { echo "update-translations: lupdate not found (Debian package qt6-l10n-tools)" >&2; exit 1; }

# The application's own folders and its command line: tests and tools show nothing to operators.
sources=(foundation app discovery presentation catalog acquisition lanupdate usb history cli forms)
run_lupdate() {
  "$lupdate" -silent -I . -no-obsolete -locations none -source-language en -target-language ja_JP \
    "${sources[@]}" -ts "$ts"
}
run_lupdate
python3 scripts/fill-translations.py "$ts"
# Once more, so the file is written in lupdate's own layout (no text changes).
run_lupdate
python3 scripts/fill-translations.py --check "$ts"

run_lupdate_plurals() {
  "$lupdate" -silent -I . -no-obsolete -locations none -pluralonly -source-language en -target-language en \
    "${sources[@]}" -ts "$plurals_ts"
}
run_lupdate_plurals
python3 scripts/fill-translations.py --plurals "$plurals_ts"
run_lupdate_plurals
python3 scripts/fill-translations.py --plurals --check "$plurals_ts"
