'use strict';
// Payload rules of the message catalogue. The gateway applies the agent's own
// rules to what a technician sends (so a console bug cannot end the customer's
// session) and the sender's rules to what the customer sends (so an agent bug
// is caught at the peer). Each check returns null or an error message.

const { isIntegerMember } = require('./strict-json');
const { utf8Length, FILE_ID_PATTERN } = require('./protocol');

const REQUEST_ID = /^[A-Za-z0-9_-]{32}$/;
const SHA256_HEX = /^[a-f0-9]{64}$/;
const MAX_FILE_SIZE = 1073741824;
const MAX_CHAT_BYTES = 16384;
const MAX_CLIPBOARD_BYTES = 65536;
const CLIPBOARD_CODES = ['ok', 'unavailable', 'too_large', 'read_failed', 'write_failed', 'input_failed'];
const INPUT_ACTIONS = ['mouseMove', 'mouseDown', 'mouseUp', 'scroll', 'keyDown', 'keyUp'];
// Characters a received file name may not contain: \ / : * ? " < > | and C0 controls.
const FORBIDDEN_NAME_CHARS = /[\\/:*?"<>|\u0000-\u001f]/;

const STREAM_PROFILES = {
  fast: { codec: 'jpeg', max_width: 1440, max_height: 900, fps: 60, bitrate_mbps: 4, jpeg_quality: 65, queue_depth: 3 },
  balanced: { codec: 'jpeg', max_width: 1920, max_height: 1200, fps: 30, bitrate_mbps: 7, jpeg_quality: 80, queue_depth: 3 },
  sharp: { codec: 'jpeg', max_width: 2880, max_height: 1800, fps: 30, bitrate_mbps: 12, jpeg_quality: 90, queue_depth: 3 },
};
const STREAM_RANGES = [
  ['max_width', 640, 4096],
  ['max_height', 480, 2304],
  ['fps', 5, 60],
  ['bitrate_mbps', 1, 20],
  ['jpeg_quality', 40, 95],
  ['queue_depth', 1, 8],
];

const isBool = (v) => typeof v === 'boolean';
const isFiniteIn = (v, lo, hi) => typeof v === 'number' && Number.isFinite(v) && v >= lo && v <= hi;
const intIn = (obj, key, lo, hi) => isIntegerMember(obj, key) && obj[key] >= lo && obj[key] <= hi;
const validId = (v) => typeof v === 'string' && REQUEST_ID.test(v);

function streamSettings(p) {
  const defaults = STREAM_PROFILES[p.profile] || STREAM_PROFILES.balanced;
  if (!Object.hasOwn(STREAM_PROFILES, p.profile ?? '')) return 'invalid picture settings';
  if (!isBool(p.show_cursor)) return 'invalid picture settings';
  const codec = p.codec ?? defaults.codec;
  if (codec !== 'jpeg' && codec !== 'h264') return 'invalid picture settings';
  for (const [key, lo, hi] of STREAM_RANGES) {
    if (p[key] === undefined || p[key] === null) continue;
    if (!intIn(p, key, lo, hi)) return 'invalid picture settings';
  }
  return null;
}

function input(p) {
  if (typeof p.action !== 'string' || !INPUT_ACTIONS.includes(p.action)) return 'unsupported input action';
  if (p.action.startsWith('mouse')) {
    if (!isFiniteIn(p.x, 0, 1) || !isFiniteIn(p.y, 0, 1)) return 'invalid pointer coordinates';
    const button = p.button ?? 'left';
    const clicksOk = p.clickCount === undefined || p.clickCount === null || intIn(p, 'clickCount', 1, 3);
    if (!['left', 'right', 'middle'].includes(button) || !clicksOk) return 'invalid pointer button or click count';
  } else if (p.action === 'scroll') {
    if (!isFiniteIn(p.dx, -10000, 10000) || !isFiniteIn(p.dy, -10000, 10000)) return 'invalid scroll amount';
  } else if (!intIn(p, 'keyCode', 0, 127)) {
    return 'invalid key code';
  }
  return null;
}

function fileOfferName(name) {
  return (
    typeof name === 'string' &&
    name.length > 0 &&
    name !== '.' &&
    name !== '..' &&
    !FORBIDDEN_NAME_CHARS.test(name) &&
    utf8Length(name) <= 240
  );
}

/** A name as the agent announces it: cleaned, trimmed, at most 240 bytes. */
function cleanedFileName(name) {
  return (
    typeof name === 'string' &&
    name.length > 0 &&
    name.trim() === name &&
    !FORBIDDEN_NAME_CHARS.test(name) &&
    utf8Length(name) <= 240
  );
}

function fileOffer(p, nameRule) {
  const ok =
    typeof p.id === 'string' &&
    FILE_ID_PATTERN.test(p.id) &&
    nameRule(p.name) &&
    intIn(p, 'size', 1, MAX_FILE_SIZE) &&
    typeof p.sha256 === 'string' &&
    SHA256_HEX.test(p.sha256);
  return ok ? null : 'invalid file offer';
}

const fileId = (p) => (typeof p.id === 'string' && FILE_ID_PATTERN.test(p.id) ? null : 'invalid file ID');

function fileComplete(p) {
  if (fileId(p)) return 'invalid file completion';
  return intIn(p, 'size', 1, MAX_FILE_SIZE) && typeof p.sha256 === 'string' && SHA256_HEX.test(p.sha256)
    ? null
    : 'invalid file completion';
}

function chat(p) {
  if (typeof p.text !== 'string' || p.text.trim().length === 0) return 'chat text is required';
  return utf8Length(p.text) > MAX_CHAT_BYTES ? 'chat message is too long' : null;
}

// Lookup tables keyed by message type come from the network: no prototype, so a
// type such as "constructor" finds nothing.
const table = (entries) => Object.freeze(Object.assign(Object.create(null), entries));

/** What a technician may send towards the customer, checked as the agent checks it. */
const fromTechnician = table({
  chat,
  status: (p) => (typeof p.text === 'string' ? null : 'status text is required'),
  'stream.configure': streamSettings,
  input,
  'clipboard.read': (p) => (validId(p.id) && isBool(p.copy_selection) ? null : 'invalid clipboard read request'),
  'clipboard.write': (p) =>
    validId(p.id) && typeof p.text === 'string' && utf8Length(p.text) <= MAX_CLIPBOARD_BYTES && isBool(p.paste)
      ? null
      : 'invalid clipboard write request',
  'file.offer': (p) => fileOffer(p, fileOfferName),
  'file.accept': fileId,
  'file.reject': fileId,
  'file.complete': fileComplete,
  'file.cancel': fileId,
});

/** What the customer may send, checked against the rules its sender follows. */
const fromCustomer = table({
  chat,
  'clipboard.data': (p) =>
    validId(p.id) && typeof p.text === 'string' && utf8Length(p.text) <= MAX_CLIPBOARD_BYTES
      ? null
      : 'invalid clipboard data',
  'clipboard.result': (p) =>
    validId(p.id) && isBool(p.ok) && CLIPBOARD_CODES.includes(p.code) && p.ok === (p.code === 'ok')
      ? null
      : 'invalid clipboard result',
  'cursor.position': (p) =>
    isFiniteIn(p.x, 0, 1) && isFiniteIn(p.y, 0, 1) && isBool(p.visible) ? null : 'invalid cursor position',
  'file.offer': (p) => fileOffer(p, cleanedFileName),
  'file.accept': fileId,
  'file.reject': fileId,
  'file.complete': fileComplete,
  'file.cancel': fileId,
});

/** Types only the gateway sends to the customer; the customer sending one is a fault. */
const GATEWAY_TO_CUSTOMER_ONLY = new Set([
  'status',
  'technician.connected',
  'technician.disconnected',
  'video.ack',
  'stream.configure',
  'input',
  'clipboard.read',
  'clipboard.write',
]);

module.exports = { fromTechnician, fromCustomer, GATEWAY_TO_CUSTOMER_ONLY };
