'use strict';
// A tiny baseline JPEG writer for test pictures. Every 8x8 block is one flat
// colour (only DC coefficients are coded), which keeps the encoder to a page
// while still making real, decodable JPEG files of any size.

// Canonical Huffman table for DC differences (the standard luminance DC table).
const DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0];
const DC_VALUES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11];
// An AC table holding only end-of-block, coded as the single bit 0.
const AC_BITS = [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
const AC_VALUES = [0];

function huffmanCodes(bits, values) {
  const codes = new Map();
  let code = 0;
  let k = 0;
  for (let len = 1; len <= 16; len += 1) {
    for (let i = 0; i < bits[len - 1]; i += 1) codes.set(values[k++], { code: code + i, len });
    code = (code + bits[len - 1]) << 1; // eslint-disable-line no-bitwise
  }
  return codes;
}
const DC_CODES = huffmanCodes(DC_BITS, DC_VALUES);

class BitWriter {
  constructor() {
    this.bytes = [];
    this.acc = 0;
    this.n = 0;
  }

  write(value, len) {
    for (let i = len - 1; i >= 0; i -= 1) {
      this.acc = (this.acc << 1) | ((value >> i) & 1);
      this.n += 1;
      if (this.n === 8) this.flushByte();
    }
  }

  flushByte() {
    this.bytes.push(this.acc);
    if (this.acc === 0xff) this.bytes.push(0); // byte stuffing
    this.acc = 0;
    this.n = 0;
  }

  finish() {
    while (this.n !== 0) this.write(1, 1); // pad with ones
    return Buffer.from(this.bytes);
  }
}

function segment(marker, body) {
  const head = Buffer.alloc(4);
  head.writeUInt16BE(marker, 0);
  head.writeUInt16BE(body.length + 2, 2);
  return Buffer.concat([head, body]);
}

function ycbcr([r, g, b]) {
  return [
    0.299 * r + 0.587 * g + 0.114 * b,
    128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
    128 + 0.5 * r - 0.418688 * g - 0.081312 * b,
  ];
}

/**
 * Encodes a width x height picture in which block (bx, by) — 8x8 pixels —
 * has the colour blockColour(bx, by) -> [r, g, b].
 */
function encodeBlockJpeg(width, height, blockColour) {
  const bw = Math.ceil(width / 8);
  const bh = Math.ceil(height / 8);
  const dqt = Buffer.concat([Buffer.from([0]), Buffer.alloc(64, 1)]);
  const sof = Buffer.from([8, height >> 8, height & 255, width >> 8, width & 255, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]);
  const dht = Buffer.concat([
    Buffer.from([0x00]), Buffer.from(DC_BITS), Buffer.from(DC_VALUES),
    Buffer.from([0x10]), Buffer.from(AC_BITS), Buffer.from(AC_VALUES),
  ]);
  const sos = Buffer.from([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]);
  const bits = new BitWriter();
  const previous = [0, 0, 0];
  for (let by = 0; by < bh; by += 1) {
    for (let bx = 0; bx < bw; bx += 1) {
      const comps = ycbcr(blockColour(bx, by));
      for (let c = 0; c < 3; c += 1) {
        // DC of a flat block is 8 x (value - 128) with a quantiser of 1.
        const dc = Math.round(8 * (Math.min(255, Math.max(0, comps[c])) - 128));
        let diff = dc - previous[c];
        previous[c] = dc;
        const size = diff === 0 ? 0 : Math.floor(Math.log2(Math.abs(diff))) + 1;
        const { code, len } = DC_CODES.get(size);
        bits.write(code, len);
        if (size > 0) {
          if (diff < 0) diff += (1 << size) - 1;
          bits.write(diff, size);
        }
        bits.write(0, 1); // end of block
      }
    }
  }
  return Buffer.concat([
    Buffer.from([0xff, 0xd8]),
    segment(0xffe0, Buffer.from([0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0])),
    segment(0xffdb, dqt),
    segment(0xffc0, sof),
    segment(0xffc4, dht),
    segment(0xffda, sos),
    bits.finish(),
    Buffer.from([0xff, 0xd9]),
  ]);
}

// 3x5 digits for drawing a frame counter into test pictures.
const DIGITS = ['111101101101111', '010110010010111', '111001111100111', '111001111001111', '101101111001001', '111100111001111', '111100111101111', '111001001001001', '111101111101111', '111101111001111'];

/**
 * A desktop-like test picture: a backdrop, a window with a title bar, and the
 * frame number drawn in large digits (one block per digit pixel).
 */
function testPicture(width, height, frameNumber = 0) {
  const bw = Math.ceil(width / 8);
  const bh = Math.ceil(height / 8);
  const text = String(frameNumber);
  const scale = 2;
  const textX = Math.floor(bw * 0.2) + 3;
  const textY = Math.floor(bh * 0.25) + 5;
  return encodeBlockJpeg(width, height, (bx, by) => {
    const rel = by / bh;
    let colour = [30 + 40 * rel, 60 + 50 * rel, 110 + 60 * (1 - rel)]; // backdrop gradient
    if (by >= bh - 3) colour = [28, 28, 34]; // dock
    if (by >= bh - 3 && by < bh - 1 && bx % 6 > 1 && bx % 6 < 5 && Math.abs(bx - bw / 2) < 18) colour = [[240, 90, 80], [250, 190, 60], [90, 200, 120], [80, 150, 240]][Math.floor(bx / 6) % 4];
    const inWindow = bx >= Math.floor(bw * 0.2) && bx < Math.floor(bw * 0.8) && by >= Math.floor(bh * 0.15) && by < Math.floor(bh * 0.8);
    if (inWindow) {
      colour = by < Math.floor(bh * 0.15) + 3 ? [222, 224, 230] : [250, 250, 252];
      const gx = bx - textX;
      const gy = by - textY;
      const digit = Math.floor(gx / (4 * scale));
      const cx = Math.floor((gx % (4 * scale)) / scale);
      const cy = Math.floor(gy / scale);
      if (gx >= 0 && gy >= 0 && digit < text.length && cx < 3 && cy < 5 && DIGITS[Number(text[digit])][cy * 3 + cx] === '1') colour = [40, 90, 200];
    }
    return colour;
  });
}

module.exports = { encodeBlockJpeg, testPicture };
