#!/usr/bin/env bash
# The licence and the package's metadata: LICENSE is the GPL-3 as Debian ships it, the copyright
# file is in Debian's machine-readable format with GPL-3+ for every file, the AppStream metainfo
# names GPL-3.0-or-later and validates, and no web or e-mail address appears but those of the
# formats and the licence themselves.
# usage: package_metadata.sh LICENSE CONFIGURED_PACKAGING_DIR CPACK_CONFIG
set -euo pipefail
license=$1 packaging=$2 cpack=$3
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

cmp -s "$license" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL-3 text"

copyright=$packaging/copyright
head -n 1 "$copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: no Format line first"
grep -qx 'Upstream-Name: orteva-dazi' "$copyright" || fail "copyright: no Upstream-Name"
# The one Files paragraph, and the stand-alone License paragraph it refers to.
grep -A2 -x 'Files: \*' "$copyright" | grep -qx 'License: GPL-3+' ||
    fail "copyright: Files: * is not under GPL-3+"
[ "$(grep -cx 'License: GPL-3+' "$copyright")" -eq 2 ] || fail "copyright: no GPL-3+ paragraph"
grep -q '"/usr/share/common-licenses/GPL-3"' "$copyright" ||
    fail "copyright: no pointer to /usr/share/common-licenses/GPL-3"
grep -qi 'all rights reserved' "$copyright" && fail "copyright: all rights reserved"

metainfo=$(echo "$packaging"/*.metainfo.xml)
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" ||
    fail "metainfo: no project_license GPL-3.0-or-later"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >/dev/null || fail "metainfo: appstreamcli validate"
fi

allowed='https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/|https://www\.gnu\.org/licenses/'
for file in "$copyright" "$metainfo" "$packaging/changelog" "$packaging/lintian-overrides" "$cpack"; do
    addresses=$(grep -oE 'https?://[^ <>")]+|[[:alnum:]._%+-]+@[[:alnum:].-]+\.[[:alpha:]]{2,}' "$file" |
        grep -vxE "$allowed" || true)
    [ -z "$addresses" ] || fail "$(basename "$file"): $addresses"
done
exit "$failed"
