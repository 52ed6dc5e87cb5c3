#!/usr/bin/env node
'use strict';
// Starts the development gateway. The first line on stdout is one JSON object
// describing where it listens; test harnesses parse exactly that line.
// TOLMIRA_TECHNICIAN_TOKEN, when set, is the token every technician must
// present, on loopback too (an environment variable, so other accounts of
// this machine cannot read it from the process list).

const path = require('node:path');
const { createGateway } = require('../lib/gateway');
const { parseArgs, UsageError } = require('../lib/cli-args');

const USAGE = `usage: gateway.js [--port 4052] [--host 127.0.0.1] [--state-dir DIR] [--origin URL]
                  [--ticket-ttl SECONDS] [--control] [--ack-delay-ms N] [--withhold-acks] [--quiet]`;

function main() {
  let args;
  try {
    args = parseArgs(process.argv.slice(2), {
      port: { type: 'int', default: 4052, max: 65535 },
      host: { type: 'string', default: '127.0.0.1' },
      'state-dir': { type: 'string', default: path.join(__dirname, '..', '.state') },
      origin: { type: 'string', default: null },
      'ticket-ttl': { type: 'int', default: 300, max: 86400 * 365 },
      control: { type: 'flag', default: false },
      'ack-delay-ms': { type: 'int', default: 0, max: 600000 },
      'withhold-acks': { type: 'flag', default: false },
      quiet: { type: 'flag', default: false },
      help: { type: 'flag', default: false },
    });
  } catch (err) {
    if (!(err instanceof UsageError)) throw err;
    process.stderr.write(`gateway: ${err.message}\n${USAGE}\n`);
    process.exit(2);
  }
  if (args.help) {
    process.stdout.write(`${USAGE}\n`);
    return;
  }
  if (args.origin !== null && !/^https:\/\/[^/\s]+$/.test(args.origin)) {
    process.stderr.write('gateway: --origin must be an https origin such as https://localhost:4052\n');
    process.exit(2);
  }

  const log = args.quiet ? () => {} : (line) => process.stderr.write(`${new Date().toISOString()} gateway: ${line}\n`);
  let gateway;
  try {
    gateway = createGateway({
      port: args.port,
      host: args.host,
      stateDir: path.resolve(args.stateDir),
      origin: args.origin,
      ticketTtl: args.ticketTtl,
      control: args.control,
      ackDelayMs: args.ackDelayMs,
      withholdAcks: args.withholdAcks,
      technicianToken: process.env.TOLMIRA_TECHNICIAN_TOKEN || null,
      log,
    });
  } catch (err) {
    process.stderr.write(`gateway: could not start: ${err.message}\n`);
    process.exit(1);
  }

  gateway.start().then(
    (urls) => {
      process.stdout.write(
        `${JSON.stringify({ event: 'listening', port: urls.port, ca: urls.ca, enroll: urls.enroll, console: urls.console, control: urls.control, technician_token: urls.technicianToken })}\n`,
      );
      if (!args.quiet) {
        process.stdout.write(
          [
            `Tolmira development gateway on ${args.host}:${urls.port}`,
            `  technician console  ${urls.console}`,
            `  enrollment          ${urls.enroll}`,
            `  customer Origin     ${urls.origin}`,
            `  development CA      ${urls.ca}`,
            `  agent trust         SSL_CERT_FILE=${urls.ca}`,
            ...(urls.technicianToken
              ? [`  technician token    ${urls.technicianToken}  (technicians must enter it)`]
              : []),
            '',
          ].join('\n'),
        );
      }
    },
    (err) => {
      process.stderr.write(`gateway: cannot listen on ${args.host}:${args.port}: ${err.message}\n`);
      process.exit(1);
    },
  );

  const stop = () => {
    gateway.close().then(() => process.exit(0));
    setTimeout(() => process.exit(0), 2000).unref();
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main();
