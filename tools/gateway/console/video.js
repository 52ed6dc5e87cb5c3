// Draws the customer's screen: JPEG images and H.264 frame records ("TLH2"
// header, then one Annex B access unit), told apart by their first bytes.
// Every frame is acknowledged once it has been drawn (or failed to decode), so
// the agent's pacing follows this browser's real link and decoder.

const H264_HEADER_BYTES = 12;

export function frameKind(bytes) {
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'jpeg';
  if (bytes.length > H264_HEADER_BYTES && bytes[0] === 0x54 && bytes[1] === 0x4c && bytes[2] === 0x48 && bytes[3] === 0x32) return 'h264';
  return 'unknown';
}

/** The avc1 codec string from the access unit's sequence parameter set, if any. */
export function avcCodecString(au) {
  for (let i = 0; i + 7 < au.length; i += 1) {
    const startCode = au[i] === 0 && au[i + 1] === 0 && (au[i + 2] === 1 || (au[i + 2] === 0 && au[i + 3] === 1));
    if (!startCode) continue;
    const nal = au[i + 2] === 1 ? i + 3 : i + 4;
    if ((au[nal] & 0x1f) === 7) {
      return `avc1.${[au[nal + 1], au[nal + 2], au[nal + 3]].map((b) => b.toString(16).padStart(2, '0')).join('')}`;
    }
  }
  return null;
}

export class VideoView {
  constructor({ canvas, onDrawn, onFirstPicture, onSize, onError }) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d', { alpha: false });
    this.onDrawn = onDrawn;
    this.onFirstPicture = onFirstPicture;
    this.onSize = onSize;
    this.onError = onError;
    this.decoder = null;
    this.decoderCodec = null;
    this.h264Pending = []; // sequences in decode order
    this.jpegBusy = false;
    this.jpegNext = null;
    this.frames = 0;
    this.stats = { codec: '—', width: 0, height: 0, window: [] };
  }

  /** Takes one video payload (the bytes after the packet header) and its sequence. */
  push(sequence, bytes) {
    const kind = frameKind(bytes);
    this.stats.codec = kind === 'h264' ? 'H.264' : kind === 'jpeg' ? 'JPEG' : 'unknown';
    this.stats.window.push({ at: performance.now(), bytes: bytes.length });
    if (kind === 'jpeg') this.pushJpeg(sequence, bytes);
    else if (kind === 'h264') this.pushH264(sequence, bytes);
    else {
      this.onError('A frame in an unknown format arrived.');
      this.onDrawn(sequence);
    }
  }

  pushJpeg(sequence, bytes) {
    if (this.jpegBusy) {
      // Keep only the newest waiting picture; acknowledge the one replaced.
      if (this.jpegNext) this.onDrawn(this.jpegNext.sequence);
      this.jpegNext = { sequence, bytes };
      return;
    }
    this.jpegBusy = true;
    createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }))
      .then((bitmap) => {
        this.draw(bitmap, bitmap.width, bitmap.height);
        bitmap.close();
      })
      .catch(() => this.onError('A JPEG picture could not be decoded.'))
      .finally(() => {
        this.onDrawn(sequence);
        this.jpegBusy = false;
        const next = this.jpegNext;
        this.jpegNext = null;
        if (next) this.pushJpeg(next.sequence, next.bytes);
      });
  }

  pushH264(sequence, bytes) {
    if (typeof VideoDecoder === 'undefined') {
      this.onError('This browser cannot decode H.264 (WebCodecs is missing).');
      this.onDrawn(sequence);
      return;
    }
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const key = bytes[4] === 1;
    const width = view.getUint16(6);
    const height = view.getUint16(8);
    const au = bytes.subarray(H264_HEADER_BYTES);
    if (key) {
      const codec = avcCodecString(au) ?? 'avc1.4d0028';
      if (!this.decoder || this.decoder.state === 'closed' || codec !== this.decoderCodec || width !== this.stats.h264Width || height !== this.stats.h264Height) {
        this.resetDecoder();
        this.decoder = new VideoDecoder({
          output: (frame) => {
            this.draw(frame, frame.displayWidth, frame.displayHeight);
            frame.close();
            const seq = this.h264Pending.shift();
            if (seq !== undefined) this.onDrawn(seq);
          },
          error: (err) => {
            this.onError(`H.264 decoding failed: ${err.message}`);
            this.resetDecoder();
          },
        });
        this.decoder.configure({ codec, codedWidth: width, codedHeight: height, optimizeForLatency: true });
        this.decoderCodec = codec;
        this.stats.h264Width = width;
        this.stats.h264Height = height;
      }
    } else if (!this.decoder || this.decoder.state !== 'configured') {
      this.onDrawn(sequence); // a delta picture without its key picture cannot be shown
      return;
    }
    this.h264Pending.push(sequence);
    try {
      this.decoder.decode(new EncodedVideoChunk({ type: key ? 'key' : 'delta', timestamp: performance.now() * 1000, data: au }));
    } catch (err) {
      this.onError(`H.264 decoding failed: ${err.message}`);
      this.resetDecoder();
    }
  }

  /** Drops the decoder; frames it still held are acknowledged so the stream goes on. */
  resetDecoder() {
    if (this.decoder && this.decoder.state !== 'closed') this.decoder.close();
    this.decoder = null;
    this.decoderCodec = null;
    const pending = this.h264Pending;
    this.h264Pending = [];
    for (const seq of pending) this.onDrawn(seq);
  }

  draw(image, width, height) {
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
      this.stats.width = width;
      this.stats.height = height;
      this.onSize(width, height);
    }
    this.ctx.drawImage(image, 0, 0, width, height);
    this.frames += 1;
    if (this.frames === 1) this.onFirstPicture();
  }

  /** Frames per second and bits per second over the last two seconds. */
  rates() {
    const now = performance.now();
    this.stats.window = this.stats.window.filter((f) => now - f.at < 2000);
    const bytes = this.stats.window.reduce((a, f) => a + f.bytes, 0);
    return { fps: this.stats.window.length / 2, bps: (bytes * 8) / 2 };
  }

  close() {
    this.resetDecoder();
  }
}
