'use strict';
// Pings a WebSocket peer regularly and ends a connection that stopped answering.

function keepAlive(ws, intervalMs) {
  let answered = true;
  ws.on('pong', () => {
    answered = true;
  });
  const timer = setInterval(() => {
    if (!answered) {
      ws.terminate();
      return;
    }
    answered = false;
    ws.ping();
  }, intervalMs);
  timer.unref();
  ws.on('close', () => clearInterval(timer));
}

module.exports = { keepAlive };
