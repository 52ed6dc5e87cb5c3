'use strict';
// A small command-line parser: "--name value", "--name=value" and boolean flags.

class UsageError extends Error {}

/**
 * schema: { name: { type: 'string' | 'int' | 'flag', default } }. Returns an
 * object keyed by camelCase names. Unknown options are a UsageError.
 */
function parseArgs(argv, schema) {
  const out = {};
  for (const [name, s] of Object.entries(schema)) out[camel(name)] = s.default;
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    const m = /^--([a-z][a-z0-9-]*)(?:=(.*))?$/s.exec(arg);
    if (!m || !Object.hasOwn(schema, m[1])) throw new UsageError(`unknown argument ${arg}`);
    const s = schema[m[1]];
    if (s.type === 'flag') {
      if (m[2] !== undefined) throw new UsageError(`--${m[1]} takes no value`);
      out[camel(m[1])] = true;
      continue;
    }
    let value = m[2];
    if (value === undefined) {
      i += 1;
      if (i >= argv.length) throw new UsageError(`--${m[1]} needs a value`);
      value = argv[i];
    }
    if (s.type === 'int') {
      if (!/^\d+$/.test(value) || Number(value) > (s.max ?? Number.MAX_SAFE_INTEGER)) {
        throw new UsageError(`--${m[1]} needs a whole number${s.max !== undefined ? ` up to ${s.max}` : ''}`);
      }
      value = Number(value);
    }
    out[camel(m[1])] = value;
  }
  return out;
}

function camel(name) {
  return name.replace(/-([a-z0-9])/g, (_, c) => c.toUpperCase());
}

module.exports = { parseArgs, UsageError };
