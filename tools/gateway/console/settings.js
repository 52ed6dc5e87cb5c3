// The picture settings form: sends "stream.configure" with the chosen values;
// empty fields are left out so the customer's side applies the profile default.

const NUMBERS = ['max_width', 'max_height', 'fps', 'bitrate_mbps', 'jpeg_quality', 'queue_depth'];
const DEFAULTS = {
  fast: { max_width: 1440, max_height: 900, fps: 60, bitrate_mbps: 4, jpeg_quality: 65, queue_depth: 3 },
  balanced: { max_width: 1920, max_height: 1200, fps: 30, bitrate_mbps: 7, jpeg_quality: 80, queue_depth: 3 },
  sharp: { max_width: 2880, max_height: 1800, fps: 30, bitrate_mbps: 12, jpeg_quality: 90, queue_depth: 3 },
};

export class SettingsPanel {
  constructor({ form, note, connection, log }) {
    this.form = form;
    this.note = note;
    this.connection = connection;
    this.log = log;
    form.profile.addEventListener('change', () => this.showDefaults());
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      this.apply();
    });
    this.showDefaults();
  }

  showDefaults() {
    const d = DEFAULTS[this.form.profile.value];
    for (const key of NUMBERS) this.form[key].placeholder = String(d[key]);
  }

  enable(features) {
    this.form.querySelector('#codec-h264').disabled = !features.videoH264;
    this.note.textContent = features.streamTuning ? '' : 'The customer did not offer picture tuning.';
  }

  apply() {
    if (!this.form.reportValidity()) return;
    const settings = { profile: this.form.profile.value, show_cursor: this.form.show_cursor.checked };
    if (this.form.codec.value) settings.codec = this.form.codec.value;
    for (const key of NUMBERS) {
      const v = this.form[key].value.trim();
      if (v !== '') settings[key] = Number(v);
    }
    this.connection.send('stream.configure', settings);
    this.note.textContent = 'Applied.';
    this.log(`Picture settings sent: ${Object.entries(settings).map(([k, v]) => `${k} ${v}`).join(', ')}.`);
  }
}
