'use strict';
// The customer's desktop as the technician receives it: the console's
// picture saved as a PNG. On a Wayland desktop no outside program may take a
// screenshot, and this one went through the agent's own capture and encoder.

const fs = require('node:fs');

/** Saves the console's current picture, at the size it arrived, as a PNG file. */
async function saveConsolePicture(page, file) {
  const url = await page.evaluate(() => document.querySelector('#screen').toDataURL('image/png'));
  fs.writeFileSync(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

module.exports = { saveConsolePicture };
