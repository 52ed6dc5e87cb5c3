'use strict';
// Development certificate authority and server certificate, made with the
// openssl command line on first start and reused afterwards. The agent trusts
// the CA through SSL_CERT_FILE; nothing ever switches verification off. The
// CA may vouch only for this machine's names (a name constraint), so trusting
// it in a browser cannot make it vouch for any other site.

const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');

const SERVER_NAMES = ['DNS:localhost', 'IP:127.0.0.1', 'IP:::1'];
const NAME_CONSTRAINTS = [
  'critical',
  'permitted;DNS:localhost',
  'permitted;IP:127.0.0.1/255.255.255.255',
  'permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff',
].join(',');
const RENEW_MARGIN_MS = 7 * 24 * 3600 * 1000;

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

/** Creates `dir` from a freshly made temp folder; loses gracefully to a concurrent creator. */
function createDirAtomically(dir, fill) {
  const tmp = fs.mkdtempSync(path.join(path.dirname(dir), `.${path.basename(dir)}-`));
  try {
    fill(tmp);
    try {
      fs.renameSync(tmp, dir);
    } catch (err) {
      if (!['EEXIST', 'ENOTEMPTY'].includes(err.code)) throw err;
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

function makeCa(dir) {
  openssl(['ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', 'ca.key'], dir);
  openssl(
    [
      'req', '-x509', '-new', '-key', 'ca.key', '-sha256', '-days', '3650', '-out', 'ca.pem',
      '-subj', '/O=Tolmira Support Development/CN=Tolmira Support Development CA',
      '-addext', 'basicConstraints=critical,CA:TRUE,pathlen:0',
      '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
      '-addext', `nameConstraints=${NAME_CONSTRAINTS}`,
    ],
    dir,
  );
  fs.chmodSync(path.join(dir, 'ca.key'), 0o600);
}

function makeServer(dir, caDir) {
  fs.writeFileSync(
    path.join(dir, 'server.ext'),
    [
      'basicConstraints=critical,CA:FALSE',
      'keyUsage=critical,digitalSignature,keyEncipherment',
      'extendedKeyUsage=serverAuth',
      `subjectAltName=${SERVER_NAMES.join(',')}`,
      '',
    ].join('\n'),
  );
  openssl(['ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', 'server.key'], dir);
  openssl(['req', '-new', '-key', 'server.key', '-subj', '/CN=localhost', '-out', 'server.csr'], dir);
  openssl(
    [
      'x509', '-req', '-in', 'server.csr', '-sha256', '-days', '397',
      '-CA', path.join(caDir, 'ca.pem'), '-CAkey', path.join(caDir, 'ca.key'),
      '-set_serial', `0x${crypto.randomBytes(16).toString('hex')}`,
      '-extfile', 'server.ext', '-out', 'server.pem',
    ],
    dir,
  );
  fs.chmodSync(path.join(dir, 'server.key'), 0o600);
}

/** True when the CA at `caPath` carries the name constraint (older ones did not). */
function caConstrained(caPath) {
  try {
    const text = execFileSync('openssl', ['x509', '-in', caPath, '-noout', '-ext', 'nameConstraints'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    }).toString();
    return /Name Constraints: critical/.test(text) && /DNS:localhost/.test(text);
  } catch {
    return false;
  }
}

function serverCertUsable(serverDir, caPem) {
  try {
    const cert = new crypto.X509Certificate(fs.readFileSync(path.join(serverDir, 'server.pem')));
    const ca = new crypto.X509Certificate(caPem);
    return (
      cert.checkIssued(ca) &&
      cert.verify(ca.publicKey) &&
      cert.checkHost('localhost') !== undefined &&
      cert.checkIP('127.0.0.1') !== undefined &&
      Date.parse(cert.validTo) - Date.now() > RENEW_MARGIN_MS &&
      fs.existsSync(path.join(serverDir, 'server.key'))
    );
  } catch {
    return false;
  }
}

/**
 * Returns { caPath, key, cert, ca } for the state folder, creating what is
 * missing. A server certificate that no longer matches the CA, or is about to
 * expire, is made again.
 */
function ensureCertificates(stateDir) {
  fs.mkdirSync(stateDir, { recursive: true, mode: 0o700 });
  const caDir = path.join(stateDir, 'ca');
  const serverDir = path.join(stateDir, 'server');
  if (!fs.existsSync(path.join(caDir, 'ca.pem')) || !caConstrained(path.join(caDir, 'ca.pem'))) {
    // A CA without the name constraint is replaced (trust the new one instead).
    fs.rmSync(caDir, { recursive: true, force: true });
    createDirAtomically(caDir, makeCa);
  }
  const caPath = path.join(caDir, 'ca.pem');
  const caPem = fs.readFileSync(caPath);
  if (!serverCertUsable(serverDir, caPem)) {
    fs.rmSync(serverDir, { recursive: true, force: true });
    createDirAtomically(serverDir, (dir) => makeServer(dir, caDir));
  }
  return {
    caPath: path.resolve(caPath),
    ca: caPem,
    key: fs.readFileSync(path.join(serverDir, 'server.key')),
    cert: fs.readFileSync(path.join(serverDir, 'server.pem')),
  };
}

module.exports = { ensureCertificates };
