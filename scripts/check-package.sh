#!/usr/bin/env bash
# Checks a built quillora .deb: lintian finds no error; apt can install it with its dependencies;
# unpacked into a throw-away root, its files are where Debian puts them, both programs run from there,
# and running them writes nothing under /usr of that root.
set -euo pipefail
package=$(realpath "${1:?usage: check-package.sh quillora_VERSION_ARCH.deb}")
cd "$(dirname "$0")/.."

fail() {
    echo "check-package: $*" >&2
    exit 1
}

lintian --fail-on error --tag-display-limit 0 "$package"
apt-get install --simulate --quiet "$package" >/dev/null || fail "apt cannot install $package"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb --extract "$package" "$root"

for file in \
    usr/bin/quillora usr/bin/quillora-cli \
    usr/lib/quillora/quillora usr/lib/quillora/quillora-cli \
    usr/share/quillora/UploadServices.enc usr/share/quillora/UploadServices.enc.sig \
    usr/share/quillora/Lang/English.xml usr/share/quillora/Help/QuilloraHelp.html \
    usr/share/applications/com.ostrandel.quillora.desktop \
    usr/share/metainfo/com.ostrandel.quillora.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/quillora.svg \
    usr/share/man/man1/quillora.1.gz usr/share/man/man1/quillora-cli.1.gz \
    usr/share/bash-completion/completions/quillora-cli \
    usr/share/doc/quillora/copyright; do
    [ -e "$root/$file" ] || fail "the package has no /$file"
done
desktop-file-validate "$root/usr/share/applications/com.ostrandel.quillora.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.ostrandel.quillora.metainfo.xml" >/dev/null

# The programs run as the user who unpacked them, who may write under usr/ of the root as root may
# under /usr: they must not. A build without the release key signs the catalogue with the tests' key,
# which the throw-away settings trust.
home="$root-home"
trap 'rm -rf "$root" "$home"' EXIT
mkdir -p "$home/config/Ostrandel"
if [ -e build/test-signing-key/catalogue.key.pub ]; then
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Ostrandel\\Quillora]\n"CatalogueSigningKey"="%s"\n' \
        "$(cat build/test-signing-key/catalogue.key.pub)" >"$home/config/Ostrandel/Quillora.reg"
fi
(cd "$root/usr" && find . | sort) >"$home/usr-before"
run() {
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        "$@"
}
version=$(dpkg-deb --field "$package" Version)
run "$root/usr/bin/quillora" --version | grep -qx "quillora $version\.[0-9]*" || fail "quillora --version is wrong"
run "$root/usr/bin/quillora-cli" --version | grep -qx "quillora-cli $version\.[0-9]*" ||
    fail "quillora-cli --version is wrong"
run "$root/usr/bin/quillora" --help | grep -q '^Usage: quillora' || fail "quillora --help prints no usage"
run "$root/usr/bin/quillora-cli" websites | grep -q '^PeerTube' || fail "quillora-cli websites lists no websites"
run "$root/usr/bin/quillora-cli" languages | grep -q 'English' || fail "quillora-cli languages lists none"
run "$root/usr/bin/quillora-cli" add "$PWD/data/samples/City lights.mp4" --website PeerTube --title "City lights" \
    >/dev/null || true
run "$root/usr/bin/quillora-cli" list | grep -q 'City lights' || fail "quillora-cli kept no queue"
(cd "$root/usr" && find . | sort) >"$home/usr-after"
diff -u "$home/usr-before" "$home/usr-after" >&2 || fail "running the programs wrote under /usr"
echo "check-package: $package is fine"
