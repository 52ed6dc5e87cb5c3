'use strict';
// Video frames are JPEG images or H.264 frame records; the first bytes tell them apart.

const H264_MAGIC = Buffer.from('TLH2', 'ascii');
const H264_HEADER_BYTES = 12;

function frameKind(frame) {
  if (frame.length >= 3 && frame[0] === 0xff && frame[1] === 0xd8 && frame[2] === 0xff) return 'jpeg';
  if (frame.length > H264_HEADER_BYTES && frame.subarray(0, 4).equals(H264_MAGIC)) return 'h264';
  return 'unknown';
}

/** Reads the 12-byte header of an H.264 frame record. */
function parseH264Header(frame) {
  return { keyFrame: frame[4] === 1, width: frame.readUInt16BE(6), height: frame.readUInt16BE(8) };
}

/** Builds an H.264 frame record around one Annex B access unit. */
function h264Record(accessUnit, width, height, keyFrame = true) {
  const header = Buffer.alloc(H264_HEADER_BYTES);
  H264_MAGIC.copy(header, 0);
  header[4] = keyFrame ? 1 : 0;
  header.writeUInt16BE(width, 6);
  header.writeUInt16BE(height, 8);
  return Buffer.concat([header, accessUnit]);
}

module.exports = { frameKind, parseH264Header, h264Record, H264_HEADER_BYTES };
