'use strict';
// A small JSON parser that remembers how numbers were written. JSON.parse turns
// "30.0" and "30" into the same value, but the relay protocol treats a number
// written with a fraction or exponent as a real, never as an integer, and the
// gateway must be as strict as the agent it tests.

const writtenAsReal = new WeakMap(); // container -> Set of keys whose number was not an integer lexeme

function markReal(container, key) {
  if (container === null) return; // a bare top-level number has nowhere to be looked up
  let keys = writtenAsReal.get(container);
  if (!keys) {
    keys = new Set();
    writtenAsReal.set(container, keys);
  }
  keys.add(key);
}

class JsonSyntaxError extends SyntaxError {}

function parseStrictJson(text) {
  let i = 0;
  const fail = (what) => {
    throw new JsonSyntaxError(`${what} at position ${i}`);
  };
  const ws = () => {
    for (;;) {
      const c = text.charCodeAt(i);
      if (c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09) i += 1;
      else return;
    }
  };
  const literal = (word, value) => {
    if (text.startsWith(word, i)) {
      i += word.length;
      return value;
    }
    return fail('unexpected token');
  };
  const string = () => {
    i += 1; // opening quote
    let out = '';
    let start = i;
    for (;;) {
      if (i >= text.length) fail('unterminated string');
      const c = text.charCodeAt(i);
      if (c === 0x22) {
        out += text.slice(start, i);
        i += 1;
        return out;
      }
      if (c < 0x20) fail('control character in string');
      if (c === 0x5c) {
        out += text.slice(start, i);
        const e = text[i + 1];
        const simple = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' }[e];
        if (simple !== undefined) {
          out += simple;
          i += 2;
        } else if (e === 'u') {
          const hex = text.slice(i + 2, i + 6);
          if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail('invalid unicode escape');
          out += String.fromCharCode(parseInt(hex, 16));
          i += 6;
        } else {
          fail('invalid escape');
        }
        start = i;
      } else {
        i += 1;
      }
    }
  };
  const number = (container, key) => {
    const m = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/.exec(text.slice(i, i + 400));
    if (!m) fail('invalid number');
    i += m[0].length;
    const value = Number(m[0]);
    if (!Number.isFinite(value)) fail('number out of range');
    // An integer lexeme too large for exact arithmetic is not usable as an integer here.
    if (m[2] !== undefined || m[3] !== undefined || !Number.isSafeInteger(value)) markReal(container, key);
    return value;
  };
  const value = (container, key, depth) => {
    if (depth > 64) fail('nesting too deep');
    ws();
    const c = text[i];
    if (c === '{') {
      i += 1;
      const obj = {};
      ws();
      if (text[i] === '}') {
        i += 1;
        return obj;
      }
      for (;;) {
        ws();
        if (text[i] !== '"') fail('expected member name');
        const name = string();
        ws();
        if (text[i] !== ':') fail("expected ':'");
        i += 1;
        const v = value(obj, name, depth + 1);
        // Plain assignment would let "__proto__" change the prototype.
        Object.defineProperty(obj, name, { value: v, enumerable: true, writable: true, configurable: true });
        ws();
        if (text[i] === ',') {
          i += 1;
        } else if (text[i] === '}') {
          i += 1;
          return obj;
        } else {
          fail("expected ',' or '}'");
        }
      }
    }
    if (c === '[') {
      i += 1;
      const arr = [];
      ws();
      if (text[i] === ']') {
        i += 1;
        return arr;
      }
      for (;;) {
        arr.push(value(arr, arr.length, depth + 1));
        ws();
        if (text[i] === ',') {
          i += 1;
        } else if (text[i] === ']') {
          i += 1;
          return arr;
        } else {
          fail("expected ',' or ']'");
        }
      }
    }
    if (c === '"') return string();
    if (c === 't') return literal('true', true);
    if (c === 'f') return literal('false', false);
    if (c === 'n') return literal('null', null);
    if (c === '-' || (c >= '0' && c <= '9')) return number(container, key);
    return fail(i >= text.length ? 'unexpected end of JSON input' : 'unexpected token');
  };
  const result = value(null, null, 0);
  ws();
  if (i !== text.length) fail('unexpected data after JSON value');
  return result;
}

/** True when container[key] is a number that was written as an exact integer. */
function isIntegerMember(container, key) {
  const v = container[key];
  if (typeof v !== 'number' || !Number.isInteger(v)) return false;
  const real = writtenAsReal.get(container);
  return !(real && real.has(key));
}

module.exports = { parseStrictJson, isIntegerMember, JsonSyntaxError };
