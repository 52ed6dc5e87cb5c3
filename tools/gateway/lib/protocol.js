'use strict';
// Wire formats of the relay: JSON control envelopes in text frames and
// "TLSP" packets in binary frames.

const { parseStrictJson, isIntegerMember } = require('./strict-json');

const PROTOCOL = 'Tolmira.Support/2';
const ENVELOPE_VERSION = 2;
const PACKET_MAGIC = Buffer.from('TLSP', 'ascii');
const PACKET_VERSION = 2;
const PACKET_HEADER_BYTES = 16;
const PacketKind = Object.freeze({ videoFrame: 1, fileChunk: 2 });
const MAX_VIDEO_FRAME_BYTES = 16 * 1024 * 1024;
const FILE_ID_BYTES = 32;
const FILE_CHUNK_HEADER_BYTES = PACKET_HEADER_BYTES + FILE_ID_BYTES + 8; // 56
const MAX_FILE_CHUNK_DATA = 65536;
const MAX_SEQUENCE = BigInt('9223372036854775807');

class ProtocolError extends Error {}

const utf8Length = (s) => Buffer.byteLength(s, 'utf8');

function boundedString(obj, key, limit) {
  const v = obj[key];
  if (typeof v !== 'string' || v.length === 0) throw new ProtocolError(`${key} is required`);
  if (utf8Length(v) > limit) throw new ProtocolError(`${key} is too long`);
  return v;
}

/**
 * Decodes one control envelope with the same checks, in the same order, as the
 * agent applies to what it receives. Throws SyntaxError or ProtocolError.
 */
function decodeEnvelope(text) {
  const obj = parseStrictJson(text);
  if (obj === null || typeof obj !== 'object' || Array.isArray(obj)) {
    throw new ProtocolError('control message must be a JSON object');
  }
  if (obj.v !== ENVELOPE_VERSION) throw new ProtocolError('unsupported protocol version');
  const payload = obj.payload;
  if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) {
    throw new ProtocolError('payload must be an object');
  }
  if (!isIntegerMember(obj, 'sequence') || obj.sequence < 0) {
    throw new ProtocolError('sequence must be a non-negative integer');
  }
  const type = boundedString(obj, 'type', 64);
  const sessionId = boundedString(obj, 'session_id', 128);
  return { type, sessionId, sequence: obj.sequence, payload };
}

function encodeEnvelope(type, sessionId, sequence, payload) {
  return JSON.stringify({ v: ENVELOPE_VERSION, type, session_id: sessionId, sequence, payload });
}

/** Builds a packet with one allocation; `sequence` may be a number or a BigInt. */
function encodePacket(kind, payload, sequence) {
  const packet = Buffer.allocUnsafe(PACKET_HEADER_BYTES + payload.length);
  PACKET_MAGIC.copy(packet, 0);
  packet[4] = PACKET_VERSION;
  packet[5] = kind;
  packet[6] = 0;
  packet[7] = 0;
  packet.writeBigUInt64BE(BigInt(sequence), 8);
  Buffer.from(payload.buffer, payload.byteOffset, payload.length).copy(packet, PACKET_HEADER_BYTES);
  return packet;
}

function encodeFileChunk(fileId, offset, data, sequence) {
  const payload = Buffer.allocUnsafe(FILE_ID_BYTES + 8 + data.length);
  payload.write(fileId, 0, 'ascii');
  payload.writeBigUInt64BE(BigInt(offset), FILE_ID_BYTES);
  Buffer.from(data.buffer, data.byteOffset, data.length).copy(payload, FILE_ID_BYTES + 8);
  return encodePacket(PacketKind.fileChunk, payload, sequence);
}

/**
 * Reads a packet header. Returns { kind, sequence (BigInt), payload } or throws
 * ProtocolError. The sequence is checked against the signed 64-bit range.
 */
function parsePacket(buf) {
  if (buf.length < PACKET_HEADER_BYTES) throw new ProtocolError('packet is shorter than its header');
  if (!buf.subarray(0, 4).equals(PACKET_MAGIC) || buf[4] !== PACKET_VERSION || buf[6] !== 0 || buf[7] !== 0) {
    throw new ProtocolError('invalid packet header');
  }
  const kind = buf[5];
  if (kind !== PacketKind.videoFrame && kind !== PacketKind.fileChunk) throw new ProtocolError('unknown packet kind');
  const sequence = buf.readBigUInt64BE(8);
  if (sequence > MAX_SEQUENCE) throw new ProtocolError('packet sequence out of range');
  return { kind, sequence, payload: buf.subarray(PACKET_HEADER_BYTES) };
}

const FILE_ID_PATTERN = /^[A-Za-z0-9_-]{32}$/;

/** Splits a file chunk packet; throws ProtocolError when the layout is wrong. */
function parseFileChunk(buf) {
  if (buf.length <= FILE_CHUNK_HEADER_BYTES) throw new ProtocolError('file chunk carries no data');
  const idBytes = buf.subarray(PACKET_HEADER_BYTES, PACKET_HEADER_BYTES + FILE_ID_BYTES);
  const fileId = idBytes.toString('latin1');
  if (!FILE_ID_PATTERN.test(fileId)) throw new ProtocolError('file ID is invalid');
  const offset = buf.readBigUInt64BE(PACKET_HEADER_BYTES + FILE_ID_BYTES);
  if (offset > BigInt(Number.MAX_SAFE_INTEGER)) throw new ProtocolError('file offset out of range');
  const data = buf.subarray(FILE_CHUNK_HEADER_BYTES);
  if (data.length > MAX_FILE_CHUNK_DATA) throw new ProtocolError('file chunk must contain 1 to 65536 bytes');
  return { fileId, offset: Number(offset), data };
}

/** Overwrites the sequence field of a packet in place. */
function setPacketSequence(buf, sequence) {
  buf.writeBigUInt64BE(BigInt(sequence), 8);
}

module.exports = {
  PROTOCOL,
  ENVELOPE_VERSION,
  PacketKind,
  PACKET_HEADER_BYTES,
  FILE_CHUNK_HEADER_BYTES,
  MAX_VIDEO_FRAME_BYTES,
  MAX_FILE_CHUNK_DATA,
  FILE_ID_PATTERN,
  ProtocolError,
  utf8Length,
  decodeEnvelope,
  encodeEnvelope,
  encodePacket,
  encodeFileChunk,
  parsePacket,
  parseFileChunk,
  setPacketSequence,
};
