// The technician console: join a session, watch and control the customer's
// screen, chat, move files and use the clipboard. Talks to the gateway's
// technician endpoint; see README.md for the protocol.

import { GatewayConnection } from './connection.js';
import { VideoView } from './video.js';
import { InputCapture } from './input.js';
import { FilesPanel } from './files.js';
import { ChatPanel } from './chat.js';
import { ClipboardPanel } from './clipboard.js';
import { SettingsPanel } from './settings.js';
import { $, el, clockTime } from './util.js';

const FEATURE_NAMES = {
  videoAck: 'Acknowledged video',
  videoH264: 'H.264 video',
  streamTuning: 'Picture tuning',
  cursorChannel: 'Pointer echo',
  clipboardText: 'Clipboard',
};

let connection = null;
let session = null; // the joined session's modules and facts
let lobbyTimer = null;
let reconnectTimer = null;

function setStatus(state, text) {
  $('status').dataset.state = state;
  $('status-text').textContent = text;
}

function activity(text, bad = false) {
  const list = $('activity');
  list.prepend(el('li', { class: bad ? 'bad' : '' }, el('time', { text: clockTime() }), el('span', { text })));
  while (list.children.length > 80) list.lastChild.remove();
}

// ---- tabs -------------------------------------------------------------------

function selectTab(name) {
  for (const tab of document.querySelectorAll('.tab')) tab.setAttribute('aria-selected', String(tab.dataset.tab === name));
  for (const panel of document.querySelectorAll('.panel')) panel.hidden = panel.dataset.panel !== name;
  const badge = $(`${name}-badge`);
  if (badge) {
    badge.hidden = true;
    badge.textContent = '';
  }
}

function attention(name) {
  const tab = document.querySelector(`.tab[data-tab="${name}"]`);
  if (tab.getAttribute('aria-selected') === 'true') return;
  const badge = $(`${name}-badge`);
  badge.textContent = String(Number(badge.textContent || 0) + 1);
  badge.hidden = false;
}

for (const tab of document.querySelectorAll('.tab')) tab.addEventListener('click', () => selectTab(tab.dataset.tab));

// ---- lobby and joining -------------------------------------------------------

function formatSupportId(digits) {
  return digits.replace(/(\d{3})(?=\d)/g, '$1 ');
}

$('support-id').addEventListener('input', (e) => {
  const digits = e.target.value.replace(/\D/g, '').slice(0, 9);
  e.target.value = formatSupportId(digits);
});
$('tech-name').value = localStorage.getItem('tolmira.technicianName') ?? '';

