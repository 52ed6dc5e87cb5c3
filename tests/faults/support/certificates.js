'use strict';
// Certificates a TLS peer must be refused for, made with the openssl command
// line: a host name the certificate does not name, a certificate that has
// expired, and an issuer the agent does not trust; and one good certificate,
// for the peer that works.

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// `openssl ca` is the command line's way to choose a certificate's dates.
const CA_CONFIG = `[ca]
default_ca = fault_ca
[fault_ca]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any_name
unique_subject = no
[any_name]
commonName = supplied
`;

function makeCertificates() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolmira-fault-certs-'));
  const openssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  const file = (name) => path.join(dir, name);

  const authority = (name) => {
    openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', `${name}.key`,
      '-out', `${name}.pem`, '-subj', `/CN=${name}`, '-days', '2',
      '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
    fs.writeFileSync(file(`${name}.index.txt`), '');
    fs.writeFileSync(file(`${name}.serial`), '01\n');
    fs.writeFileSync(file(`${name}.cnf`), CA_CONFIG.replace('index.txt', `${name}.index.txt`).replace('serial = serial', `serial = ${name}.serial`));
    return name;
  };

  /** A server certificate: key and certificate in PEM, as node's TLS options take them. */
  const server = (name, { issuer, names, start, end }) => {
    openssl('req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', `${name}.key`,
      '-out', `${name}.csr`, '-subj', `/CN=${name}`);
    fs.writeFileSync(file(`${name}.ext`), `subjectAltName=${names}\nextendedKeyUsage=serverAuth\n`);
    openssl('ca', '-batch', '-notext', '-config', `${issuer}.cnf`, '-cert', `${issuer}.pem`, '-keyfile', `${issuer}.key`,
      '-in', `${name}.csr`, '-out', `${name}.pem`, '-startdate', start, '-enddate', end, '-extfile', `${name}.ext`);
    return { key: fs.readFileSync(file(`${name}.key`)), cert: fs.readFileSync(file(`${name}.pem`)) };
  };

  const trusted = authority('trusted-ca');
  const stranger = authority('unknown-ca');
  const day = 24 * 3600 * 1000;
  const stamp = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)}Z`;
  const valid = { start: stamp(Date.now() - day), end: stamp(Date.now() + day) };
  const thisMachine = 'DNS:localhost,IP:127.0.0.1';
  return {
    /** The authority the agent trusts (its SSL_CERT_FILE). */
    trustedCaPath: file(`${trusted}.pem`),
    good: server('good', { issuer: trusted, names: thisMachine, ...valid }),
    faults: {
      'a host name the certificate does not name': server('wrong-name', { issuer: trusted, names: 'DNS:gateway.example', ...valid }),
      'an expired certificate': server('expired', { issuer: trusted, names: thisMachine, start: stamp(Date.now() - 30 * day), end: stamp(Date.now() - day) }),
      'an issuer the agent does not trust': server('untrusted', { issuer: stranger, names: thisMachine, ...valid }),
    },
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

module.exports = { makeCertificates };
