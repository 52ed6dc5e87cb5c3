// Browser physical key codes (KeyboardEvent.code) to macOS virtual key codes.
// Keys are mapped by position, so the customer's own keyboard layout applies.

const letters = { A: 0, S: 1, D: 2, F: 3, H: 4, G: 5, Z: 6, X: 7, C: 8, V: 9, B: 11, Q: 12, W: 13, E: 14, R: 15, Y: 16, T: 17, O: 31, U: 32, I: 34, P: 35, L: 37, J: 38, K: 40, N: 45, M: 46 };
const digits = { 1: 18, 2: 19, 3: 20, 4: 21, 6: 22, 5: 23, 9: 25, 7: 26, 8: 28, 0: 29 };
const functionKeys = { 1: 122, 2: 120, 3: 99, 4: 118, 5: 96, 6: 97, 7: 98, 8: 100, 9: 101, 10: 109, 11: 103, 12: 111, 13: 105, 14: 107, 15: 113, 16: 106, 17: 64, 18: 79, 19: 80, 20: 90 };
const keypad = { 0: 82, 1: 83, 2: 84, 3: 85, 4: 86, 5: 87, 6: 88, 7: 89, 8: 91, 9: 92 };

export const MAC_KEY_CODES = Object.freeze({
  ...Object.fromEntries(Object.entries(letters).map(([k, v]) => [`Key${k}`, v])),
  ...Object.fromEntries(Object.entries(digits).map(([k, v]) => [`Digit${k}`, v])),
  ...Object.fromEntries(Object.entries(functionKeys).map(([k, v]) => [`F${k}`, v])),
  ...Object.fromEntries(Object.entries(keypad).map(([k, v]) => [`Numpad${k}`, v])),
  Equal: 24,
  Minus: 27,
  BracketRight: 30,
  BracketLeft: 33,
  Quote: 39,
  Semicolon: 41,
  Backslash: 42,
  Comma: 43,
  Slash: 44,
  Period: 47,
  Backquote: 50,
  IntlBackslash: 10,
  Enter: 36,
  Tab: 48,
  Space: 49,
  Backspace: 51,
  Escape: 53,
  MetaRight: 54,
  MetaLeft: 55,
  ShiftLeft: 56,
  CapsLock: 57,
  AltLeft: 58,
  ControlLeft: 59,
  ShiftRight: 60,
  AltRight: 61,
  ControlRight: 62,
  Fn: 63,
  NumpadDecimal: 65,
  NumpadMultiply: 67,
  NumpadAdd: 69,
  NumLock: 71, // the keypad's Clear key sits here on Mac keyboards
  AudioVolumeUp: 72,
  AudioVolumeDown: 73,
  AudioVolumeMute: 74,
  NumpadDivide: 75,
  NumpadEnter: 76,
  NumpadSubtract: 78,
  NumpadEqual: 81,
  IntlYen: 93,
  IntlRo: 94,
  NumpadComma: 95,
  Lang2: 102, // Eisu
  Lang1: 104, // Kana
  ContextMenu: 110,
  Insert: 114, // Help
  Help: 114,
  Home: 115,
  PageUp: 116,
  Delete: 117,
  End: 119,
  PageDown: 121,
  ArrowLeft: 123,
  ArrowRight: 124,
  ArrowDown: 125,
  ArrowUp: 126,
});

// For technicians on Windows or Linux: their Ctrl becomes the Mac's Command and
// their Windows/Super key the Mac's Control, so Ctrl+C copies on the Mac.
const SWAPPED = { ControlLeft: 55, ControlRight: 54, MetaLeft: 59, MetaRight: 62 };

/** The macOS virtual key code for a KeyboardEvent.code, or undefined. */
export function macKeyCode(code, swapControlAndCommand = false) {
  if (swapControlAndCommand && code in SWAPPED) return SWAPPED[code];
  return MAC_KEY_CODES[code];
}