function clockOf(iso) {
  return new Date(iso).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

function renderLobby(sessions) {
  // Waiting: the customer is connected and no technician has joined yet.
  const waiting = sessions
    .filter((s) => s.customer_connected && !s.technician_joined)
    .sort((a, b) => a.waiting_since.localeCompare(b.waiting_since));
  $('lobby-empty').hidden = waiting.length > 0;
  $('lobby-list').replaceChildren(
    ...waiting.map((s) =>
      el(
        'li',
        {},
        el(
          'button',
          { class: 'btn', type: 'button', 'data-support-id': s.support_id, onclick: () => join(s.support_id) },
          el('span', { class: 'who', text: s.customer_name }),
          el('span', { class: 'since', text: `waiting since ${clockOf(s.waiting_since)}` }),
          el('span', { class: 'where', text: s.computer_name }),
        ),
      ),
    ),
  );
}

function startLobby() {
  $('token-card').hidden = true;
  $('lobby').hidden = false;
  $('join-by-id').hidden = false;
  setStatus('', 'Gateway connected');
  const poll = () => connection.sendJson({ type: 'sessions' });
  poll();
  clearInterval(lobbyTimer);
  lobbyTimer = setInterval(poll, 2000);
}

function askForToken(problem = $('token-error').textContent) {
  $('lobby').hidden = true;
  $('join-by-id').hidden = true;
  $('token-card').hidden = false;
  $('token-error').textContent = problem;
  setStatus('wait', 'The gateway asks for its technician token');
}

function authenticate(token) {
  connection.sendJson({ type: 'authenticate', token, ref: 'authenticate' });
}

function connectLobby() {
  clearTimeout(reconnectTimer);
  connection = new GatewayConnection({ onMessage, onPacket, onClose });
  connection.welcome.then(
    (welcome) => {
      if (!welcome.token_required) return startLobby();
      const known = sessionStorage.getItem('tolmira.technicianToken');
      if (known) return authenticate(known);
      return askForToken();
    },
    () => {},
  );
}

$('token-form').addEventListener('submit', (e) => {
  e.preventDefault();
  const token = $('token').value.trim();
  sessionStorage.setItem('tolmira.technicianToken', token);
  authenticate(token);
});

function join(supportId) {
  const name = $('tech-name').value.trim() || 'Technician';
  localStorage.setItem('tolmira.technicianName', $('tech-name').value.trim());
  $('join-error').textContent = '';
  $('join-button').disabled = true;
  connection.sendJson({ type: 'join', support_id: supportId, name, ref: 'join' });
}

$('join-form').addEventListener('submit', (e) => {
  e.preventDefault();
  const digits = $('support-id').value.replace(/\s/g, '');
  if (!/^\d{9}$/.test(digits)) {
    $('join-error').textContent = 'A support ID has exactly nine digits.';
    return;
  }
  join(digits);
});

// ---- the session -------------------------------------------------------------

function layout() {
  if (!session) return;
  const vp = $('viewport');
  const canvas = $('screen');
  const margin = 24; // keeps the picture off the edges of the stage
  const scale = Math.min((vp.clientWidth - 2 * margin) / canvas.width, (vp.clientHeight - 2 * margin) / canvas.height);
  canvas.style.width = `${Math.max(1, Math.floor(canvas.width * scale))}px`;
  canvas.style.height = `${Math.max(1, Math.floor(canvas.height * scale))}px`;
  placePointer();
}
new ResizeObserver(layout).observe($('viewport'));

function placePointer() {
  const p = session?.pointer;
  const icon = $('remote-pointer');
  if (!p || !session.pictureShown) {
    icon.toggleAttribute('hidden', true);
    return;
  }
  const vp = $('viewport').getBoundingClientRect();
  const r = $('screen').getBoundingClientRect();
  icon.toggleAttribute('hidden', false); // an SVG element has no hidden property
  icon.style.transform = `translate(${r.left - vp.left + p.x * r.width - 1}px, ${r.top - vp.top + p.y * r.height - 1}px)`;
}

function setMode(control) {
  session.control = control;
  $('mode-control').setAttribute('aria-pressed', String(control));
  $('mode-view').setAttribute('aria-pressed', String(!control));
  $('viewport').dataset.mode = control ? 'control' : 'view';
  if (!control) session.input.releaseAll();
}
$('mode-control').addEventListener('click', () => session && setMode(true));
$('mode-view').addEventListener('click', () => session && setMode(false));
$('swap-ctrl').checked = !/Mac|iPhone|iPad/.test(navigator.platform);

function showFacts(j) {
  $('fact-customer').textContent = j.customer.name;
  $('fact-computer').textContent = j.customer.computer_name;
  $('fact-platform').textContent = j.customer.platform;
  $('fact-support-id').textContent = formatSupportId(j.support_id);
  $('fact-session-id').textContent = j.session_id;
  $('chip-customer').textContent = j.customer.name;
  $('chip-support-id').textContent = formatSupportId(j.support_id);
  $('features').replaceChildren(
    ...Object.entries(FEATURE_NAMES).map(([key, label]) => el('li', { class: j.features[key] ? '' : 'off', text: label })),
  );
}

function customerLink(connected) {
  $('fact-link').textContent = connected ? 'Connected' : 'Not connected yet';
  if (connected) setStatus('ok', `Connected to ${session.facts.customer.name}`);
  else setStatus('wait', 'Waiting for the customer to connect…');
}

function enterSession(j) {
  clearInterval(lobbyTimer);
  const techName = $('tech-name').value.trim() || 'Technician';
  session = { facts: j, control: true, pictureShown: false, pointer: null, ended: false };
  session.video = new VideoView({
    canvas: $('screen'),
    onDrawn: (seq) => {
      if (j.features.videoAck) connection.send('video.ack', { sequence: seq });
    },
    onFirstPicture: () => {
      session.pictureShown = true;
      $('stage-message').hidden = true;
      activity('The first picture arrived.');
    },
    onSize: (w, h) => {
      layout();
      activity(`Picture size ${w} × ${h}.`);
    },
    onError: (text) => activity(text, true),
  });
  session.input = new InputCapture({
    viewport: $('viewport'),
    canvas: $('screen'),
    send: (record) => connection.send('input', record),
    isEnabled: () => session && session.control && !session.ended,
    swapControl: () => $('swap-ctrl').checked,
  });
  session.files = new FilesPanel({ list: $('transfers'), connection, log: activity, onAttention: () => attention('files') });
  session.chat = new ChatPanel({ log: $('chat-log'), form: $('chat-form'), input: $('chat-input'), connection, onIncoming: () => attention('chat'), techName: () => techName });
  session.clipboard = new ClipboardPanel({
    els: {
      read: $('clip-read'), copy: $('clip-copy'), write: $('clip-write'), paste: $('clip-paste'),
      text: $('clip-text'), readStatus: $('clip-read-status'), writeText: $('clip-write-text'), writeStatus: $('clip-write-status'),
    },
    connection,
    log: activity,
  });
  session.settings = new SettingsPanel({ form: $('settings-form'), note: $('settings-note'), connection, log: activity });
  session.settings.enable(j.features);
  session.statsTimer = setInterval(showStats, 500);

  showFacts(j);
  customerLink(j.customer_connected);
  $('join-screen').hidden = true;
  $('session-screen').hidden = false;
  $('topbar-session').hidden = false;
  $('leave').hidden = false;
  $('leave').textContent = 'Leave session';
  $('stage-message').hidden = false;
  $('stage-message').textContent = "Waiting for the customer's screen…";
  setMode(true);
  selectTab('session');
  activity(`Joined the session of ${j.customer.name}.`);
  $('viewport').focus({ preventScroll: true });
}

function showStats() {
  const v = session.video;
  const { fps, bps } = v.rates();
  $('stat-codec').textContent = v.stats.codec;
  $('stat-size').textContent = v.stats.width ? `${v.stats.width}×${v.stats.height}` : '—';
  $('stat-fps').textContent = `${fps.toFixed(1)} fps`;
  $('stat-rate').textContent = bps >= 1e6 ? `${(bps / 1e6).toFixed(1)} Mbit/s` : `${Math.round(bps / 1000)} kbit/s`;
  $('stat-frames').textContent = `${v.frames} frames`;
}

function endSession(text) {
  if (!session || session.ended) return;
  session.ended = true;
  session.input.releaseAll();
  session.video.close();
  clearInterval(session.statsTimer);
  $('stage-message').hidden = false;
  $('stage-message').textContent = text;
  $('remote-pointer').toggleAttribute('hidden', true);
  setStatus('bad', 'Session ended');
  $('fact-link').textContent = 'Ended';
  $('leave').textContent = 'Back to join';
  activity(text, true);
}

function leave() {
  if (session && !session.ended) session.input.releaseAll();
  connection.close();
  // A fresh page is the simplest way to drop every panel's state and listeners.
  setTimeout(() => location.reload(), 50);
}
$('leave').addEventListener('click', leave);

// ---- messages from the gateway ------------------------------------------------

function onMessage(msg) {
  switch (msg.type) {
    case 'sessions':
      renderLobby(msg.sessions);
      return;
    case 'joined':
      enterSession(msg);
      return;
    case 'authenticated':
      startLobby();
      return;
    case 'error':
      if (msg.ref === 'authenticate') {
        sessionStorage.removeItem('tolmira.technicianToken');
        askForToken('That is not the token this gateway printed.');
      } else if (msg.ref === 'join') {
        $('join-error').textContent = msg.message.charAt(0).toUpperCase() + msg.message.slice(1) + '.';
        $('join-button').disabled = false;
      } else {
        activity(`Gateway: ${msg.message}`, true);
      }
      return;
    default:
      break;
  }
  if (!session) return;
  const p = msg.payload ?? {};
  switch (msg.type) {
    case 'customer.connected':
      customerLink(true);
      activity('The customer connected.');
      break;
    case 'session.ended':
      endSession(`The customer ended the session${msg.code ? ` (code ${msg.code})` : ''}.`);
      break;
    case 'chat':
      session.chat.received(p.text, session.facts.customer.name);
      break;
    case 'cursor.position':
      session.pointer = { x: p.x, y: p.y };
      placePointer();
      break;
    case 'clipboard.data':
      session.clipboard.data(p);
      break;
    case 'clipboard.result':
      session.clipboard.result(p);
      break;
    case 'file.offer':
      session.files.offered(p);
      break;
    case 'file.accept':
    case 'file.reject':
      session.files.answered(msg.type, p);
      break;
    case 'file.complete':
      session.files.completed(p);
      break;
    case 'file.cancel':
      session.files.cancelled(p);
      break;
    default:
      activity(`The customer sent ${msg.type}.`);
  }
}

function onPacket(bytes) {
  if (!session || session.ended || bytes.length < 16) return;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const sequence = Number(view.getBigUint64(8));
  if (bytes[5] === 1) {
    session.video.push(sequence, bytes.subarray(16));
  } else if (bytes[5] === 2 && bytes.length > 56) {
    const id = String.fromCharCode(...bytes.subarray(16, 48));
    const offset = Number(view.getBigUint64(48));
    session.files.chunk(id, offset, bytes.slice(56).buffer);
  }
}

function onClose(code, reason) {
  clearInterval(lobbyTimer);
  if (session && !session.ended) {
    endSession(code === 4411 ? 'The gateway removed you from the session.' : `The connection to the gateway ended (code ${code}).`);
    return;
  }
  if (session) return;
  if (code === 4401) {
    // A wrong token: the gateway closed; ask again on a fresh connection.
    connectLobby();
    return;
  }
  if (code >= 4400 && code < 4500) {
    // A refused join: show why and start a fresh lobby connection.
    if (!$('join-error').textContent) $('join-error').textContent = `${reason.charAt(0).toUpperCase()}${reason.slice(1)}.`;
    $('join-button').disabled = false;
    connectLobby();
    return;
  }
  if (code === 1000) return;
  setStatus('bad', 'Gateway unreachable — retrying');
  reconnectTimer = setTimeout(connectLobby, 2000);
}

// Files can be dropped on the drop zone or picked.
$('pick-file').addEventListener('click', () => $('file-input').click());
$('file-input').addEventListener('change', (e) => {
  for (const file of e.target.files) session?.files.send(file);
  e.target.value = '';
});
const dz = $('dropzone');
dz.addEventListener('dragover', (e) => {
  e.preventDefault();
  dz.classList.add('over');
});
dz.addEventListener('dragleave', () => dz.classList.remove('over'));
dz.addEventListener('drop', (e) => {
  e.preventDefault();
  dz.classList.remove('over');
  for (const file of e.dataTransfer.files) session?.files.send(file);
});

// A launcher may hand over the technician token in the address's fragment,
// which the browser never sends to the server; it leaves the address bar at once.
const handedToken = new URLSearchParams(location.hash.slice(1)).get('token');
if (handedToken) {
  sessionStorage.setItem('tolmira.technicianToken', handedToken);
  history.replaceState(null, '', location.pathname + location.search);
}

connectLobby();
