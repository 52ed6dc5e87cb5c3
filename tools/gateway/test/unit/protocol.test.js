'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { decodeEnvelope, encodeEnvelope, encodePacket, encodeFileChunk, parsePacket, parseFileChunk, PacketKind } = require('../../lib/protocol');
const { parseStrictJson, isIntegerMember } = require('../../lib/strict-json');
const validate = require('../../lib/validate');

const env = (fields) => JSON.stringify({ v: 2, type: 'chat', session_id: 's1', sequence: 1, payload: {}, ...fields });

test('envelope decoding applies the checks in order', () => {
  const cases = [
    ['[1]', 'control message must be a JSON object'],
    ['"text"', 'control message must be a JSON object'],
    [env({ v: 3, payload: null }), 'unsupported protocol version'],
    [env({ payload: [] }), 'payload must be an object'],
    [env({ sequence: -1 }), 'sequence must be a non-negative integer'],
    ['{"v":2,"type":"chat","session_id":"s","sequence":3.0,"payload":{}}', 'sequence must be a non-negative integer'],
    ['{"v":2,"type":"chat","session_id":"s","sequence":1e2,"payload":{}}', 'sequence must be a non-negative integer'],
    [env({ sequence: '1' }), 'sequence must be a non-negative integer'],
    ['{"v":2,"type":"chat","session_id":"s","sequence":9223372036854775808,"payload":{}}', 'sequence must be a non-negative integer'],
    [env({ type: '' }), 'type is required'],
    [env({ type: 5 }), 'type is required'],
    [env({ type: 'é'.repeat(33) }), 'type is too long'],
    [env({ session_id: 'x'.repeat(129) }), 'session_id is too long'],
  ];
  for (const [text, message] of cases) assert.throws(() => decodeEnvelope(text), { message }, text);
  assert.throws(() => decodeEnvelope('{"v":2,'), SyntaxError);
  assert.equal(decodeEnvelope('{"v":2.0,"type":"' + 't'.repeat(64) + '","session_id":"s","sequence":0,"payload":{}}').sequence, 0);
});

test('encoded envelopes are compact with members in wire order', () => {
  assert.equal(encodeEnvelope('chat', 's1', 3, { text: 'hi' }), '{"v":2,"type":"chat","session_id":"s1","sequence":3,"payload":{"text":"hi"}}');
});

test('strict JSON keeps integers apart from reals and refuses prototype tricks', () => {
  const v = parseStrictJson('{"a":30,"b":30.0,"c":3e1,"d":[1,2.5],"__proto__":{"x":1}}');
  assert.deepEqual([isIntegerMember(v, 'a'), isIntegerMember(v, 'b'), isIntegerMember(v, 'c')], [true, false, false]);
  assert.equal(isIntegerMember(v.d, 1), false);
  assert.equal({}.x, undefined);
  assert.equal(Object.getPrototypeOf(v), Object.prototype);
  for (const bad of ['{"a":1,}', '[01]', '{"a":NaN}', '"\\x"', '{"a":1} x', '"\u0001"']) assert.throws(() => parseStrictJson(bad), SyntaxError, bad);
});

test('packets carry magic, version, kind and a big-endian sequence', () => {
  const p = encodePacket(PacketKind.videoFrame, Buffer.from([9, 8, 7]), 5);
  assert.deepEqual([...p], [0x54, 0x4c, 0x53, 0x50, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 9, 8, 7]);
  const chunk = encodeFileChunk('A'.repeat(32), 4294967296, Buffer.from('xy'), 7);
  assert.equal(chunk.length, 58);
  assert.deepEqual([...chunk.subarray(48, 56)], [0, 0, 0, 1, 0, 0, 0, 0]);
  assert.deepEqual(parseFileChunk(chunk), { fileId: 'A'.repeat(32), offset: 4294967296, data: Buffer.from('xy') });
  assert.equal(parsePacket(chunk).sequence, 7n);
  const broken = [Buffer.from(p).fill(0, 0, 1), Buffer.from(p).fill(3, 4, 5), Buffer.from(p).fill(9, 5, 6), Buffer.from(p).fill(1, 6, 7), p.subarray(0, 10)];
  for (const b of broken) assert.throws(() => parsePacket(b));
  assert.throws(() => parsePacket(Buffer.concat([p.subarray(0, 8), Buffer.from([0x80, 0, 0, 0, 0, 0, 0, 0])])), /out of range/);
  assert.throws(() => parseFileChunk(chunk.subarray(0, 56)), /no data/);
  assert.throws(() => parseFileChunk(encodeFileChunk('A'.repeat(31) + '+', 0, Buffer.from('x'), 1)), /file ID is invalid/);
});

test('technician messages are checked as the agent checks them', () => {
  const id = 'a'.repeat(32);
  const ok = [
    ['input', { action: 'mouseMove', x: 1, y: 0 }],
    ['input', { action: 'mouseDown', x: 0.5, y: 0.5, timestamp: 3 }],
    ['input', { action: 'scroll', dx: 10000, dy: -10000 }],
    ['input', { action: 'keyDown', keyCode: 127 }],
    ['stream.configure', { profile: 'fast', show_cursor: true }],
    ['stream.configure', { profile: 'sharp', show_cursor: false, codec: 'h264', max_width: 4096, max_height: 480, fps: null }],
    ['clipboard.write', { id, text: 'x'.repeat(65536), paste: false }],
    ['file.offer', { id, name: ' leading blank', size: 1073741824, sha256: 'f'.repeat(64) }],
  ];
  const bad = [
    ['input', '{"action":"MouseDown","x":0,"y":0}', 'unsupported input action'],
    ['input', '{"action":"mouseMove","x":1.0001,"y":0}', 'invalid pointer coordinates'],
    ['input', '{"action":"mouseDown","x":0,"y":0,"clickCount":2.0}', 'invalid pointer button or click count'],
    ['input', '{"action":"mouseDown","x":0,"y":0,"button":"Left"}', 'invalid pointer button or click count'],
    ['input', '{"action":"scroll","dx":10000.5,"dy":0}', 'invalid scroll amount'],
    ['input', '{"action":"keyUp","keyCode":12.0}', 'invalid key code'],
    ['input', '{"action":"keyUp","keyCode":128}', 'invalid key code'],
    ['stream.configure', '{"profile":"balanced","show_cursor":true,"fps":30.0}', 'invalid picture settings'],
    ['stream.configure', '{"profile":"balanced"}', 'invalid picture settings'],
    ['stream.configure', '{"profile":"fast","show_cursor":true,"codec":"vp8"}', 'invalid picture settings'],
    ['stream.configure', '{"profile":"fast","show_cursor":true,"max_width":4097}', 'invalid picture settings'],
    ['clipboard.read', `{"id":"${id}","copy_selection":"true"}`, 'invalid clipboard read request'],
    ['clipboard.write', `{"id":"${'+'.repeat(32)}","text":"","paste":true}`, 'invalid clipboard write request'],
    ['file.offer', `{"id":"${id}","name":"..","size":1,"sha256":"${'f'.repeat(64)}"}`, 'invalid file offer'],
    ['file.offer', `{"id":"${id}","name":"a/b","size":1,"sha256":"${'f'.repeat(64)}"}`, 'invalid file offer'],
    ['file.offer', `{"id":"${id}","name":"a","size":1,"sha256":"${'F'.repeat(64)}"}`, 'invalid file offer'],
  ];
  for (const [type, payload] of ok) assert.equal(validate.fromTechnician[type](payload), null, JSON.stringify(payload));
  for (const [type, text, message] of bad) assert.equal(validate.fromTechnician[type](parseStrictJson(text)), message, text);
});
