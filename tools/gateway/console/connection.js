// The console's WebSocket to the gateway's technician endpoint.

export class GatewayConnection {
  constructor({ onMessage, onPacket, onClose }) {
    this.ws = new WebSocket(`wss://${location.host}/v2/technician`);
    this.ws.binaryType = 'arraybuffer';
    this.welcome = new Promise((resolve, reject) => {
      this.ws.addEventListener('message', (e) => {
        if (typeof e.data !== 'string') {
          onPacket(new Uint8Array(e.data));
          return;
        }
        const msg = JSON.parse(e.data);
        if (msg.type === 'welcome') resolve(msg);
        onMessage(msg);
      });
      this.ws.addEventListener('close', (e) => {
        reject(new Error(`closed (${e.code})`));
        onClose(e.code, e.reason);
      });
    });
  }

  get open() {
    return this.ws.readyState === WebSocket.OPEN;
  }

  get bufferedAmount() {
    return this.ws.bufferedAmount;
  }

  sendJson(obj) {
    if (this.open) this.ws.send(JSON.stringify(obj));
  }

  send(type, payload = {}) {
    this.sendJson({ type, payload });
  }

  sendBinary(bytes) {
    if (this.open) this.ws.send(bytes);
  }

  close() {
    this.ws.close(1000, 'left');
  }
}
