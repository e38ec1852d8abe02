#!/bin/bash
# Installs the MongoDB wire-protocol server the online tests run against (the in-memory server of
# @push.rocks/smartmongo 2.2.0 with our fixes) into DIR, and writes DIR/server.mjs.
# Usage: install.sh DIR      then: PORT=27117 [CONGO_USERS=user:pass,...] node DIR/server.mjs
# The package and its dependencies are pinned; the package's sha512 is checked against the value
# below before it is unpacked. DIR/.stamp records what was installed, so a second run with the same
# scripts does nothing.
set -euo pipefail
DIR=${1:?usage: install.sh DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
PATCH="$HERE/wire-server-fixes.patch"
STAMP=$(cat "$0" "$PATCH" | sha256sum | cut -d' ' -f1)
if [ -f "$DIR/.stamp" ] && [ "$(cat "$DIR/.stamp")" = "$STAMP" ] && [ -f "$DIR/server.mjs" ]; then
    exit 0
fi
echo "testdb: installing the test database server into $DIR"
rm -rf "$DIR"
mkdir -p "$DIR"
cd "$DIR"
npm init -y >/dev/null
npm install --ignore-scripts --no-audit --no-fund --save-exact --loglevel=error bson@6.10.4 mingo@7.2.6 \
    @push.rocks/smartfs@1.5.0 @push.rocks/smartpath@6.0.0 @push.rocks/smartpromise@4.2.3 @push.rocks/smartrx@3.0.10
npm pack --silent @push.rocks/smartmongo@2.2.0 >/dev/null
want='sha512-ovVCNoJ3D0aBuKtoKaQWWQKvBngaGJq9fAPQigzji1EHsS1XyGpXWCpe5nq/ptGvBROOcpqZcOFEGAcrnb+OjA=='
got="sha512-$(openssl dgst -sha512 -binary push.rocks-smartmongo-2.2.0.tgz | base64 -w0)"
[ "$got" = "$want" ] || { echo "testdb: smartmongo-2.2.0.tgz integrity mismatch: $got" >&2; exit 1; }
mkdir -p node_modules/@push.rocks/smartmongo
tar xzf push.rocks-smartmongo-2.2.0.tgz -C node_modules/@push.rocks/smartmongo --strip-components=1
rm push.rocks-smartmongo-2.2.0.tgz
patch -p1 --forward --no-backup-if-mismatch --quiet -d node_modules/@push.rocks/smartmongo <"$PATCH"
cat >server.mjs <<'JS'
import { CongoServer } from './node_modules/@push.rocks/smartmongo/dist_ts/congodb/index.js';
const port = Number(process.env.PORT || 27117);
// CONGO_USERS="user:password,..." (users of the admin database) turns SCRAM authentication on.
const users = (process.env.CONGO_USERS || '').split(',').filter(Boolean).map(s => {
  const i = s.indexOf(':'); return { user: s.slice(0, i), pwd: s.slice(i + 1), db: 'admin' };
});
const server = new CongoServer({ port, host: '127.0.0.1', storage: 'memory', users });
await server.start();
console.log(`listening ${server.getConnectionUri()}${users.length ? ' (auth on)' : ''}`);
const stop = async () => { await server.stop(); process.exit(0); };
process.on('SIGTERM', stop); process.on('SIGINT', stop);
JS
echo "$STAMP" >.stamp
