#!/usr/bin/env node
'use strict';
// A scriptable technician for tests: JSON-line commands on stdin, JSON-line
// events on stdout. See README.md, "Technician client".

const readline = require('node:readline');
const { TechnicianClient } = require('../lib/technician-client');
const { parseArgs, UsageError } = require('../lib/cli-args');

const USAGE = `usage: technician.js --url https://localhost:PORT --ca CA.pem [--token TOKEN]
                     [--list | --support-id ID | --customer NAME | --wait-session]
                     [--name NAME] [--no-auto-ack] [--join-timeout SECONDS]`;

const out = (obj) => process.stdout.write(`${JSON.stringify(obj)}\n`);

function without(obj, ...keys) {
  const copy = { ...obj };
  for (const k of keys) delete copy[k];
  return copy;
}

async function run(client, cmd) {
  switch (cmd.cmd) {
    case 'chat':
      return client.chat(cmd.text);
    case 'configure':
      return client.configure(without(cmd, 'cmd', 'ref'));
    case 'input':
      return client.input(without(cmd, 'cmd', 'ref'));
    case 'send':
      return client.send(cmd.type, cmd.payload ?? {});
    case 'sendFile':
      return client.sendFile(cmd.path, { name: cmd.name, decisionTimeoutMs: cmd.timeout_ms ?? 120000 });
    case 'acceptFile':
      return client.acceptFile(cmd.id, cmd.saveTo);
    case 'rejectFile':
      return client.rejectFile(cmd.id);
    case 'clipboardRead':
      return client.clipboardRead(cmd.copy_selection === true, cmd.timeout_ms);
    case 'clipboardWrite':
      return client.clipboardWrite(cmd.text, cmd.paste === true, cmd.timeout_ms);
    case 'ack':
      if (typeof cmd.auto === 'boolean') client.autoAck = cmd.auto;
      if (cmd.sequence !== undefined) client.ack(cmd.sequence);
      return undefined;
    case 'control':
      return client.control(without(cmd, 'cmd', 'ref'));
    case 'sessions':
      return client.sessions();
    case 'waiting':
      return client.waitingCustomers();
    case 'join':
      if (client.joined) throw new Error('this technician has joined a session already');
      return without(
        typeof cmd.customer === 'string'
          ? await client.joinCustomer(cmd.customer, cmd.timeout_ms ?? 60000)
          : await client.join(cmd.support_id, cmd.timeout_ms ?? 10000),
        'type',
        'ref',
      );
    case 'quit':
      await client.close();
      return process.exit(0);
    default:
      throw new Error(`unknown command ${JSON.stringify(cmd.cmd)}`);
  }
}

async function main() {
  let args;
  try {
    args = parseArgs(process.argv.slice(2), {
      url: { type: 'string', default: null },
      ca: { type: 'string', default: null },
      token: { type: 'string', default: process.env.TOLMIRA_TECHNICIAN_TOKEN ?? null },
      list: { type: 'flag', default: false },
      'support-id': { type: 'string', default: null },
      customer: { type: 'string', default: null },
      'wait-session': { type: 'flag', default: false },
      name: { type: 'string', default: 'Test technician' },
      'no-auto-ack': { type: 'flag', default: false },
      'join-timeout': { type: 'int', default: 60 },
    });
    if (!args.url) throw new UsageError('--url is required');
    if ([args.list, args.supportId, args.customer, args.waitSession].filter(Boolean).length > 1) {
      throw new UsageError('--list, --support-id, --customer and --wait-session go one at a time');
    }
  } catch (err) {
    if (!(err instanceof UsageError)) throw err;
    process.stderr.write(`technician: ${err.message}\n${USAGE}\n`);
    process.exit(2);
  }

  const client = new TechnicianClient({
    url: args.url,
    ca: args.ca ?? undefined,
    name: args.name,
    autoAck: !args.noAutoAck,
    token: args.token,
  });
  client.on('message', (m) => {
    if (m.type !== 'welcome' && m.ref === undefined) out({ event: 'message', ...m });
  });
  client.on('frame', (f) => out({ event: 'frame', ...f }));
  client.on('fileProgress', (p) => out({ event: 'file.progress', ...p }));
  client.on('fileSaved', (s) => out({ event: 'file.saved', ...s }));
  client.on('fileSent', (s) => out({ event: 'file.sent', ...s }));
  client.on('fault', (e) => out({ event: 'error', ...e }));
  client.on('closed', (c) => {
    out({ event: 'closed', ...c });
    process.exit(0);
  });

  try {
    await client.connect();
    if (args.list) {
      out({ event: 'waiting', customers: await client.waitingCustomers() });
      await client.close();
      process.exit(0);
    }
    const limit = args.joinTimeout * 1000;
    let joined = null;
    if (args.waitSession) joined = await client.joinWaiting(limit);
    else if (args.customer) joined = await client.joinCustomer(args.customer, limit);
    else if (args.supportId) joined = await client.join(args.supportId, limit);
    // Without one of them the technician waits for a "join" command.
    if (joined) out({ event: 'joined', ...without(joined, 'type', 'ref') });
  } catch (err) {
    out({ event: 'error', cmd: 'join', message: err.message });
    process.exit(1);
  }

  const lines = readline.createInterface({ input: process.stdin });
  lines.on('line', (line) => {
    if (line.trim() === '') return;
    let cmd;
    try {
      cmd = JSON.parse(line);
      if (cmd === null || typeof cmd !== 'object' || typeof cmd.cmd !== 'string') throw new Error('a command is a JSON object with "cmd"');
    } catch (err) {
      out({ event: 'error', message: `bad command: ${err.message}` });
      return;
    }
    run(client, cmd).then(
      (result) => out({ event: 'done', cmd: cmd.cmd, ...(cmd.ref !== undefined ? { ref: cmd.ref } : {}), ...(result !== undefined ? { result } : {}) }),
      (err) => out({ event: 'error', cmd: cmd.cmd, ...(cmd.ref !== undefined ? { ref: cmd.ref } : {}), message: err.message }),
    );
  });
  // The driving test went away: leave the session cleanly.
  lines.on('close', () => client.close().then(() => process.exit(0)));
}

main();
