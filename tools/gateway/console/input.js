// Turns mouse, wheel and keyboard events on the view into "input" records:
// coordinates as fractions of the picture, buttons by name, keys as macOS
// virtual key codes. Pointer moves are coalesced to one per animation frame;
// everything held is released when the view loses focus.

import { macKeyCode } from './keymap.js';

const BUTTONS = ['left', 'middle', 'right'];
const clamp01 = (v) => Math.min(1, Math.max(0, v));
const clampScroll = (v) => Math.max(-10000, Math.min(10000, Math.round(v)));

export class InputCapture {
  constructor({ viewport, canvas, send, isEnabled, swapControl }) {
    this.viewport = viewport;
    this.canvas = canvas;
    this.send = send;
    this.isEnabled = isEnabled;
    this.swapControl = swapControl;
    this.heldKeys = new Map(); // browser code -> mac key code
    this.heldButtons = new Set();
    this.pendingMove = null;
    this.moveScheduled = false;
    this.lastPoint = { x: 0.5, y: 0.5 };

    canvas.addEventListener('mousedown', (e) => this.onMouseDown(e));
    window.addEventListener('mouseup', (e) => this.onMouseUp(e));
    canvas.addEventListener('mousemove', (e) => this.onMouseMove(e));
    canvas.addEventListener('wheel', (e) => this.onWheel(e), { passive: false });
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    viewport.addEventListener('keydown', (e) => this.onKey(e, 'keyDown'));
    viewport.addEventListener('keyup', (e) => this.onKey(e, 'keyUp'));
    viewport.addEventListener('blur', () => this.releaseAll());
    window.addEventListener('blur', () => this.releaseAll());
  }

  point(e) {
    const r = this.canvas.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return null;
    return { x: clamp01((e.clientX - r.left) / r.width), y: clamp01((e.clientY - r.top) / r.height) };
  }

  flushMove() {
    if (this.pendingMove) {
      const p = this.pendingMove;
      this.pendingMove = null;
      this.send({ action: 'mouseMove', x: p.x, y: p.y });
    }
  }

  onMouseMove(e) {
    if (!this.isEnabled()) return;
    const p = this.point(e);
    if (!p) return;
    this.lastPoint = p;
    this.pendingMove = p;
    if (!this.moveScheduled) {
      this.moveScheduled = true;
      requestAnimationFrame(() => {
        this.moveScheduled = false;
        this.flushMove();
      });
    }
  }

  onMouseDown(e) {
    if (!this.isEnabled()) return;
    e.preventDefault();
    this.viewport.focus({ preventScroll: true });
    const p = this.point(e);
    const button = BUTTONS[e.button];
    if (!p || !button) return;
    this.flushMove();
    this.lastPoint = p;
    this.heldButtons.add(button);
    this.send({ action: 'mouseDown', x: p.x, y: p.y, button, clickCount: Math.min(3, Math.max(1, e.detail || 1)) });
  }

  onMouseUp(e) {
    const button = BUTTONS[e.button];
    if (!button || !this.heldButtons.has(button)) return;
    this.heldButtons.delete(button);
    const p = this.point(e) ?? this.lastPoint;
    this.flushMove();
    this.send({ action: 'mouseUp', x: p.x, y: p.y, button, clickCount: Math.min(3, Math.max(1, e.detail || 1)) });
  }

  onWheel(e) {
    if (!this.isEnabled()) return;
    e.preventDefault();
    const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? this.canvas.clientHeight : 1;
    // A positive amount scrolls the content up and left, as a Mac wheel does.
    const dx = clampScroll(-e.deltaX * unit);
    const dy = clampScroll(-e.deltaY * unit);
    if (dx === 0 && dy === 0) return;
    this.flushMove();
    this.send({ action: 'scroll', dx, dy });
  }

  onKey(e, action) {
    if (!this.isEnabled()) return;
    const keyCode = action === 'keyUp' && this.heldKeys.has(e.code) ? this.heldKeys.get(e.code) : macKeyCode(e.code, this.swapControl());
    e.preventDefault();
    e.stopPropagation();
    if (keyCode === undefined) return;
    if (action === 'keyDown') this.heldKeys.set(e.code, keyCode);
    else this.heldKeys.delete(e.code);
    this.send({ action, keyCode });
  }

  /** Lets go of every key and button still held on the customer's side. */
  releaseAll() {
    for (const button of this.heldButtons) this.send({ action: 'mouseUp', x: this.lastPoint.x, y: this.lastPoint.y, button });
    this.heldButtons.clear();
    for (const keyCode of this.heldKeys.values()) this.send({ action: 'keyUp', keyCode });
    this.heldKeys.clear();
  }
}
